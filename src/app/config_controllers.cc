// The controllers of proxyconfig.xml and the cloud section: the list the
// bridge serves and the checks that refuse a file before anything starts.
#include <algorithm>
#include <string>

#include "app/config_params.h"
#include "vxb/common/base/ascii.h"
#include "vxb/common/base/simple_string.h"
#include "vxb/common/runtime/error.h"

namespace Zorbel {

namespace {

using VXB::Error::IO_PARAM_ERROR;

// Windows opens devices by name without regard to case; Linux does not.
#if defined(_WIN32)
constexpr bool DEVICE_NAMES_IGNORE_CASE = true;
#else
constexpr bool DEVICE_NAMES_IGNORE_CASE = false;
#endif

// The cloud link's ranges (src/cloud/settings.h): a keep-alive short enough
// to notice a dead broker, within MQTT's two bytes; a command older than an
// hour is no sale still waiting at the till.
constexpr unsigned MIN_KEEP_ALIVE = 5;
constexpr unsigned MAX_KEEP_ALIVE = 65535;
constexpr unsigned MAX_COMMAND_AGE = 3600;

bool IsControllerNameChar(char c) {
  return VXB::ASCII::IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
         c == '_';
}

bool IsReserved(std::string_view Name) {
  return std::any_of(
      std::begin(RESERVED_CONTROLLER_NAMES), std::end(RESERVED_CONTROLLER_NAMES),
      [Name](std::string_view r) { return VXB::ASCII::EqualsIgnoringCase(Name, r); });
}

// A controller's own checks: its name, and for a <Controller> (Section,
// counted from 1; 0 for the first controller, whose port and speed are
// CheckConfiguration's) its port and speed.
bool CheckOne(const ControllerParams& c, unsigned Section) {
  if (Section > 0 && c.Name.empty()) {
    return VXB::Error::SetWithContext(IO_PARAM_ERROR, "Controller %u: se debe configurar Name",
                                      Section);
  }
  if (!IsControllerName(c.Name)) {
    return VXB::Error::SetWithContext(IO_PARAM_ERROR, "Nombre de controlador inv\xA0lido: \"%s\"",
                                      c.Name.c_str());
  }
  if (IsReserved(c.Name)) {
    return VXB::Error::SetWithContext(IO_PARAM_ERROR, "Nombre de controlador reservado: \"%s\"",
                                      c.Name.c_str());
  }
  if (Section == 0) return true;
  if (c.SerialPortName.empty()) {
    return VXB::Error::SetWithContext(
        IO_PARAM_ERROR, "Controlador \"%s\": se debe configurar el nombre del puerto serie",
        c.Name.c_str());
  }
  VXB::SerialPort::BaudRates rate = VXB::SerialPort::BAUDRATE_INVALID;
  if (!VXB::SerialPort::GetBaudRate(c.IntendedBauds, rate)) {
    return VXB::Error::SetWithContext(IO_PARAM_ERROR,
                                      "Controlador \"%s\": velocidad %s no es v\xA0lida",
                                      c.Name.c_str(), SpeedText(c.IntendedBauds).c_str());
  }
  return true;
}

// Controller c against an earlier one: neither the same name nor the same
// port.
bool CheckPair(const ControllerParams& Earlier, const ControllerParams& c) {
  if (VXB::ASCII::EqualsIgnoringCase(Earlier.Name, c.Name)) {
    return VXB::Error::SetWithContext(IO_PARAM_ERROR,
                                      "Nombre de controlador repetido: \"%s\" y \"%s\"",
                                      Earlier.Name.c_str(), c.Name.c_str());
  }
  if (SameSerialPort(Earlier.SerialPortName, c.SerialPortName)) {
    return VXB::Error::SetWithContext(
        IO_PARAM_ERROR, "Controladores \"%s\" y \"%s\" en el mismo puerto serie: \"%s\" y \"%s\"",
        Earlier.Name.c_str(), c.Name.c_str(), Earlier.SerialPortName.c_str(),
        c.SerialPortName.c_str());
  }
  return true;
}

}  // namespace

std::vector<ControllerParams> AllControllers(const ConfigParams& Config) {
  std::vector<ControllerParams> all;
  all.reserve(Config.Controllers.size() + 1);
  all.push_back({Config.ControllerName, Config.SerialPortName, Config.IntendedBauds});
  all.insert(all.end(), Config.Controllers.begin(), Config.Controllers.end());
  return all;
}

bool IsControllerName(std::string_view Name) {
  // With letters, digits, '-' and '_' only, a name needs no escaping in a
  // URL path or an MQTT topic, and never holds the dot of a page name.
  return !Name.empty() && Name.size() <= MAX_CONTROLLER_NAME &&
         std::all_of(Name.begin(), Name.end(), IsControllerNameChar);
}

bool SameSerialPort(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return false;
  // The device each name opens: the port-number forms become the platform's
  // device of that port, other names stay as given.
  const VXB::SimpleString da = VXB::SerialPort::DevicePathForName(std::string(a).c_str());
  const VXB::SimpleString db = VXB::SerialPort::DevicePathForName(std::string(b).c_str());
  const std::string_view pa(da.c_str(), da.Length());
  const std::string_view pb(db.c_str(), db.Length());
  return DEVICE_NAMES_IGNORE_CASE ? VXB::ASCII::EqualsIgnoringCase(pa, pb) : pa == pb;
}

bool CheckControllers(const ConfigParams& Config) {
  if (Config.Controllers.size() + 1 > MAX_CONTROLLERS) {
    return VXB::Error::SetWithContext(IO_PARAM_ERROR, "Demasiados controladores: %u (m\xA0ximo %u)",
                                      static_cast<unsigned>(Config.Controllers.size() + 1),
                                      MAX_CONTROLLERS);
  }
  const std::vector<ControllerParams> all = AllControllers(Config);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!CheckOne(all[i], static_cast<unsigned>(i))) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (!CheckPair(all[j], all[i])) return false;
    }
  }
  return true;
}

Cloud::Settings CloudSettings(const ConfigParams& Config) {
  const CloudParams& c = Config.Cloud;
  Cloud::Settings s;
  s.Broker = c.Broker;
  s.ClientId = c.ClientId;
  s.Username = c.Username;
  s.Password = c.Password;
  s.CAFile = c.CAFile;
  s.CertFile = c.CertFile;
  s.KeyFile = c.KeyFile;
  s.TopicPrefix = c.TopicPrefix;
  s.KeepAlive = c.KeepAlive;
  s.AllowPlainText = c.AllowPlainText;
  s.MaxCommandAge = c.MaxCommandAge;
  s.ServiceName = Config.ServiceName;
  return s;
}

bool CheckCloud(const ConfigParams& Config) {
  const CloudParams& c = Config.Cloud;
  if (!c.Present) return true;
  if (c.Sections > 1) {
    return VXB::Error::SetWithContext(IO_PARAM_ERROR, "Cloud aparece m\xA0s de una vez");
  }
  if (c.KeepAlive < MIN_KEEP_ALIVE || c.KeepAlive > MAX_KEEP_ALIVE) {
    return VXB::Error::SetWithContext(IO_PARAM_ERROR,
                                      "KeepAlive %u no es v\xA0lido (%u a %u segundos)",
                                      c.KeepAlive, MIN_KEEP_ALIVE, MAX_KEEP_ALIVE);
  }
  if (c.MaxCommandAge == 0 || c.MaxCommandAge > MAX_COMMAND_AGE) {
    return VXB::Error::SetWithContext(IO_PARAM_ERROR,
                                      "MaxCommandAge %u no es v\xA0lido (1 a %u segundos)",
                                      c.MaxCommandAge, MAX_COMMAND_AGE);
  }
  return true;
}

}  // namespace Zorbel
