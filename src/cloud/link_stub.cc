// The link of a program built without libmosquitto: a <Cloud> element is
// refused at start with a message that says why, and nothing else changes.
#include "cloud/cloud_errno.h"
#include "cloud/link.h"
#include "vxb/common/runtime/error.h"

namespace Zorbel::Cloud {

struct Link::Core {};

bool Available() { return false; }

Link::Link() = default;

Link::~Link() = default;

bool Link::Start(const Settings&, Dispatcher&) {
  return VXB::Error::SetWithContext(
      Error::CLOUD_NOT_BUILT,
      "Zorbel fue construido sin el enlace MQTT (libmosquitto): quite <Cloud> de proxyconfig.xml");
}

void Link::Stop() {}

void Link::PublishControllerStatus(std::string_view, std::string_view) {}

LinkCounters Link::Counters() const { return LinkCounters{}; }

}  // namespace Zorbel::Cloud
