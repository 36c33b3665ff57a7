// Reading proxyconfig.xml into ConfigParams.
//
// The file is optional: a missing or unreadable file leaves every default
// in place, and a malformed one ends the reading where it goes wrong, with
// whatever was taken before kept. An element is read only in its own
// place (config_params.h): the top level is the root element's children
// (or the root itself when it holds only text), a section is a
// <Controller> or <Cloud> child of the root; everything inside any other
// element that has child elements, and inside a section's own nested
// elements, is ignored. A setting that occurs more than once in one place
// takes its last value.
//
// Thread safety: start-up only; no state of its own.
#ifndef APP_CONFIG_FILE_H_
#define APP_CONFIG_FILE_H_

#include <functional>
#include <string_view>

#include "app/config_params.h"

namespace Zorbel {

// Longest configuration file read; the rest of a longer file is ignored.
inline constexpr unsigned MAX_CONFIG_FILE = 65536;

void ReadConfiguration(const char* ConfigFile, ConfigParams& Config);
// The same over a document already in memory; false when it is malformed.
// Unlike ReadConfiguration, the reason is left in the error record.
bool ReadConfigurationText(std::string_view Document, ConfigParams& Config);

// Calls Element(section, name, text) in document order for every element
// of the top level or of a section whose content is text only (no child
// elements, some text), with the text's entities decoded and its
// characters converted to the internal set (the file is UTF-8 unless its
// declaration names another encoding). Each <Controller> or <Cloud>
// section is announced when it begins, before its elements, with an empty
// name and text. False when the file cannot be read or is malformed; the
// elements before the fault have been delivered.
//
// This is the configuration's only contact with the XML format, kept to
// one function so that the walk can move onto the project's XML reader.
using ConfigElementFn =
    std::function<void(ConfigSection Section, std::string_view Name, std::string_view Text)>;
bool ForEachConfigElement(const char* ConfigFile, const ConfigElementFn& Element);
// The same over a document already in memory.
bool ForEachConfigElementIn(std::string_view Document, const ConfigElementFn& Element);

}  // namespace Zorbel

#endif  // APP_CONFIG_FILE_H_
