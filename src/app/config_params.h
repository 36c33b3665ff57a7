// The bridge's settings: defaults, the elements of proxyconfig.xml that
// change them, and the checks the service body makes before it starts.
//
// The file has three kinds of place for its elements: the top level (the
// elements of the root element, whatever its name), a <Controller> section
// (one further fiscal controller each) and the <Cloud> section (the cloud
// link). An element is read only in its own place: a HttpPort inside a
// <Controller>, or anything inside an unknown section, is no top-level
// setting.
//
// Texts are in the internal character set. Values taken from the file are
// trimmed of surrounding blanks (spaces, tabs, line ends).
//
// Thread safety: plain values; the functions keep no state.
#ifndef APP_CONFIG_PARAMS_H_
#define APP_CONFIG_PARAMS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/settings.h"
#include "vxb/common/io/serial_port.h"

namespace Zorbel {

// The name of the first controller when the file names none. Every
// existing proxyconfig.xml describes one controller with the top-level
// SerialPort and BaudRate; "principal" (Spanish for "main", like the
// program's messages) says what it is and cannot be mistaken for a port
// name such as COM1 or 1.
inline constexpr const char* DEFAULT_CONTROLLER_NAME = "principal";
// Longest controller name, and most controllers one bridge serves.
inline constexpr unsigned MAX_CONTROLLER_NAME = 32;
inline constexpr unsigned MAX_CONTROLLERS = 64;

// Page names of the bridge that a controller name could equal: a name is
// letters, digits, '-' and '_' only, so it never equals a page name with a
// dot (fiscal.json, fiscal.xml, status.json, schema.json, recover.json,
// index.html); these are the ones without. Compared without regard to case.
inline constexpr std::string_view RESERVED_CONTROLLER_NAMES[] = {"commands", "metrics"};

// One fiscal controller: its name (the path segment of its pages,
// /<Name>/fiscal.json, and its label in messages), serial port and speed.
struct ControllerParams {
  // 1 to MAX_CONTROLLER_NAME letters, digits, '-' or '_'; unique among the
  // controllers without regard to case. Empty when a <Controller> gave none
  // (refused by CheckControllers).
  std::string Name;
  // As SerialPortName of ConfigParams.
  std::string SerialPortName;
  double IntendedBauds = 9600.0;
};

// The cloud link's settings: the elements of the <Cloud> section, with the
// types, defaults and ranges of the link's own Cloud::Settings
// (cloud/settings.h), into which CloudSettings copies them.
// Texts are kept as given; whether they make a usable link (the broker's
// URL, TLS files, plain text allowed, the prefix) is the link's own check.
// The numbers are checked by CheckCloud.
struct CloudParams {
  bool Present = false;   // the file has a <Cloud> section
  unsigned Sections = 0;  // how many; more than one is refused
  std::string Broker;
  std::string ClientId;
  std::string Username;
  std::string Password;  // never echoed on the console
  std::string CAFile;
  std::string CertFile;
  std::string KeyFile;
  std::string TopicPrefix;
  unsigned KeepAlive = Cloud::DEFAULT_KEEP_ALIVE;  // seconds (60), 5..65535
  // Yes when it begins with y, Y, s or S (as AutomaticStart, IsYes).
  std::string AllowPlainText;
  unsigned MaxCommandAge = Cloud::DEFAULT_MAX_COMMAND_AGE;  // seconds (30), 1..3600
};

struct ConfigParams {
  // The first controller's serial port: "COM3", "3", a device path such as
  // /dev/ttyUSB0, or a pseudo-terminal's path.
  std::string SerialPortName;
  std::uint32_t HTTPPort = 80;
  double IntendedBauds = 9600.0;
  std::uint32_t LogLevel = 0;
  // Starts with y, Y, s or S: the installed service starts with the system.
  std::string AutomaticStart = "y";
  // Yes (IsYes): at start, each controller's document left open is settled
  // as recover.json would, before any command; by default nothing is sent
  // that nobody asked for.
  std::string RecoverAtStart = "n";
  std::string ServiceName = "Vardex Zorbel";
  std::string ServiceDescription = "Conversor de HTTP a protocolo empaquetado Vardex";
  // Client address rules for the HTTP server's access control, separated
  // by commas (see ClientRule); empty lets every client in.
  std::string AllowedClients;
  // Host names the server answers to besides IP literals, "localhost" and
  // the machine's own name, separated by commas. A request addressed to
  // any other name is refused (421).
  std::string AllowedHosts;
  // Web origins ("https://pos.example.com") whose pages may send commands,
  // separated by commas, or "*" for every origin; empty allows no page of
  // another origin.
  std::string AllowedOrigins;
  // Open client connections at most; a new one beyond is answered 503.
  std::uint32_t MaxConnections = 64;
  // The answer journal: the directory of its two files (the log's; empty:
  // kept in memory only) and the size of each file in bytes.
  std::string JournalDirectory;
  std::uint32_t JournalSize = 4u << 20;
  // The first controller's name (the top-level ControllerName); its port
  // and speed are SerialPortName and IntendedBauds above.
  std::string ControllerName = DEFAULT_CONTROLLER_NAME;
  // The further controllers, one per <Controller> section, in file order.
  std::vector<ControllerParams> Controllers;
  CloudParams Cloud;
};

// Every controller in order: the first from the top-level settings
// (ControllerName, SerialPortName, IntendedBauds), then Controllers.
std::vector<ControllerParams> AllControllers(const ConfigParams& Config);

// True when Name has the form of a controller name: 1 to
// MAX_CONTROLLER_NAME letters (ASCII), digits, '-' or '_', so that it is a
// URL path segment without escaping (and an MQTT topic level).
bool IsControllerName(std::string_view Name);

// True when the two port names open the same device the way SerialPort
// opens them: "COM3", "com3", "\\.\COM3" and "3" are one port (and, on
// Linux, the same as /dev/ttyS2); other names are compared as given,
// without regard to case on Windows, where device names ignore it.
bool SameSerialPort(std::string_view a, std::string_view b);

// The controllers' checks, in order: at most MAX_CONTROLLERS in all
// ("Demasiados controladores: %u (m\xA0ximo %u)"); then, for
// each controller in AllControllers' order, a <Controller> must have a
// name ("Controller %u: se debe configurar Name", n counting the
// <Controller> sections from 1), the name must have the form
// ("Nombre de controlador inv\xA0lido: \"%s\"") and not be reserved
// ("Nombre de controlador reservado: \"%s\""), a <Controller> must have a
// port ("Controlador \"%s\": se debe configurar el nombre del puerto
// serie") and a supported speed ("Controlador \"%s\": velocidad %s no es
// v\xA0lida"), and no earlier controller may have the same name without
// regard to case ("Nombre de controlador repetido: \"%s\" y \"%s\"") or the
// same port ("Controladores \"%s\" y \"%s\" en el mismo puerto serie:
// \"%s\" y \"%s\""). The first controller's own port and speed are
// CheckConfiguration's. The first failing check's message is recorded as
// IO_PARAM_ERROR's context and false returned.
bool CheckControllers(const ConfigParams& Config);

// The cloud link's record of Config's <Cloud> section, every field as read,
// with the bridge's ServiceName (for the link's default ClientId); the
// reconnection delays keep the link's defaults.
Cloud::Settings CloudSettings(const ConfigParams& Config);

// The cloud section's checks: at most one <Cloud> ("Cloud aparece m\xA0s
// de una vez"), KeepAlive 5..65535 ("KeepAlive %u no es v\xA0lido (5 a
// 65535 segundos)"), MaxCommandAge 1..3600 ("MaxCommandAge %u no es
// v\xA0lido (1 a 3600 segundos)"): the link's own ranges and messages, so
// that a file refused at start is refused in the same words whichever
// check sees it first. IO_PARAM_ERROR as CheckControllers. Nothing is
// checked without a <Cloud>.
bool CheckCloud(const ConfigParams& Config);

// The non-empty items of a comma-separated list, trimmed.
std::vector<std::string> SplitList(std::string_view Text);

// Checks AllowedHosts (names of letters, digits, '-', '.', '_') and
// AllowedOrigins ("*" alone, or "http://" or "https://" with a host and an
// optional port, nothing after); false with IO_PARAM_ERROR ("Nombre de
// AllowedHosts inv\xA0lido: \"%s\"", "Origen de AllowedOrigins inv\xA0lido:
// \"%s\"") for the first item that is not.
bool CheckHostsAndOrigins(const ConfigParams& Config);

// One rule of AllowedClients: an IPv4 address ("192.168.1.5") or network
// block ("192.168.1.0/24"), optionally preceded by '!' to refuse it
// instead. Rules are tried in order and the first block that holds the
// client's address decides; a client that no rule holds is refused.
struct ClientRule {
  std::string Block;  // "a.b.c.d" or "a.b.c.d/len", blanks removed
  bool Allow = true;
};

// Splits AllowedClients into its rules. False with IO_PARAM_ERROR ("Regla
// de AllowedClients inv\xA0lida: \"%s\"") for a rule that is not a block
// of four numbers 0-255 with an optional prefix length 0-32; empty items
// are skipped.
bool ParseAllowedClients(std::string_view Text, std::vector<ClientRule>& Rules);

// The place of an element in the file (see the top of this file).
enum class ConfigSection { TOP, CONTROLLER, CLOUD };

// True, with Section set, when Name (without regard to case) is that of a
// section: "Controller" or "Cloud".
bool ConfigSectionNamed(std::string_view Name, ConfigSection& Section);

// The settings an element of the file changes.
enum class ConfigElement {
  SERIAL_PORT,
  BAUD_RATE,
  HTTP_PORT,
  DEBUG_LEVEL,
  AUTOMATIC_START,
  SERVICE_NAME,
  SERVICE_DESCRIPTION,
  ALLOWED_CLIENTS,
  ALLOWED_HOSTS,
  ALLOWED_ORIGINS,
  MAX_CONNECTIONS,
  JOURNAL_SIZE,
};

// Applies the text of the top-level element Name (compared without regard
// to case) to Config and prints the element's echo line ("SerialPort [%s]"
// and so on) on the console. False, with nothing changed or printed, for
// any other name.
bool ApplyConfigElement(std::string_view Name, std::string_view Text, ConfigParams& Config);

// The same for an element of Section. In a <Controller> (Name, SerialPort,
// BaudRate) it changes the last of Config.Controllers, echoed "Controller
// %u Name [%s]" and so on; in <Cloud> it changes Config.Cloud, echoed
// "Cloud Broker [%s]" and so on, the password as "****". An empty Name
// begins a section: a new entry of Controllers, or one more <Cloud>
// (Cloud.Present, Cloud.Sections); true then.
bool ApplyConfigElement(ConfigSection Section, std::string_view Name, std::string_view Text,
                        ConfigParams& Config);

// The value of s without surrounding blanks.
std::string_view Trim(std::string_view s);

// True when Text begins with y, Y, s or S (yes, si): the file's yes.
bool IsYes(std::string_view Text);

// True when the service should start with the system.
bool IsAutomaticStart(const ConfigParams& Config);

// The start-up checks, in order: the speed must be one of the serial
// port's table ("Velocidad %s no es v\xA0lida"), the serial port must be
// named ("Se debe configurar el nombre del puerto serie"), the HTTP port
// must be 1..65535 ("Se debe configurar el puerto HTTP" for 0, "Puerto
// HTTP %u no es v\xA0lido" above 65535), AllowedClients must parse,
// AllowedHosts and AllowedOrigins must pass CheckHostsAndOrigins,
// MaxConnections must be 1..1000 ("MaxConnections %u no es v\xA0lido"), then
// CheckControllers and CheckCloud. The first failing check's message is
// recorded as IO_PARAM_ERROR's context and false returned; Rate (the first
// controller's) is set when the speed passes.
bool CheckConfiguration(const ConfigParams& Config, VXB::SerialPort::BaudRates& Rate);

// The speed as the start-up log line writes it ("%f").
std::string SpeedText(double Bauds);

}  // namespace Zorbel

#endif  // APP_CONFIG_PARAMS_H_
