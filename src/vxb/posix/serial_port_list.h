// The machine's serial ports, as SerialPort::ListPorts() gives them, over
// device and sysfs trees given by their roots, so that tests can use a made
// up tree. Private to the platform layer.
//
// A candidate is a character device <dev>/ttyS<n>, <dev>/ttyUSB<n> or
// <dev>/ttyACM<n> (n: 1 to 4 digits). A ttyS<n> is kept when
// <sysfs>/class/tty/ttyS<n>/type holds a serial core port type other than 0
// (PORT_UNKNOWN: a legacy slot without a UART); without that attribute, when
// the device opened without waiting gives TIOCGSERIAL a known type, or is
// held exclusively by another program (EBUSY: only a real port is held).
// ttyUSB and ttyACM devices exist only while their hardware is there. A
// port is the console when its terminal name is in
// <sysfs>/class/tty/console/active.
//
// Thread safety: safe from any thread.
#ifndef VXB_POSIX_SERIAL_PORT_LIST_H_
#define VXB_POSIX_SERIAL_PORT_LIST_H_

#include <vector>

#include "vxb/common/io/serial_port.h"
#include "vxb/posix/gadget_tools.h"

namespace VXB::Posix {

// The ports under R, ttyS first, then ttyUSB, then ttyACM, each in number
// order, named by their paths under R.Dev.
std::vector<SerialPort::PresentPort> ListSerialPorts(const GadgetTools::Roots& R);

}  // namespace VXB::Posix

#endif  // VXB_POSIX_SERIAL_PORT_LIST_H_
