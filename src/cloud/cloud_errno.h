// Error codes of the cloud link. Their symbols and messages travel to the
// point-of-sale client inside the error documents the link (and the bridge,
// for the requests it refuses) publishes, so numbers, symbols and messages
// must never change.
//
// The module CLOUD owns the block from 20750, after the application's
// PROTOCOL (20000), INTERFACE (20250) and COUPON_PRINTER (20500) blocks
// (vxp/vxp_errno.h); the codes are registered under the same application
// name. Messages are stored in the internal character set.
//
// Thread safety: Init() writes the process-wide error registry and must run
// at start-up, before other threads exist.
#ifndef CLOUD_CLOUD_ERRNO_H_
#define CLOUD_CLOUD_ERRNO_H_

#include "vxb/common/runtime/error_numbers.h"

namespace Zorbel::Cloud::Error {

using VXB::Error::ErrNo;
using VXB::Error::Modules;

inline constexpr Modules CLOUD = 203;

// The program was built without libmosquitto; a <Cloud> element is refused.
inline constexpr ErrNo CLOUD_NOT_BUILT = 20750;
// A request message that breaks the link's rules (topic, properties, size).
inline constexpr ErrNo CLOUD_INVALID_MESSAGE = 20751;
// A request that waited longer than its deadline: refused, nothing sent.
inline constexpr ErrNo CLOUD_COMMAND_EXPIRED = 20752;
// A request for a controller the bridge does not have.
inline constexpr ErrNo CLOUD_UNKNOWN_CONTROLLER = 20753;
// The controller's queue has no room for another request.
inline constexpr ErrNo CLOUD_QUEUE_FULL = 20754;
// The MQTT library failed to set up the connection (memory, TLS files).
inline constexpr ErrNo CLOUD_LIBRARY_ERROR = 20755;

// Registers every code above with the base library's error registry, under
// VXP::Error::APPLICATION_NAME. Call after VXB::Error::Init(); calling it
// again changes nothing.
void Init();

}  // namespace Zorbel::Cloud::Error

#endif  // CLOUD_CLOUD_ERRNO_H_
