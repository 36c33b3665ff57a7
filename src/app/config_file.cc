// proxyconfig.xml: a walk over the file's elements with the XML reader.
#include "app/config_file.h"

#include <memory>
#include <string>
#include <vector>

#include "vxb/common/format/xml_reader.h"
#include "vxb/common/io/string_driver.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/file.h"

namespace Zorbel {

namespace {

// What an open element is to the configuration.
enum class Role {
  ROOT,     // the document's element: its children are the top level
  ITEM,     // a child of the root or of a section: a setting when text only
  SECTION,  // a <Controller> or <Cloud> child of the root
  IGNORED,  // inside an item (an unknown section) or a section's item
};

// An element whose content is still being read.
struct Open {
  std::string Name;
  Role Kind = Role::ROOT;
  ConfigSection Section = ConfigSection::TOP;  // where its text belongs
  std::string Text;
  bool HasChildren = false;
};

// The role of a new element named Name inside Parent (null for the root).
Open Child(const Open* Parent, std::string Name) {
  if (Parent == nullptr) return Open{std::move(Name), Role::ROOT, ConfigSection::TOP};
  switch (Parent->Kind) {
    case Role::ROOT: {
      ConfigSection section = ConfigSection::TOP;
      if (ConfigSectionNamed(Name, section)) return Open{std::move(Name), Role::SECTION, section};
      return Open{std::move(Name), Role::ITEM, ConfigSection::TOP};
    }
    case Role::SECTION:
      return Open{std::move(Name), Role::ITEM, Parent->Section};
    case Role::ITEM:
    case Role::IGNORED:
      break;
  }
  return Open{std::move(Name), Role::IGNORED, ConfigSection::TOP};
}

// Walks the document's tokens, announcing each section and delivering
// every setting (an item, or a root, that holds text and no child
// elements) with its place. The reader checks the syntax and the nesting
// depth; the names of matching tags are checked here.
bool Walk(VXB::XML::Reader& xml, const ConfigElementFn& Element) {
  std::vector<Open> open;
  VXB::XML::Reader::Token token;
  for (;;) {
    if (!xml.GetToken(token)) {
      // The end of the input is the end of a complete document only.
      return VXB::Error::GetCurrent().Error == VXB::Error::XML_EOF && open.empty();
    }
    switch (token.Type) {
      case VXB::XML::XMLOPEN:
        if (!open.empty()) open.back().HasChildren = true;
        open.push_back(Child(open.empty() ? nullptr : &open.back(), token.Value));
        if (open.back().Kind == Role::SECTION) Element(open.back().Section, {}, {});
        break;
      case VXB::XML::XMLTEXT:
        // Text next to a comment or a CDATA section comes in pieces.
        if (!open.empty()) open.back().Text += token.Value;
        break;
      case VXB::XML::XMLCLOSE: {
        if (open.empty() || open.back().Name != token.Value) return false;
        const Open done = std::move(open.back());
        open.pop_back();
        const bool setting = done.Kind == Role::ITEM || done.Kind == Role::ROOT;
        if (setting && !done.HasChildren && !done.Text.empty()) {
          Element(done.Section, done.Name, done.Text);
        }
        break;
      }
      default:
        return false;
    }
  }
}

}  // namespace

bool ForEachConfigElementIn(std::string_view Document, const ConfigElementFn& Element) {
  VXB::Driver::StringSource source(Document);
  VXB::XML::Reader xml(&source);
  xml.Reset();
  if (Walk(xml, Element)) return true;
  if (VXB::Error::OK()) {
    VXB::Error::SetWithContext(VXB::Error::XML_TOKEN_MISMATCH, "proxyconfig.xml mal formado");
  }
  return false;
}

bool ForEachConfigElement(const char* ConfigFile, const ConfigElementFn& Element) {
  VXB::File file;
  if (!file.open(VXB::FileSystem::PRIMARY, ConfigFile, VXB::FileSystem::READ_ONLY)) return false;
  auto buffer = std::make_unique<char[]>(MAX_CONFIG_FILE);
  unsigned total = 0;
  while (total < MAX_CONFIG_FILE) {
    unsigned size = MAX_CONFIG_FILE - total;
    if (!file.read(buffer.get() + total, size) || size == 0) break;
    total += size;
  }
  return ForEachConfigElementIn(std::string_view(buffer.get(), total), Element);
}

namespace {

ConfigElementFn ApplyTo(ConfigParams& Config) {
  return [&Config](ConfigSection Section, std::string_view Name, std::string_view Text) {
    ApplyConfigElement(Section, Name, Text, Config);
  };
}

}  // namespace

bool ReadConfigurationText(std::string_view Document, ConfigParams& Config) {
  return ForEachConfigElementIn(Document, ApplyTo(Config));
}

void ReadConfiguration(const char* ConfigFile, ConfigParams& Config) {
  // Nothing is reported: a missing or broken file leaves the defaults (and
  // whatever was read before the fault).
  VXB::Error::Push();
  ForEachConfigElement(ConfigFile, ApplyTo(Config));
  VXB::Error::Pop();
}

}  // namespace Zorbel
