// What both builds of the link share (with and without the MQTT library).
#include "cloud/link.h"

namespace Zorbel::Cloud {

const char* ToString(LinkState State) {
  switch (State) {
    case LinkState::STOPPED:
      return "stopped";
    case LinkState::CONNECTING:
      return "connecting";
    case LinkState::CONNECTED:
      return "connected";
    case LinkState::WAITING:
      return "waiting";
  }
  return "stopped";
}

}  // namespace Zorbel::Cloud
