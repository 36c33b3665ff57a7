// The machine's COM ports: the values of the registry key
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM (each port driver
// enters its ports there) and the DOS device names COM<n>
// (QueryDosDevice), which also name ports that some drivers, and Wine's
// mapped devices, leave out of the registry. Nothing is opened.
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "vxb/common/io/serial_port.h"

namespace VXB {

namespace {

// Every DOS device name, when the system lists them all in this much room.
constexpr DWORD kDosNamesRoom = 256 * 1024;
// Longest registry value name and data read.
constexpr DWORD kValueRoom = 256;

// Adds the port of Name when it is "COM<n>" (letter case ignored), the one
// form of a bare device name that is a port.
void AddPort(std::string_view Name, std::vector<unsigned>& Ports) {
  if (Name.size() < 4 || (Name[0] != 'C' && Name[0] != 'c')) return;
  unsigned n = 0;
  if (SerialPort::PortNumberFromName(std::string(Name).c_str(), n)) Ports.push_back(n);
}

void FromRegistry(std::vector<unsigned>& Ports) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return;
  for (DWORD i = 0;; ++i) {
    char name[kValueRoom];
    BYTE data[kValueRoom];
    DWORD name_size = sizeof name;
    DWORD data_size = sizeof data - 1;
    DWORD type = 0;
    const LONG r = RegEnumValueA(key, i, name, &name_size, nullptr, &type, data, &data_size);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS || type != REG_SZ) continue;
    data[data_size] = 0;
    const char* text = reinterpret_cast<const char*>(data);
    AddPort(std::string_view(text, std::char_traits<char>::length(text)), Ports);
  }
  RegCloseKey(key);
}

void FromDosNames(std::vector<unsigned>& Ports) {
  std::vector<char> names(kDosNamesRoom);
  const DWORD size = QueryDosDeviceA(nullptr, names.data(), kDosNamesRoom);
  if (size == 0) return;
  // Names separated by NULs, the list ended by an empty one.
  std::string_view rest(names.data(), std::min<DWORD>(size, kDosNamesRoom));
  while (!rest.empty() && rest.front() != '\0') {
    const std::size_t end = rest.find('\0');
    AddPort(rest.substr(0, end), Ports);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace

std::vector<SerialPort::PresentPort> SerialPort::ListPorts() {
  std::vector<unsigned> numbers;
  FromRegistry(numbers);
  FromDosNames(numbers);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<PresentPort> ports;
  ports.reserve(numbers.size());
  for (unsigned n : numbers) ports.push_back({"COM" + std::to_string(n), false});
  return ports;
}

}  // namespace VXB
