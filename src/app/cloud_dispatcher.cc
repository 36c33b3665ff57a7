/*
 * Routes each cloud request to the controller unit whose name matches it in any letter case, and
 * answers at once when there is no such unit (404) or the request has already expired. An accepted
 * request becomes a ControllerJob whose completion turns the worker's outcome into the link's
 * answer: the expired answer, a 503 for a full queue, or the command core's answer otherwise.
 */
#include "app/cloud_dispatcher.h"

#include <utility>

#include "cloud/cloud_errno.h"
#include "vxb/common/base/ascii.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/system.h"

namespace Zorbel {

namespace {

// What an expired or refused job's answer needs of its request, kept
// without the document.
Cloud::Request Header(const Cloud::Request& R) {
  // Copies every field the expired and queue-full answers read, leaving the document out because
  // it is moved into the job.
  Cloud::Request h;
  h.Controller = R.Controller;
  h.ContentType = R.ContentType;
  h.ArrivedMs = R.ArrivedMs;
  h.DeadlineMs = R.DeadlineMs;
  return h;
}

Cloud::Answer Refusal(VXB::MIME::Types Type, unsigned Status, VXB::Error::ErrNo Error,
                      const char* Format, const char* Text) {
  // The error is built in a pushed record so that the caller's current error comes back after Pop;
  // e is copied out before then.
  VXB::Error::Push();
  VXB::Error::SetWithContext(Error, Format, Text);
  const VXB::Error::ErrInfo e = VXB::Error::GetCurrent();
  VXB::Error::Pop();
  return Cloud::ErrorAnswer(Type, Status, e);
}

}  // namespace

Cloud::Answer ToCloudAnswer(const VXP::Zorbel::CommandAnswer& A) {
  Cloud::Answer a;
  a.Status = A.Status;
  a.ContentType = A.ContentType;
  a.Charset = A.Charset;
  a.Document = A.Document;
  a.Replayed = A.Replayed;
  return a;
}

ControllerJob CloudJob(Cloud::Request&& R, Cloud::Done D) {
  ControllerJob job;
  job.Page = "mqtt";
  job.ContentType = R.ContentType;
  job.Charset = std::move(R.Charset);
  job.Document = std::move(R.Document);
  job.Client = std::move(R.Client);
  job.HasKey = true;
  job.Key = std::move(R.IdempotencyKey);
  job.DeadlineMs = R.DeadlineMs;
  // Taken after the moves above, which is fine only because the fields it reads are copied there,
  // never moved.
  const Cloud::Request header = Header(R);
  job.Done = [header, D](const VXP::Zorbel::CommandAnswer& A, JobEnd End) {
    if (End == JobEnd::EXPIRED) {
      D(Cloud::ExpiredAnswer(header, VXB::System::MonotonicMilliseconds()));
    } else if (End == JobEnd::QUEUE_FULL) {
      D(Refusal(header.ContentType, 503, Cloud::Error::CLOUD_QUEUE_FULL, "Controlador %s",
                header.Controller.c_str()));
    } else {
      D(ToCloudAnswer(A));
    }
  };
  return job;
}

ControllerUnit* UnitDispatcher::Find(const std::string& Name) const {
  for (const auto& u : units_)
    if (VXB::ASCII::EqualsIgnoringCase(u->Name(), Name)) return u.get();
  return nullptr;
}

void UnitDispatcher::Submit(Cloud::Request&& R, Cloud::Done D) {
  ControllerUnit* unit = Find(R.Controller);
  if (unit == nullptr) {
    D(Refusal(R.ContentType, 404, Cloud::Error::CLOUD_UNKNOWN_CONTROLLER,
              "Controlador desconocido: %s", R.Controller.c_str()));
    return;
  }
  // Checked before queuing, so a request that is already stale never takes a place in the unit's
  // queue.
  const std::uint64_t now = VXB::System::MonotonicMilliseconds();
  if (Cloud::Expired(R, now)) {
    D(Cloud::ExpiredAnswer(R, now));
    return;
  }
  unit->Submit(CloudJob(std::move(R), std::move(D)));
}

}  // namespace Zorbel
