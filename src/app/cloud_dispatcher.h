// The bridge's side of the cloud link: each request the link takes from the
// broker is handed to its controller's unit (app/controller_unit.h) as a
// job, as an HTTP request is, so that it runs through the same command core
// and answer journal, in turn with that controller's HTTP requests, and its
// Correlation Data is the job's Idempotency-Key.
//
// The controller is looked up by name in any letter case, as the HTTP
// pages do. A request the bridge cannot take is answered at once: an
// unknown controller 404 CLOUD_UNKNOWN_CONTROLLER, a full queue 503
// CLOUD_QUEUE_FULL, a controller that is down (or a bridge that stops)
// with the same error document an HTTP request gets. A request whose
// deadline passes before its controller's worker begins it is answered
// with Cloud::ExpiredAnswer: nothing sent, nothing journalled.
//
// Thread safety: Submit is called on the link's thread; the units must
// outlive the link's Stop. The answers are handed back on the workers'
// threads (or on the link's, for a refusal at Submit).
#ifndef APP_CLOUD_DISPATCHER_H_
#define APP_CLOUD_DISPATCHER_H_

#include <memory>
#include <vector>

#include "app/controller_unit.h"
#include "cloud/dispatcher.h"

namespace Zorbel {

class UnitDispatcher final : public Cloud::Dispatcher {
 public:
  // Units: the bridge's controllers, the first one first; not owned.
  explicit UnitDispatcher(const std::vector<std::unique_ptr<ControllerUnit>>& Units)
      : units_(Units) {}

  void Submit(Cloud::Request&& R, Cloud::Done D) override;

 private:
  ControllerUnit* Find(const std::string& Name) const;

  const std::vector<std::unique_ptr<ControllerUnit>>& units_;
};

// The job of R for a controller's unit: its document, content type and
// charset, its Correlation Data as the Idempotency-Key, its deadline, and
// a completion that hands D the answer (the link's answer for an expired
// job or a full queue).
ControllerJob CloudJob(Cloud::Request&& R, Cloud::Done D);

// The command core's answer as the link publishes it.
Cloud::Answer ToCloudAnswer(const VXP::Zorbel::CommandAnswer& A);

}  // namespace Zorbel

#endif  // APP_CLOUD_DISPATCHER_H_
