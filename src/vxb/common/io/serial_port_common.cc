// SerialPort's portable part: port names and numbers, the speed table, the
// members that only forward to the platform's, and opening, closing and
// resetting a port over the platform's device primitives.
#include <cstring>
#include <string_view>

#include "vxb/common/io/serial_port.h"
#include "vxb/common/io/serial_port_internal.h"
#include "vxb/common/runtime/error.h"

namespace VXB {

namespace SerialPortInternal {

namespace {

using SP = SerialPort;

// Each row pairs a speed enumerator with its bits per second; SpeedOf and RateOf both search this
// one table, so a row added here is known in both directions.
struct SpeedRow {
  SP::BaudRates Rate;
  unsigned Bps;
};

constexpr SpeedRow kSpeeds[] = {
    {SP::BAUDRATE_110, 110},       {SP::BAUDRATE_300, 300},     {SP::BAUDRATE_600, 600},
    {SP::BAUDRATE_1200, 1200},     {SP::BAUDRATE_2400, 2400},   {SP::BAUDRATE_4800, 4800},
    {SP::BAUDRATE_9600, 9600},     {SP::BAUDRATE_14400, 14400}, {SP::BAUDRATE_19200, 19200},
    {SP::BAUDRATE_38400, 38400},   {SP::BAUDRATE_57600, 57600}, {SP::BAUDRATE_115200, 115200},
    {SP::BAUDRATE_230400, 230400},
};

}  // namespace

SP::SerialParams DefaultParams() {
  SP::SerialParams p;
  p.BaudRate = SP::BAUDRATE_115200;
  p.StopBits = SP::STOP_1;
  p.Parity = SP::PARITYMODE_NONE;
  p.WordLength = SP::WORD_LENGTH_8;
  p.FlowControl.Set(SP::FLOW_XONXOFF_RX);
  p.FlowControl.Set(SP::FLOW_XONXOFF_TX);
  return p;
}

// A linear search of the table; BAUDRATE_INVALID, or any enumerator without a row, gives 0, which
// GetBaudRate(BaudRates, double) reports as failure.
unsigned SpeedOf(SP::BaudRates b) {
  for (const SpeedRow& r : kSpeeds) {
    if (r.Rate == b) return r.Bps;
  }
  return 0;
}

// Only exact matches count: 9600 gives BAUDRATE_9600, while 9601 gives BAUDRATE_INVALID.
SP::BaudRates RateOf(unsigned Bps) {
  for (const SpeedRow& r : kSpeeds) {
    if (r.Bps == Bps) return r.Rate;
  }
  return SP::BAUDRATE_INVALID;
}

}  // namespace SerialPortInternal

// Accepts an optional "\\.\" prefix, then "COM" in any case, then 1 to 4 digits in
// 1..MAX_PORT_NUMBER, so "\\.\com12", "COM12" and plain "12" all give 12; Port is left untouched
// on false.
bool SerialPort::PortNumberFromName(const char* Name, unsigned& Port) {
  if (Name == nullptr) return false;
  std::string_view s(Name);
  if (s.substr(0, 4) == "\\\\.\\") s.remove_prefix(4);
  if (s.size() >= 3 && (s[0] == 'C' || s[0] == 'c') && (s[1] == 'O' || s[1] == 'o') &&
      (s[2] == 'M' || s[2] == 'm')) {
    s.remove_prefix(3);
  } else if (s.size() != std::strlen(Name)) {
    return false;  // "\\.\" only before COM
  }
  // With at most 4 digits, n stays below 10000, so the accumulation below cannot overflow.
  if (s.empty() || s.size() > 4) return false;
  unsigned n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  // "COM0" and "0000" are refused here.
  if (n < 1 || n > MAX_PORT_NUMBER) return false;
  Port = n;
  return true;
}

// A port name maps to the platform's path for its number, so "COM3" and "3" give the same path;
// any other name passes through unchanged, and null gives an empty string.
SimpleString SerialPort::DevicePathForName(const char* Name) {
  unsigned n = 0;
  if (PortNumberFromName(Name, n)) return DevicePathForPort(n);
  return SimpleString(Name != nullptr ? Name : "");
}

// Remember is true, so ResetComm applies these settings again after a reopen.
bool SerialPort::SetSerialParams(SerialParams& S) { return ApplyParams(S, true); }

bool SerialPort::GetBaudRate(double Value, BaudRates& b) {
  b = BAUDRATE_INVALID;
  // This is written as a negated range test so that NaN fails as well; the upper bound is the
  // largest unsigned value, which keeps the cast below defined.
  if (!(Value >= 1.0 && Value <= 4294967295.0)) return false;
  const unsigned bps = static_cast<unsigned>(Value);
  // Fractions are refused: 9600.5 casts to 9600, which compares unequal to 9600.5.
  if (static_cast<double>(bps) != Value) return false;
  b = SerialPortInternal::RateOf(bps);
  return b != BAUDRATE_INVALID;
}

bool SerialPort::GetBaudRate(BaudRates b, double& Value) {
  const unsigned bps = SerialPortInternal::SpeedOf(b);
  Value = static_cast<double>(bps);
  return bps != 0;
}

bool SerialPort::CreateVirtualPort(unsigned, const char*) { return false; }

bool SerialPort::CreateFromUSBPort(unsigned) { return false; }

// The byte goes through the buffer path, including its reset on failure; a time-out that brings no
// byte gives false.
bool SerialPort::ReadByteImplementation(Byte& b, unsigned Timeout) {
  return ReadBufferImplementation(&b, 1, Timeout) == 1;
}

bool SerialPort::WriteByteImplementation(Byte b, unsigned Timeout) {
  return WriteBufferImplementation(&b, 1, Timeout) == 1;
}

// ---------------------------------------------------------------------------
// Opening, closing and resetting, over the platform's device primitives.

using namespace SerialPortInternal;

// Port is stored before opening by path; TryOpen keeps it when that path equals DevicePathForPort
// of the stored number, which covers platform paths that PortNumberFromName cannot parse.
bool SerialPort::Open(unsigned PortNumber) {
  Close();
  if (PortNumber == 0 || PortNumber > MAX_PORT_NUMBER) {
    return Error::SetWithContext(Error::IO_OPEN_ERROR, "%s", kNoPort);
  }
  Host::State(*data).Port = PortNumber;
  return Open(DevicePathForPort(PortNumber).c_str());
}

bool SerialPort::Open(const char* Device) { return TryOpen(Device) == OpenResult::OPENED; }

// The order matters: close, check the name, settle Port and ComName, detect a gadget, open, keep
// the found settings, then apply the defaults. Names that are empty or too long give NOT_FOUND.
SerialPort::OpenResult SerialPort::TryOpen(const char* Device, OpenMode Mode) {
  Close();
  PortState& s = Host::State(*data);
  // This is set before OpenComm, which reads it to decide whether a gadget may be restarted.
  s.Probing = Mode == OpenMode::PROBE;
  if (Device == nullptr || *Device == '\0') {
    s.ComName = "";
    Error::SetWithContext(Error::IO_OPEN_ERROR, "%s", kNoPort);
    return OpenResult::NOT_FOUND;
  }
  // The error message shows at most 64 characters of the name.
  if (std::strlen(Device) > MAX_DEVICE_NAME) {
    Error::SetWithContext(Error::IO_OPEN_ERROR, "Can't open %.64s...: name too long", Device);
    return OpenResult::NOT_FOUND;
  }
  unsigned n = 0;
  if (PortNumberFromName(Device, n)) {
    s.Port = n;
    s.ComName = DevicePathForPort(n);
  } else {
    // Opened by number (Open(unsigned)) or by a path that is not a port's.
    if (s.Port != 0 && DevicePathForPort(s.Port) != Device) s.Port = 0;
    s.ComName = Device;
  }
  // IsGadget reads the state, so ComName must already be set here.
  s.IsGadgetUSB = Host::IsGadget(s);
  s.Debugger.Print("IsGadgetUSB %s", s.IsGadgetUSB ? "true" : "false");
  const OpenResult opened = OpenComm();
  if (opened != OpenResult::OPENED) return opened;
  // The device's own settings are kept before the defaults replace them, so Close restores the
  // line as it was found.
  Host::KeepFound(*data);
  // This is set only after a successful opening; from here on, a failing read or write reopens the
  // port through EnsureOpen.
  s.WantOpen = true;
  ApplyParams(DefaultParams(), true);
  // ApplyParams closes the device on kUnreadable and kRefused, which OK() detects; kInvalid leaves
  // it open, so the result is still OPENED.
  if (!OK()) return OpenResult::FAILED;  // the device refused even the defaults
  return OpenResult::OPENED;
}

// The result is 0xFFFFFFFF while closed, and 0 when the port was opened by a path that belongs to
// no port.
unsigned SerialPort::GetPortNumber() const { return OK() ? Host::State(*data).Port : 0xFFFFFFFFu; }

const char* SerialPort::GetDeviceName() const { return Host::State(*data).ComName.c_str(); }

bool SerialPort::OK() const { return Host::IsOpen(*data); }

void SerialPort::Close() {
  // This is cleared first, so EnsureOpen will not reopen a port that was closed on request.
  Host::State(*data).WantOpen = false;
  // Best effort: a device that went away has nothing to restore.
  Host::RestoreAndClose(*data);
}

// The open is tried once; a gadget may be restarted and tried once more. FinishOpen runs only on
// success, and any failure is turned into a result by Classify.
SerialPort::OpenResult SerialPort::OpenComm() {
  PortState& s = Host::State(*data);
  const char* name = s.ComName.c_str();
  if (*name == '\0') {
    Error::SetWithContext(Error::IO_OPEN_ERROR, "%s", kNoPort);
    return OpenResult::NOT_FOUND;
  }
  unsigned long err = 0;
  bool opened = Host::OpenDevice(*data, name, err);
  // A gadget that another program holds is left alone: restarting it would
  // cut that program's line, and the port would still be held.
  if (!opened && s.IsGadgetUSB && !s.Probing && Host::Classify(err) != OpenResult::BUSY) {
    s.Debugger.Print("Resteando USB Gadget");
    Host::ResetGadget(s);
    s.Debugger.Print("Intentando reapertura");
    opened = Host::OpenDevice(*data, name, err);
  }
  if (opened) opened = Host::FinishOpen(*data, err);
  if (!opened) {
    // The failure text is cut to fit 128 bytes.
    char why[128];
    Host::DescribeFailure(err, why, sizeof why);
    s.Debugger.Print("Error opening %s", name);
    Error::SetWithContext(Error::IO_OPEN_ERROR, "Can't open %s: %s", name, why);
    return Host::Classify(err);
  }
  return OpenResult::OPENED;
}

// CloseDevice, unlike RestoreAndClose, leaves the settings kept by KeepFound in place for the
// final Close. The reapply uses Remember false because s.Applied already holds these settings.
bool SerialPort::ResetComm() {
  Host::CloseDevice(*data);
  PortState& s = Host::State(*data);
  if (s.IsGadgetUSB && !s.Probing) Host::ResetGadget(s);
  if (OpenComm() != OpenResult::OPENED) return false;
  // A reopened device may come back with its driver's defaults.
  if (s.HasApplied) return ApplyParams(s.Applied, false);
  return true;
}

// If the port is open, the result is true. If Close was called, the result is IO_NOT_OPEN. If the
// port is closed but still wanted, the reset is retried.
bool SerialPort::EnsureOpen(const char* Operation) {
  if (Host::IsOpen(*data)) return true;
  if (!Host::State(*data).WantOpen) {
    return Error::SetWithContext(Error::IO_NOT_OPEN, "%s: serial port not open", Operation);
  }
  // A reset after an earlier failure could not reopen the device: try again.
  return ResetComm();
}

bool SerialPort::ApplyParams(const SerialParams& S, bool Remember) {
  unsigned long err = 0;
  switch (Host::ApplyLine(*data, S, err)) {
    case Host::LineResult::kUnreadable:
      Close();
      return Error::SetWithContext(Error::IO_OPEN_ERROR, "Can't GetCommState");
    case Host::LineResult::kInvalid:
      return false;
    case Host::LineResult::kRefused:
      Close();
      return Error::SetWithContext(Error::IO_PARAM_ERROR, "Error setting serial params, ErrNo %lu",
                                   err);
    case Host::LineResult::kDone:
      break;
  }
  // Settings are remembered only after kDone, so failed or refused settings never reach ResetComm.
  if (Remember) {
    PortState& s = Host::State(*data);
    s.Applied = S;
    s.HasApplied = true;
  }
  return true;
}

bool SerialPort::GetSerialParams(SerialParams* S) {
  if (S == nullptr)
    return Error::SetWithContext(Error::IO_PARAM_ERROR, "GetSerialParams: no record");
  // A failed read of the line settings closes the port, as it does in ApplyParams.
  if (!Host::ReadLine(*data, *S)) {
    Close();
    return Error::SetWithContext(Error::IO_OPEN_ERROR, "Can't GetCommState");
  }
  return true;
}

unsigned SerialPort::ReadBufferImplementation(Byte* buf, unsigned size, unsigned Timeout) {
  // A zero size returns before the buffer check, so a null buffer with size 0 is not an error.
  if (size == 0) return 0;
  if (buf == nullptr)
    return Error::SetWithContext(Error::IO_PARAM_ERROR, "Error reading: no buffer");
  if (!EnsureOpen("Read")) return 0;
  unsigned count = 0;
  unsigned long err = 0;
  if (Host::Read(*data, buf, size, Timeout, count, err)) return count;
  // A device that fails (a USB adapter pulled out...) is reopened at once,
  // so that the next read may find it back.
  PortState& s = Host::State(*data);
  s.Debugger.Print("Error reading %s, ErrNo %lu: reset", s.ComName.c_str(), err);
  // The read error is recorded after the reset, so it replaces any error the reset left; 0 is
  // returned even if some bytes arrived.
  ResetComm();
  Error::SetWithContext(Error::IO_READ_ERROR, "Error reading. ErrNo %lu", err);
  return 0;
}

unsigned SerialPort::WriteBufferImplementation(const Byte* buf, unsigned size, unsigned) {
  if (size == 0) return 0;
  if (buf == nullptr)
    return Error::SetWithContext(Error::IO_PARAM_ERROR, "Error writing: no buffer");
  if (!EnsureOpen("Write")) return 0;
  unsigned count = 0;
  unsigned long err = 0;
  if (Host::Write(*data, buf, size, count, err)) return count;
  PortState& s = Host::State(*data);
  s.Debugger.Print("Error writing %s, ErrNo %lu: reset", s.ComName.c_str(), err);
  ResetComm();
  Error::SetWithContext(Error::IO_WRITE_ERROR, "Error writing. ErrNo %lu", err);
  // Unlike a read, a failed write returns the bytes written before the failure.
  return count;
}

}  // namespace VXB
