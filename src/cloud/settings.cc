/*
 * Validates the cloud link's settings before the link starts, and derives values from them.
 * CheckSettings first takes Broker apart with ParseBrokerUrl, because later checks use the parsed
 * address: plain text is refused off loopback, and the file checks depend on whether the scheme
 * asked for TLS. Each failed check goes through Refuse, which records IO_PARAM_ERROR in the
 * calling thread's error record and returns false, so the first failure ends the run. The parsers
 * and predicates record nothing on their own.
 */
#include "cloud/settings.h"

#include <cstdarg>

#include "vxb/common/base/ascii.h"
#include "vxb/common/io/network.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/file.h"

namespace Zorbel::Cloud {
namespace {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAlnum(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsPrintableAscii(char c) { return c > 0x20 && c < 0x7F; }

// A decimal number of at most Digits digits no greater than Max; false for
// anything else (a sign, blanks, nothing).
bool ParseNumber(std::string_view Text, unsigned Digits, unsigned Max, unsigned& Value) {
  // The digit cap is checked before the value, so a long run of digits cannot overflow v. For
  // example, ("65536", 5, 65535) passes the length test and then fails on Max.
  if (Text.empty() || Text.size() > Digits) return false;
  unsigned v = 0;
  for (const char c : Text) {
    if (!IsDigit(c)) return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > Max) return false;
  Value = v;
  return true;
}

// Four numbers 0..255 separated by dots; the first in First.
bool ParseIPv4(std::string_view Host, unsigned& First) {
  unsigned parts = 0;
  while (parts < 4) {
    const std::size_t dot = Host.find('.');
    const std::string_view part = Host.substr(0, dot);
    unsigned value = 0;
    if (!ParseNumber(part, 3, 255, value)) return false;
    // Only the first number is kept: IsLoopbackHost needs it to recognise 127.x.x.x.
    if (parts++ == 0) First = value;
    if (dot == std::string_view::npos) break;
    Host.remove_prefix(dot + 1);
  }
  return parts == 4 && Host.find('.') == std::string_view::npos;
}

// A host name of letters, digits, '-', '_' and non-empty dot-separated labels.
bool IsHostName(std::string_view Host) {
  // Labels are split on '.', and a '.' seen while the current label is still empty fails, so a
  // leading dot or ".." is refused. The final check refuses a trailing dot.
  if (Host.empty() || Host.size() > MAX_HOST) return false;
  bool label_empty = true;
  for (const char c : Host) {
    if (c == '.') {
      if (label_empty) return false;
      label_empty = true;
    } else if (IsAlnum(c) || c == '-' || c == '_') {
      label_empty = false;
    } else {
      return false;
    }
  }
  return !label_empty;
}

bool IsIPv6(std::string_view Host) {
  // This is only a character-set check (hex digits, ':' and '.', 2 to 45 characters, at least one
  // ':'). The grouping of the address is not validated.
  if (Host.size() < 2 || Host.size() > 45 || Host.find(':') == std::string_view::npos) return false;
  for (const char c : Host) {
    if (!(VXB::ASCII::DigitValue(c, 16) >= 0 || c == ':' || c == '.')) return false;
  }
  return true;
}

// The file can be opened and holds at least one byte.
bool Readable(const std::string& Path) {
  namespace fs = VXB::FileSystem;
  // The push and pop keep a failed open or read from leaving an error in the caller's record, so
  // Readable reports failure only through its result.
  VXB::Error::Push();
  const int h = fs::open(Path.c_str(), fs::READ_ONLY, 0, fs::PRIMARY, true);
  bool ok = h >= 0;
  if (ok) {
    char b = 0;
    ok = fs::isregular(h) == 1 && fs::read(h, &b, 1) == 1;
    fs::close(h);
  }
  VXB::Error::Pop();
  return ok;
}

bool Refuse(const char* Format, ...) VXB_PRINTF_FORMAT(1, 2);
// It always returns false, so a check can write "return Refuse(...)" and both record the message
// and fail in one step.
bool Refuse(const char* Format, ...) {
  va_list args;
  va_start(args, Format);
  VXB::Error::vSet(VXB::Error::IO_PARAM_ERROR, Format, args);
  va_end(args);
  return false;
}

bool PrintableAscii(std::string_view Text) {
  for (const char c : Text) {
    if (!IsPrintableAscii(c)) return false;
  }
  return true;
}

// The checks run in this order: file elements given without TLS, TLS without CAFile, CertFile and
// KeyFile not paired, then readability of each path in CA, Cert, Key order. The first failure is
// the one reported.
bool CheckFiles(const Settings& S, bool Tls) {
  const bool any = !S.CAFile.empty() || !S.CertFile.empty() || !S.KeyFile.empty();
  if (any && !Tls) return Refuse("CAFile, CertFile y KeyFile son para mqtts://");
  if (Tls && S.CAFile.empty())
    return Refuse(
        "mqtts:// necesita CAFile (las autoridades que firman el certificado del broker)");
  // The check holds when both are empty or both are set, whether the scheme is mqtt or mqtts.
  if (S.CertFile.empty() != S.KeyFile.empty()) return Refuse("CertFile y KeyFile van juntos");
  const struct {
    const char* Element;
    const std::string& Path;
  } files[] = {{"CAFile", S.CAFile}, {"CertFile", S.CertFile}, {"KeyFile", S.KeyFile}};
  for (const auto& f : files) {
    if (!f.Path.empty() && !Readable(f.Path))
      return Refuse("No se puede leer %s %s", f.Element, f.Path.c_str());
  }
  return true;
}

}  // namespace

// The result is built in the local a and copied to Address only on success, so Address is
// untouched when parsing fails.
bool ParseBrokerUrl(std::string_view Url, BrokerAddress& Address) {
  BrokerAddress a;
  const std::size_t scheme_end = Url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const std::string_view scheme = Url.substr(0, scheme_end);
  if (VXB::ASCII::EqualsIgnoringCase(scheme, "mqtts")) {
    a.Tls = true;
  } else if (!VXB::ASCII::EqualsIgnoringCase(scheme, "mqtt")) {
    return false;
  }
  std::string_view rest = Url.substr(scheme_end + 3);
  // A single trailing '/' is removed. Anything else after the host or port makes the host or port
  // check fail.
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string_view host;
  std::string_view port;
  // For a bracketed IPv6 host, the ']' must be followed by nothing or by ':' and a non-empty port.
  // For example, "[::1]:8883" gives the host "::1" and the port "8883".
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return false;
    host = rest.substr(1, close - 1);
    if (!IsIPv6(host)) return false;
    rest.remove_prefix(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    if (!rest.empty()) port = rest.substr(1);
    if (!rest.empty() && port.empty()) return false;
  } else {
    const std::size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = rest.substr(colon + 1);
      if (port.empty()) return false;
    }
    // A host of digits and dots is an IPv4 address and must be a whole one.
    const bool numeric = host.find_first_not_of("0123456789.") == std::string_view::npos;
    unsigned first = 0;
    if (numeric ? !ParseIPv4(host, first) : !IsHostName(host)) return false;
  }
  unsigned number = a.Tls ? DEFAULT_MQTTS_PORT : DEFAULT_MQTT_PORT;
  // With no port, the scheme's default applies: 1883 for mqtt and 8883 for mqtts. An explicit port
  // must be 1 to 5 digits in the range 1..65535, so "0" and "65536" fail.
  if (!port.empty() && (!ParseNumber(port, 5, 65535, number) || number == 0)) return false;
  a.Host = std::string(host);
  a.Port = static_cast<std::uint16_t>(number);
  Address = a;
  return true;
}

bool IsLoopbackHost(std::string_view Host) {
  unsigned first = 0;
  // A string that does not parse as IPv4 falls through to the exact "::1" and the name "localhost"
  // in any case.
  if (ParseIPv4(Host, first)) return first == 127;
  return Host == "::1" || VXB::ASCII::EqualsIgnoringCase(Host, "localhost");
}

bool ValidTopicPrefix(std::string_view Prefix) {
  // The '$' test and the per-level loop refuse "a//b", "/a", "a/", "a/+", and any space or control
  // character.
  if (Prefix.empty() || Prefix.size() > MAX_TOPIC_PREFIX || Prefix.front() == '$') return false;
  bool level_empty = true;
  for (const char c : Prefix) {
    if (c == '/') {
      if (level_empty) return false;
      level_empty = true;
    } else if (!IsPrintableAscii(c) || c == '+' || c == '#') {
      return false;
    } else {
      level_empty = false;
    }
  }
  return !level_empty;
}

std::string DefaultClientId(std::string_view HostName, std::string_view ServiceName) {
  constexpr std::size_t MAX_DEFAULT_ID = 64;
  std::string id = "zorbel";
  bool dash = false;
  // dash is reset to true at the start of each part, so the first letter or digit of each part
  // gets a '-' before it. For example, ("SHOP-PC", "Bridge 1") gives "zorbel-shop-pc-bridge-1".
  for (const std::string_view part : {HostName, ServiceName}) {
    dash = true;
    for (const char c : part) {
      if (IsAlnum(c)) {
        if (dash) id += '-';
        dash = false;
        id += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      } else {
        dash = true;
      }
    }
  }
  // After the cut to 64 characters, trailing dashes are dropped. The loop always stops at or
  // before the "zorbel" stem.
  if (id.size() > MAX_DEFAULT_ID) id.resize(MAX_DEFAULT_ID);
  while (id.back() == '-') id.pop_back();
  return id;
}

std::string EffectiveClientId(const Settings& S) {
  if (!S.ClientId.empty()) return S.ClientId;
  // The buffer starts zeroed, and it is emptied again if the lookup fails, so an unknown host name
  // simply contributes nothing to the identifier.
  char host[256] = {};
  VXB::Error::Push();
  if (!VXB::Network::LocalHostName(host, sizeof(host))) host[0] = 0;
  VXB::Error::Pop();
  return DefaultClientId(host, S.ServiceName);
}

// Only the first character counts, so "yes", "Si" and "s" all allow plain text, while an empty
// value refuses it.
bool PlainTextAllowed(const Settings& S) {
  if (S.AllowPlainText.empty()) return false;
  const char c = S.AllowPlainText[0];
  return c == 'y' || c == 'Y' || c == 's' || c == 'S';
}

bool CheckSettings(const Settings& S) {
  BrokerAddress a;
  if (!ParseBrokerUrl(S.Broker, a))
    return Refuse("Broker inv\xA0lido: \"%s\" (mqtt://host:puerto o mqtts://host:puerto)",
                  S.Broker.c_str());
  // Plain text is refused only when all three hold: the scheme is mqtt, the host is not loopback,
  // and AllowPlainText does not allow it.
  if (!a.Tls && !IsLoopbackHost(a.Host) && !PlainTextAllowed(S))
    return Refuse("Broker %s sin cifrar fuera de esta m\xA0quina: use mqtts:// o AllowPlainText",
                  S.Broker.c_str());
  if (!ValidTopicPrefix(S.TopicPrefix))
    return Refuse("TopicPrefix inv\xA0lido: \"%s\"", S.TopicPrefix.c_str());
  if (S.ClientId.size() > MAX_CLIENT_ID || !PrintableAscii(S.ClientId))
    return Refuse("ClientId inv\xA0lido: \"%s\"", S.ClientId.c_str());
  if (S.Username.empty() && !S.Password.empty()) return Refuse("Password sin Username");
  if (S.Username.size() > MAX_CREDENTIAL || S.Password.size() > MAX_CREDENTIAL)
    return Refuse("Username o Password demasiado largo");
  if (S.KeepAlive < 5 || S.KeepAlive > 65535)
    return Refuse("KeepAlive %u no es v\xA0lido (5 a 65535 segundos)", S.KeepAlive);
  if (S.MaxCommandAge < 1 || S.MaxCommandAge > 3600)
    return Refuse("MaxCommandAge %u no es v\xA0lido (1 a 3600 segundos)", S.MaxCommandAge);
  // The file checks come last and reuse the parsed Tls flag.
  return CheckFiles(S, a.Tls);
}

}  // namespace Zorbel::Cloud
