// Wakes the HTTP server's thread from another thread while it waits on its
// sockets: a connected pair of loopback sockets, the reading end among the
// sockets the thread waits on. Wake() puts a byte on the line (at most one
// until the thread drains it), Drain() takes what came.
//
// Thread safety: Wake() from any thread; Open(), ReadEnd() and Drain() on
// the server thread (or before it runs).
#ifndef VXB_COMMON_HTTP_WAKER_H_
#define VXB_COMMON_HTTP_WAKER_H_

#include <atomic>
#include <mutex>

#include "vxb/common/io/network.h"

namespace VXB::HTTP {

class Waker {
 public:
  // Connects the pair on a loopback port of the system's choice; false with
  // the reason recorded. The accepted end is checked by a random token, so
  // that no other local program can take the place of the writing end.
  bool Open();
  StreamSocket& ReadEnd() { return reader_; }
  bool IsOpen() const { return reader_.IsOpen(); }
  void Wake();
  void Drain();

 private:
  StreamSocket reader_;
  StreamSocket writer_;
  std::mutex write_mutex_;
  std::atomic<bool> pending_{false};
};

}  // namespace VXB::HTTP

#endif  // VXB_COMMON_HTTP_WAKER_H_
