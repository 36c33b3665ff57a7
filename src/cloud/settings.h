// The cloud link's settings: the <Cloud> element of proxyconfig.xml as a
// plain record with its defaults, the broker URL's parser and the checks
// made before the link starts.
//
//   <Cloud>
//     <Broker>mqtts://broker.example.com:8883</Broker>
//     <TopicPrefix>zorbel/shop-0042</TopicPrefix>
//     <Username>shop-0042</Username> <Password>...</Password>
//     <CAFile>C:\Zorbel\ca.pem</CAFile>
//   </Cloud>
//
// Texts are in the internal character set, as the configuration reader
// leaves them; the link turns Username and Password into UTF-8 when it
// hands them to the broker. ClientId and TopicPrefix are printable ASCII.
//
// Thread safety: plain values; the functions keep no state and record
// failures in the calling thread's error record.
#ifndef CLOUD_SETTINGS_H_
#define CLOUD_SETTINGS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace Zorbel::Cloud {

inline constexpr unsigned DEFAULT_KEEP_ALIVE = 60;         // seconds
inline constexpr unsigned DEFAULT_MAX_COMMAND_AGE = 30;    // seconds
inline constexpr std::uint16_t DEFAULT_MQTT_PORT = 1883;   // mqtt://
inline constexpr std::uint16_t DEFAULT_MQTTS_PORT = 8883;  // mqtts://
// Limits of the texts the link accepts from the configuration.
inline constexpr std::size_t MAX_CLIENT_ID = 128;
inline constexpr std::size_t MAX_TOPIC_PREFIX = 200;
inline constexpr std::size_t MAX_HOST = 253;
inline constexpr std::size_t MAX_CREDENTIAL = 1024;

struct Settings {
  // "mqtt://host:port" or "mqtts://host:port" (the port may be left out:
  // 1883 and 8883). The host is a name, an IPv4 address or an IPv6 address
  // in brackets. Nothing may follow the port but one '/'.
  std::string Broker;
  // The MQTT client identifier; empty: DefaultClientId of this machine's
  // name and ServiceName.
  std::string ClientId;
  std::string Username;  // empty: none
  std::string Password;  // only with a Username
  // TLS (mqtts:// only): the certificate authorities that vouch for the
  // broker, in a PEM file (required: the library cannot reconnect with the
  // system's store, and on Windows OpenSSL does not read it), and this
  // bridge's own certificate and key when the broker asks for one (both or
  // neither).
  std::string CAFile;
  std::string CertFile;
  std::string KeyFile;
  // Every topic of this bridge lies under it ("zorbel/shop-0042"): one or
  // more levels, no wildcard, no empty level, not starting with '$'.
  std::string TopicPrefix;
  unsigned KeepAlive = DEFAULT_KEEP_ALIVE;  // 5..65535 seconds
  // Starts with y, Y, s or S: mqtt:// may reach a broker on another
  // machine. Otherwise plain text is allowed to a loopback address only.
  std::string AllowPlainText;
  // A request not begun by the controller this many seconds after it
  // arrived is refused (1..3600).
  unsigned MaxCommandAge = DEFAULT_MAX_COMMAND_AGE;

  // Not from the <Cloud> element: the bridge's ServiceName (for the
  // default ClientId), and the reconnection delays (tests shorten them).
  std::string ServiceName;
  unsigned ReconnectMinMs = 1000;
  unsigned ReconnectMaxMs = 60000;
};

// A broker URL taken apart.
struct BrokerAddress {
  bool Tls = false;
  std::string Host;  // without the brackets of an IPv6 address
  std::uint16_t Port = 0;
};

// Parses Url ("mqtt://host:port", "mqtts://[::1]:8883", scheme in any
// letter case). False for anything else: another scheme, user information,
// an empty or malformed host, a port outside 1..65535, a path or query.
// Pure: records nothing.
bool ParseBrokerUrl(std::string_view Url, BrokerAddress& Address);

// True for an address of this machine's own: 127.0.0.0/8 written as four
// numbers, "::1", or the name "localhost" (any letter case).
bool IsLoopbackHost(std::string_view Host);

// A topic prefix the link may use (see TopicPrefix). Pure.
bool ValidTopicPrefix(std::string_view Prefix);

// The client identifier of a bridge that names none: "zorbel-" followed by
// the host name and the service name, lowercase, each run of characters
// other than letters and digits turned into one '-', cut to 64 characters;
// "zorbel" alone when both are empty. Pure.
std::string DefaultClientId(std::string_view HostName, std::string_view ServiceName);

// ClientId, or DefaultClientId of this machine's host name and ServiceName.
std::string EffectiveClientId(const Settings& S);

// True when AllowPlainText starts with y, Y, s or S.
bool PlainTextAllowed(const Settings& S);

// The start-up checks, in order; the first that fails records
// IO_PARAM_ERROR with its message and returns false:
//   "Broker inv\xA0lido: \"%s\" (mqtt://host:puerto o mqtts://host:puerto)"
//   "Broker %s sin cifrar fuera de esta m\xA0quina: use mqtts:// o AllowPlainText"
//   "TopicPrefix inv\xA0lido: \"%s\""
//   "ClientId inv\xA0lido: \"%s\"" (1..MAX_CLIENT_ID printable ASCII)
//   "Password sin Username", "Username o Password demasiado largo"
//   "KeepAlive %u no es v\xA0lido (5 a 65535 segundos)"
//   "MaxCommandAge %u no es v\xA0lido (1 a 3600 segundos)"
//   "CAFile, CertFile y KeyFile son para mqtts://"
//   "mqtts:// necesita CAFile (las autoridades que firman el certificado del broker)"
//   "CertFile y KeyFile van juntos"
//   "No se puede leer %s %s" (the element's name and the file's path)
bool CheckSettings(const Settings& S);

}  // namespace Zorbel::Cloud

#endif  // CLOUD_SETTINGS_H_
