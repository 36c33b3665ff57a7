// The settings table of proxyconfig.xml and the start-up checks.
#include "app/config_params.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/console_text.h"
#include "vxb/common/base/ascii.h"
#include "vxb/common/runtime/error.h"

namespace Zorbel {

namespace {

// One element of a section: its name, its console echo and what its text
// changes in the section's record T.
template <class T>
struct ElementRow {
  // Looked up case-insensitively by ApplyRow; within one table the first row whose Name matches is
  // the only one applied.
  const char* Name;
  // A printf format with exactly one "%s". ApplyRow fills it with the trimmed text, or with "****"
  // for a Secret row.
  const char* Echo;  // one "%s" for the element's text as read
  void (*Apply)(const std::string& Text, T& Record);
  // Set only on the Cloud Password row. The value is still applied; only the console echo is
  // masked.
  bool Secret = false;  // echoed as "****"
};

// A speed's text as a number: a decimal number, 0.0 when there is none
// (refused by the checks), never rounded to a whole speed.
double SpeedFromText(const std::string& Text) { return std::atof(Text.c_str()); }

using TopRow = ElementRow<ConfigParams>;
using ControllerRow = ElementRow<ControllerParams>;
using CloudRow = ElementRow<CloudParams>;

// Element names are compared without regard to case; the first row that
// matches applies. The echo labels are the ones technicians know from the
// console, spelling included.
constexpr TopRow ELEMENTS[] = {
    {"SerialPort", "SerialPort [%s]\n",
     [](const std::string& t, ConfigParams& c) { c.SerialPortName = t; }},
    {"BaudRate", "BaudRate [%s]\n",
     [](const std::string& t, ConfigParams& c) { c.IntendedBauds = SpeedFromText(t); }},
    {"HttpPort", "HTTPPort [%s]\n",
     [](const std::string& t, ConfigParams& c) {
       // The number's form is left to FromDecimalUnsigned. Zero and values above 65535 are refused
       // later by CheckConfiguration, not here.
       c.HTTPPort = VXB::ASCII::FromDecimalUnsigned(t.c_str());
     }},
    {"DebugLevel", "DebugLevel [%s]\n",
     [](const std::string& t, ConfigParams& c) {
       // Leading digits, 0 when none; a negative level is no level at all.
       const long level = std::atol(t.c_str());
       // atol reads the leading digits, so "3x" gives 3. Any negative value becomes 0xFFFFFFFF,
       // the largest uint32.
       c.LogLevel = level < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(level);
     }},
    {"AutomaticStart", "AutomaticStart [%s]\n",
     [](const std::string& t, ConfigParams& c) { c.AutomaticStart = t; }},
    {"RecoverAtStart", "RecoverAtStart [%s]\n",
     [](const std::string& t, ConfigParams& c) { c.RecoverAtStart = t; }},
    {"ServiceName", "ServiceName [%s]\n",
     [](const std::string& t, ConfigParams& c) { c.ServiceName = t; }},
    {"ServiceDescription", "ServideDescription [%s]\n",
     [](const std::string& t, ConfigParams& c) { c.ServiceDescription = t; }},
    {"AllowedClients", "AllowedClients [%s]\n",
     [](const std::string& t, ConfigParams& c) { c.AllowedClients = t; }},
    {"AllowedHosts", "AllowedHosts [%s]\n",
     [](const std::string& t, ConfigParams& c) { c.AllowedHosts = t; }},
    {"AllowedOrigins", "AllowedOrigins [%s]\n",
     [](const std::string& t, ConfigParams& c) { c.AllowedOrigins = t; }},
    {"MaxConnections", "MaxConnections [%s]\n",
     [](const std::string& t, ConfigParams& c) {
       // Range 1..1000 is enforced by CheckConfiguration, not at read time.
       c.MaxConnections = VXB::ASCII::FromDecimalUnsigned(t.c_str());
     }},
    {"JournalSize", "JournalSize [%s]\n",
     [](const std::string& t, ConfigParams& c) {
       c.JournalSize = VXB::ASCII::FromDecimalUnsigned(t.c_str());
     }},
    {"ControllerName", "ControllerName [%s]\n",
     [](const std::string& t, ConfigParams& c) { c.ControllerName = t; }},
};

// A <Controller>'s elements; the speed is converted as the top-level one.
constexpr ControllerRow CONTROLLER_ELEMENTS[] = {
    {"Name", "Name [%s]\n", [](const std::string& t, ControllerParams& c) { c.Name = t; }},
    {"SerialPort", "SerialPort [%s]\n",
     [](const std::string& t, ControllerParams& c) { c.SerialPortName = t; }},
    {"BaudRate", "BaudRate [%s]\n",
     [](const std::string& t, ControllerParams& c) { c.IntendedBauds = SpeedFromText(t); }},
};

// The <Cloud> section's elements; numbers are converted as HttpPort.
constexpr CloudRow CLOUD_ELEMENTS[] = {
    {"Broker", "Broker [%s]\n", [](const std::string& t, CloudParams& c) { c.Broker = t; }},
    {"ClientId", "ClientId [%s]\n", [](const std::string& t, CloudParams& c) { c.ClientId = t; }},
    {"Username", "Username [%s]\n", [](const std::string& t, CloudParams& c) { c.Username = t; }},
    {"Password", "Password [%s]\n", [](const std::string& t, CloudParams& c) { c.Password = t; },
     true},
    {"CAFile", "CAFile [%s]\n", [](const std::string& t, CloudParams& c) { c.CAFile = t; }},
    {"CertFile", "CertFile [%s]\n", [](const std::string& t, CloudParams& c) { c.CertFile = t; }},
    {"KeyFile", "KeyFile [%s]\n", [](const std::string& t, CloudParams& c) { c.KeyFile = t; }},
    {"TopicPrefix", "TopicPrefix [%s]\n",
     [](const std::string& t, CloudParams& c) { c.TopicPrefix = t; }},
    {"KeepAlive", "KeepAlive [%s]\n",
     [](const std::string& t, CloudParams& c) {
       // KeepAlive and MaxCommandAge ranges are enforced by CheckCloud. Here the number is stored
       // as converted.
       c.KeepAlive = VXB::ASCII::FromDecimalUnsigned(t.c_str());
     }},
    {"AllowPlainText", "AllowPlainText [%s]\n",
     [](const std::string& t, CloudParams& c) { c.AllowPlainText = t; }},
    {"MaxCommandAge", "MaxCommandAge [%s]\n",
     [](const std::string& t, CloudParams& c) {
       c.MaxCommandAge = VXB::ASCII::FromDecimalUnsigned(t.c_str());
     }},
};

// Maps a section element's name to its place. TOP has no row because it is the root level, not a
// named section.
struct SectionRow {
  const char* Name;
  ConfigSection Section;
};

// Searched by ConfigSectionNamed. A name not listed here is no section, so its elements match no
// table.
constexpr SectionRow SECTIONS[] = {
    {"Controller", ConfigSection::CONTROLLER},
    {"Cloud", ConfigSection::CLOUD},
};

// Applies the first row of Table named Name to Record, echoing it after
// Prefix (the section's label); false when no row has that name.
template <class T, std::size_t N>
bool ApplyRow(const ElementRow<T> (&Table)[N], std::string_view Name, std::string_view Text,
              T& Record, const std::string& Prefix) {
  // A linear scan of the table. The return inside the loop makes the first matching row the only
  // one applied.
  for (const ElementRow<T>& row : Table) {
    if (!VXB::ASCII::EqualsIgnoringCase(Name, row.Name)) continue;
    // Trimmed once, and that value is both applied and echoed. For example, " 9600\n" is stored
    // and printed as "9600".
    const std::string value(Trim(Text));
    row.Apply(value, Record);
    // A non-empty Prefix such as "Controller 2" is printed first, giving "Controller 2 Name
    // [caja]". The top level passes "" and gets no prefix.
    if (!Prefix.empty()) ConsolePrint("%s ", Prefix.c_str());
    ConsolePrint(row.Echo, row.Secret ? "****" : value.c_str());
    return true;
  }
  return false;
}

// Only the ASCII letters, digits, '-', '.' and '_' pass, with no locale lookup.
bool IsNameChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
         c == '.' || c == '_';
}

bool IsHostName(std::string_view s) {
  // Empty names and names over 253 characters are refused. Otherwise every character must pass
  // IsNameChar, so "pos_01.local" passes and "pos 01" does not.
  return !s.empty() && s.size() <= 253 && std::all_of(s.begin(), s.end(), IsNameChar);
}

// "http://" or "https://", a host name or bracketed address, an optional
// port; no path, no trailing slash.
bool IsOrigin(std::string_view s) {
  // The scheme is matched without regard to case. The "<=" test ensures at least one character
  // follows it, so rest.front() below is never called on an empty view.
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (s.size() <= scheme.size() ||
        !VXB::ASCII::EqualsIgnoringCase(s.substr(0, scheme.size()), scheme))
      continue;
    std::string_view rest = s.substr(scheme.size());
    if (rest.front() == '[') {
      const std::size_t close = rest.find(']');
      if (close == std::string_view::npos) return false;
      rest = rest.substr(close + 1);
      return rest.empty() || (rest.size() <= 6 && rest.front() == ':');
    }
    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos) {
      const std::string_view port = rest.substr(colon + 1);
      if (port.empty() || port.size() > 5 ||
          !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
      rest = rest.substr(0, colon);
    }
    return IsHostName(rest);
  }
  // Reached when neither scheme prefixes s, or when s is only the scheme itself.
  return false;
}

// Digits only, at most three, value up to Max.
bool SmallNumber(std::string_view s, unsigned Max) {
  // At most three digits keeps the value at or below 999 before it is compared with Max, so it
  // cannot overflow. Leading zeros are accepted, so "007" reads as 7.
  if (s.empty() || s.size() > 3) return false;
  unsigned value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= Max;
}

bool IsBlock(std::string_view s) {
  const std::size_t slash = s.find('/');
  if (slash != std::string_view::npos) {
    if (!SmallNumber(s.substr(slash + 1), 32)) return false;
    s = s.substr(0, slash);
  }
  for (int part = 0; part < 4; ++part) {
    const std::size_t dot = s.find('.');
    // A dot must follow parts 0 to 2 and must not follow part 3. So "1.2.3" fails at part 2, and
    // "1.2.3.4.5" fails at part 3.
    if ((dot == std::string_view::npos) != (part == 3)) return false;
    if (!SmallNumber(s.substr(0, dot), 255)) return false;
    s = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  }
  return true;
}

}  // namespace

std::string_view Trim(std::string_view s) {
  while (!s.empty() && VXB::ASCII::IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && VXB::ASCII::IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Section is left untouched when false is returned.
bool ConfigSectionNamed(std::string_view Name, ConfigSection& Section) {
  for (const SectionRow& row : SECTIONS) {
    if (!VXB::ASCII::EqualsIgnoringCase(Name, row.Name)) continue;
    Section = row.Section;
    return true;
  }
  return false;
}

bool ApplyConfigElement(std::string_view Name, std::string_view Text, ConfigParams& Config) {
  // The empty prefix means top-level echoes carry no section label.
  return ApplyRow(ELEMENTS, Name, Text, Config, "");
}

bool ApplyConfigElement(ConfigSection Section, std::string_view Name, std::string_view Text,
                        ConfigParams& Config) {
  switch (Section) {
    case ConfigSection::TOP:
      return ApplyConfigElement(Name, Text, Config);
    case ConfigSection::CONTROLLER:
      // The walk begins every section before its elements; an element
      // without one still gets a controller of its own.
      if (Name.empty() || Config.Controllers.empty()) Config.Controllers.emplace_back();
      if (Name.empty()) return true;
      return ApplyRow(CONTROLLER_ELEMENTS, Name, Text, Config.Controllers.back(),
                      "Controller " + std::to_string(Config.Controllers.size()));
    case ConfigSection::CLOUD:
      if (Name.empty()) {
        Config.Cloud.Present = true;
        // Every section-begin is counted so that CheckCloud can refuse more than one. Elements of
        // a later section overwrite the same single Cloud record.
        ++Config.Cloud.Sections;
        return true;
      }
      return ApplyRow(CLOUD_ELEMENTS, Name, Text, Config.Cloud, "Cloud");
  }
  // Reached only for a value outside the three enumerators.
  return false;
}

bool ParseAllowedClients(std::string_view Text, std::vector<ClientRule>& Rules) {
  // The rules are cleared on entry and again on failure, so the caller never holds a partial list.
  Rules.clear();
  while (!Text.empty()) {
    const std::size_t comma = Text.find(',');
    std::string_view item = Trim(Text.substr(0, comma));
    // With no comma, substr(0, npos) is the whole rest and Text empties, ending the loop. A
    // trailing comma, as in "a,", yields an empty item that is skipped.
    Text = comma == std::string_view::npos ? std::string_view() : Text.substr(comma + 1);
    if (item.empty()) continue;
    ClientRule rule;
    if (item.front() == '!') {
      rule.Allow = false;
      item = Trim(item.substr(1));
    }
    // Parsing stops at the first bad item. The message quotes it without the '!'.
    if (!IsBlock(item)) {
      Rules.clear();
      const std::string bad(item);
      return VXB::Error::SetWithContext(VXB::Error::IO_PARAM_ERROR,
                                        "Regla de AllowedClients inv\xA0lida: \"%s\"", bad.c_str());
    }
    rule.Block = std::string(item);
    Rules.push_back(rule);
  }
  return true;
}

// Splits and trims items the same way as ParseAllowedClients, dropping empty items.
std::vector<std::string> SplitList(std::string_view Text) {
  std::vector<std::string> items;
  while (!Text.empty()) {
    const std::size_t comma = Text.find(',');
    const std::string_view item = Trim(Text.substr(0, comma));
    Text = comma == std::string_view::npos ? std::string_view() : Text.substr(comma + 1);
    if (!item.empty()) items.emplace_back(item);
  }
  return items;
}

bool CheckHostsAndOrigins(const ConfigParams& Config) {
  using VXB::Error::IO_PARAM_ERROR;
  for (const std::string& h : SplitList(Config.AllowedHosts)) {
    if (!IsHostName(h))
      return VXB::Error::SetWithContext(IO_PARAM_ERROR,
                                        "Nombre de AllowedHosts inv\xA0lido: \"%s\"", h.c_str());
  }
  const std::vector<std::string> origins = SplitList(Config.AllowedOrigins);
  for (const std::string& o : origins) {
    if ((o == "*" && origins.size() == 1) || IsOrigin(o)) continue;
    return VXB::Error::SetWithContext(IO_PARAM_ERROR,
                                      "Origen de AllowedOrigins inv\xA0lido: \"%s\"", o.c_str());
  }
  return true;
}

bool IsYes(std::string_view Text) {
  if (Text.empty()) return false;
  // Only the first character counts, so "Si", "yes" and "s" are yes, while "no", "" and "1" are
  // not.
  const char c = Text[0];
  return c == 'y' || c == 'Y' || c == 's' || c == 'S';
}

bool IsAutomaticStart(const ConfigParams& Config) { return IsYes(Config.AutomaticStart); }

std::string SpeedText(double Bauds) {
  char text[64];
  // "%f" prints six decimals, so 9600 becomes "9600.000000" in the message.
  std::snprintf(text, sizeof text, "%f", Bauds);
  return text;
}

bool CheckConfiguration(const ConfigParams& Config, VXB::SerialPort::BaudRates& Rate) {
  using VXB::Error::IO_PARAM_ERROR;
  // The speed is checked first, so Rate is already set when a later check fails.
  if (!VXB::SerialPort::GetBaudRate(Config.IntendedBauds, Rate)) {
    return VXB::Error::SetWithContext(IO_PARAM_ERROR, "Velocidad %s no es v\xA0lida",
                                      SpeedText(Config.IntendedBauds).c_str());
  }
  if (Config.SerialPortName.empty()) {
    return VXB::Error::SetWithContext(IO_PARAM_ERROR,
                                      "Se debe configurar el nombre del puerto serie");
  }
  // A missing or zero HttpPort is reported separately from one that is out of range.
  if (Config.HTTPPort == 0) {
    return VXB::Error::SetWithContext(IO_PARAM_ERROR, "Se debe configurar el puerto HTTP");
  }
  if (Config.HTTPPort > 65535) {
    return VXB::Error::SetWithContext(IO_PARAM_ERROR, "Puerto HTTP %u no es v\xA0lido",
                                      static_cast<unsigned>(Config.HTTPPort));
  }
  // The parsed rules are only validated here and then discarded. ParseAllowedClients records its
  // own error, hence the bare false.
  std::vector<ClientRule> rules;
  if (!ParseAllowedClients(Config.AllowedClients, rules) || !CheckHostsAndOrigins(Config))
    return false;
  if (Config.MaxConnections == 0 || Config.MaxConnections > 1000) {
    return VXB::Error::SetWithContext(IO_PARAM_ERROR, "MaxConnections %u no es v\xA0lido",
                                      static_cast<unsigned>(Config.MaxConnections));
  }
  // The short-circuit means CheckCloud runs only after every controller passes.
  return CheckControllers(Config) && CheckCloud(Config);
}

}  // namespace Zorbel
