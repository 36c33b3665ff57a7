/*
 * Builds the list that SerialPort::ListPorts returns. It scans the device directory for ttyS,
 * ttyUSB and ttyACM names that are character devices, then sorts them by family and number. Next
 * it drops ttyS entries that have no UART. Finally it marks as console each port named in the
 * sysfs console list.
 */
#include "vxb/posix/serial_port_list.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace VXB {

namespace Posix {

namespace {

// The device families, in listing order; only ttyS needs its UART checked.
struct Family {
  std::string_view Prefix;
  bool LegacySlots;
};

constexpr Family kFamilies[] = {
    {"ttyS", true},
    {"ttyUSB", false},
    {"ttyACM", false},
};

// Caps the digits at four, so n is at most 9999 and cannot overflow an unsigned.
constexpr std::size_t kMaxDigits = 4;

struct Candidate {
  unsigned FamilyIndex;
  unsigned Number;
  std::string Name;  // the terminal's name: ttyUSB0
};

// The family and number of a device name; false when it is none of them.
bool Parse(std::string_view Name, Candidate& Out) {
  for (unsigned f = 0; f < std::size(kFamilies); ++f) {
    const std::string_view prefix = kFamilies[f].Prefix;
    if (Name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = Name.substr(prefix.size());
    // A name whose prefix matched is final; no later family is tried. For example, "ttyS12" gives
    // family 0 and number 12, while "ttyS" and "ttyS1a" give false.
    if (digits.empty() || digits.size() > kMaxDigits) return false;
    unsigned n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + static_cast<unsigned>(c - '0');
    }
    Out = {f, n, std::string(Name)};
    return true;
  }
  return false;
}

bool IsCharacterDevice(const std::string& Path) {
  struct stat st;
  return stat(Path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// A legacy slot's device with a UART behind it.
bool HasUart(const std::string& Name, const std::string& Path, const GadgetTools::Roots& R) {
  unsigned type = 0;
  if (GadgetTools::ReadNumber(std::string(R.Sysfs) + "/class/tty/" + Name + "/type", 10, type))
    return type != PORT_UNKNOWN;
  const int fd = open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // A port held exclusively by another program counts as real; any other open failure drops the
  // device.
  if (fd < 0) return errno == EBUSY;
  struct serial_struct info {};
  const bool known = ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  close(fd);
  return known;
}

bool IsConsole(const std::string& Name, const std::string& Active) {
  std::string_view rest(Active);
  // Splits Active at single spaces and compares whole words only, so "tty0 ttyS0" matches ttyS0
  // but not ttyS.
  while (!rest.empty()) {
    const std::size_t blank = rest.find(' ');
    if (rest.substr(0, blank) == Name) return true;
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  return false;
}

}  // namespace

std::vector<SerialPort::PresentPort> ListSerialPorts(const GadgetTools::Roots& R) {
  std::vector<Candidate> found;
  if (DIR* dir = opendir(R.Dev); dir != nullptr) {
    while (const dirent* e = readdir(dir)) {
      Candidate c;
      if (Parse(e->d_name, c) && IsCharacterDevice(std::string(R.Dev) + "/" + c.Name))
        found.push_back(std::move(c));
    }
    closedir(dir);
  }
  // Orders by family index, then by number. For example, ttyUSB1, ttyS10 and ttyS2 become ttyS2,
  // ttyS10, ttyUSB1.
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return a.FamilyIndex != b.FamilyIndex ? a.FamilyIndex < b.FamilyIndex : a.Number < b.Number;
  });
  std::string active;
  // With no console attribute, active stays empty and no port is marked as the console.
  if (!GadgetTools::ReadAttribute(std::string(R.Sysfs) + "/class/tty/console/active", active))
    active.clear();
  std::vector<SerialPort::PresentPort> ports;
  for (const Candidate& c : found) {
    const std::string path = std::string(R.Dev) + "/" + c.Name;
    // Only families with LegacySlots pay for the UART check, which may open the device.
    if (kFamilies[c.FamilyIndex].LegacySlots && !HasUart(c.Name, path, R)) continue;
    ports.push_back({path, IsConsole(c.Name, active)});
  }
  return ports;
}

}  // namespace Posix

std::vector<SerialPort::PresentPort> SerialPort::ListPorts() {
  return Posix::ListSerialPorts(GadgetTools::Roots());
}

}  // namespace VXB
