// The USB serial gadget through sysfs: the terminal's "device" link leads to
// the USB interface (or, for usb-serial drivers, the port below it); the USB
// device directory above it carries idVendor, idProduct, busnum, devnum and
// the "authorized" switch.
#include "vxb/posix/gadget_tools.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/usbdevice_fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "vxb/common/io/serial_port.h"

namespace VXB::GadgetTools {

namespace {

constexpr unsigned kMaxParentLevels = 3;

// Opens with O_TRUNC and succeeds only when the whole value is written in one write() and close()
// also succeeds, so a short write counts as failure.
bool WriteAttribute(const std::string& Path, const char* Value) {
  int fd = open(Path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t len = std::strlen(Value);
  bool ok = write(fd, Value, len) == static_cast<ssize_t>(len);
  return close(fd) == 0 && ok;
}

// The terminal's name: the last part of the device path once symbolic links
// (such as /dev/serial/by-id/...) are followed.
std::string TerminalName(const char* Device) {
  std::string path(Device);
  if (char* real = realpath(Device, nullptr); real != nullptr) {
    path = real;
    free(real);
  }
  // A path with no slash is returned whole; a path ending in '/' gives an empty name, which
  // SafeName rejects.
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the name to a single path component so that the sysfs path built from it cannot climb out
// of class/tty.
bool SafeName(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos;
}

bool ResetThroughUsbfs(const UsbDevice& U, const Roots& R) {
  // Zero means busnum or devnum was unreadable; capping at 999 keeps %03u at exactly three digits,
  // e.g. bus 1, device 5 gives "/bus/usb/001/005" under R.Dev.
  if (U.Bus == 0 || U.Device == 0 || U.Bus > 999 || U.Device > 999) return false;
  char node[32];
  std::snprintf(node, sizeof(node), "/bus/usb/%03u/%03u", U.Bus, U.Device);
  std::string path = std::string(R.Dev) + node;
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ioctl(fd, USBDEVFS_RESET, 0) == 0;
  close(fd);
  return ok;
}

bool ResetThroughAuthorized(const UsbDevice& U) {
  std::string path = std::string(U.Directory.c_str()) + "/authorized";
  // Writing "1" happens only after "0" succeeded; a failed "0" leaves the attribute untouched.
  return WriteAttribute(path, "0") && WriteAttribute(path, "1");
}

}  // namespace

bool ReadAttribute(const std::string& Path, std::string& Out) {
  int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // One byte is held back, so at most MAX_ATTRIBUTE - 1 bytes are read; an empty file yields an
  // empty Out and true.
  char buf[MAX_ATTRIBUTE];
  ssize_t n = read(fd, buf, sizeof(buf) - 1);
  close(fd);
  if (n < 0) return false;
  std::string_view text(buf, static_cast<std::size_t>(n));
  // Without a line break, npos makes substr keep the whole text.
  std::size_t end = text.find_first_of("\r\n");
  Out.assign(text.substr(0, end));
  return true;
}

bool ReadNumber(const std::string& Path, int Base, unsigned& Out) {
  std::string text;
  if (!ReadAttribute(Path, text) || text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long v = strtoul(text.c_str(), &end, Base);
  // The whole line must parse: trailing characters, an empty number or a value above 32 bits fail;
  // e.g. "0525" in base 16 gives 0x525.
  if (errno != 0 || end == text.c_str() || *end != '\0' || v > 0xFFFFFFFFul) return false;
  Out = static_cast<unsigned>(v);
  return true;
}

bool FindUsbDevice(const char* Device, UsbDevice& Out, const Roots& R) {
  if (Device == nullptr || *Device == '\0' || R.Sysfs == nullptr) return false;
  std::string name = TerminalName(Device);
  if (!SafeName(name)) return false;
  std::string dir = std::string(R.Sysfs) + "/class/tty/" + name + "/device";
  // Level 0 is the "device" link itself; each further pass appends "/..", so at most three parents
  // are tried.
  for (unsigned level = 0; level <= kMaxParentLevels; ++level, dir += "/..") {
    unsigned vendor = 0;
    unsigned product = 0;
    if (!ReadNumber(dir + "/idVendor", 16, vendor) ||
        !ReadNumber(dir + "/idProduct", 16, product)) {
      continue;
    }
    // Out is only touched on success, and is reset first so fields from an earlier call do not
    // linger.
    Out = UsbDevice();
    Out.Vendor = vendor;
    Out.Product = product;
    if (!ReadNumber(dir + "/busnum", 10, Out.Bus)) Out.Bus = 0;
    if (!ReadNumber(dir + "/devnum", 10, Out.Device)) Out.Device = 0;
    Out.Directory = dir.c_str();
    return true;
  }
  return false;
}

bool IsGadgetSerialDevice(const char* Device, const Roots& R) {
  UsbDevice u;
  return FindUsbDevice(Device, u, R) && u.Vendor == GADGET_VENDOR && u.Product == GADGET_PRODUCT;
}

bool ResetGadgetSerialDevice(const char* Device, const Roots& R) {
  UsbDevice u;
  if (!FindUsbDevice(Device, u, R) || u.Vendor != GADGET_VENDOR || u.Product != GADGET_PRODUCT) {
    return false;
  }
  // The usbfs reset is tried first; the "authorized" toggle runs only when it fails, including
  // when Bus or Device is unknown.
  if (!ResetThroughUsbfs(u, R) && !ResetThroughAuthorized(u)) return false;
  if (R.SettleMilliseconds > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(R.SettleMilliseconds));
  }
  return true;
}

bool IsGadgetSerialPort(unsigned nPort) {
  // Port 0 has no device path, so it is refused before the lookup; the default Roots are used.
  if (nPort == 0) return false;
  return IsGadgetSerialDevice(SerialPort::DevicePathForPort(nPort).c_str());
}

bool ResetGadgetSerialPort(unsigned nPort) {
  if (nPort == 0) return false;
  return ResetGadgetSerialDevice(SerialPort::DevicePathForPort(nPort).c_str());
}

}  // namespace VXB::GadgetTools
