// A bridge stand-in for the cloud link's tests: it records every request
// the link submits and answers a canned document at once, or holds the
// requests until the test releases them, as a controller's worker would,
// refusing those whose deadline has passed.
//
// Thread safety: Submit runs on the link's thread, the rest on the test's;
// one lock guards the records.
#ifndef ZORBEL_TESTS_CLOUD_FAKE_DISPATCHER_H_
#define ZORBEL_TESTS_CLOUD_FAKE_DISPATCHER_H_

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cloud/dispatcher.h"
#include "vxb/common/runtime/system.h"

namespace Testing {

class FakeDispatcher : public Zorbel::Cloud::Dispatcher {
 public:
  using Request = Zorbel::Cloud::Request;
  using Answer = Zorbel::Cloud::Answer;

  // The answer given to every request (its content type is the request's).
  void SetAnswer(unsigned Status, std::string Document, bool Replayed) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = Status;
    document_ = std::move(Document);
    replayed_ = Replayed;
  }
  // Holds requests instead of answering them, until Release().
  void Hold(bool On) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = On;
  }

  void Submit(Request&& R, Zorbel::Cloud::Done D) override {
    std::unique_lock<std::mutex> lock(mutex_);
    requests_.push_back(R);
    changed_.notify_all();
    if (hold_) {
      held_.emplace_back(std::move(R), std::move(D));
      return;
    }
    Answer a = Canned(R);
    lock.unlock();
    D(std::move(a));
  }

  // Answers the held requests as a worker taking them now: a request past
  // its deadline gets ExpiredAnswer. Returns how many were expired.
  unsigned Release() {
    std::vector<std::pair<Request, Zorbel::Cloud::Done>> held;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      held.swap(held_);
    }
    unsigned expired = 0;
    for (auto& [r, d] : held) {
      const std::uint64_t now = VXB::System::MonotonicMilliseconds();
      if (Zorbel::Cloud::Expired(r, now)) {
        ++expired;
        d(Zorbel::Cloud::ExpiredAnswer(r, now));
      } else {
        std::unique_lock<std::mutex> lock(mutex_);
        Answer a = Canned(r);
        lock.unlock();
        d(std::move(a));
      }
    }
    return expired;
  }

  std::vector<Request> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::size_t Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
  }
  // Waits up to Limit for at least N requests; false when they did not come.
  bool WaitFor(std::size_t N, std::chrono::milliseconds Limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, Limit, [&] { return requests_.size() >= N; });
  }

 private:
  Answer Canned(const Request& R) const {
    Answer a;
    a.Status = status_;
    a.ContentType = R.ContentType;
    a.Charset = VXB::ASCII::UTF8;
    a.Document = document_;
    a.Replayed = replayed_;
    return a;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  unsigned status_ = 200;
  std::string document_ = R"({"ConsultarEstado":{"Secuencia":"1"}})";
  bool replayed_ = false;
  bool hold_ = false;
  std::vector<Request> requests_;
  std::vector<std::pair<Request, Zorbel::Cloud::Done>> held_;
};

}  // namespace Testing

#endif  // ZORBEL_TESTS_CLOUD_FAKE_DISPATCHER_H_
