/*
 * Lets another thread end the server thread's wait on its sockets by writing a byte to a loopback
 * socket pair whose reading end is among the sockets waited on. Open() links the two ends and
 * checks the accepted end by a random 16-byte token. Wake() and Drain() share the pending_ flag,
 * so at most one wake byte is written between two drains.
 */
#include "vxb/common/http/http_waker.h"

#include <array>
#include <cstring>
#include <random>

#include "vxb/common/runtime/error.h"

namespace VXB::HTTP {

namespace {

constexpr unsigned CONNECT_MS = 2000;
constexpr std::size_t TOKEN_SIZE = 16;

}  // namespace

bool Waker::Open() {
  StreamSocket listener;
  // Port 0 lets the system pick a free loopback port.
  if (!listener.Open(0, Network::LOOPBACK) || !listener.Listen()) return false;
  if (!writer_.Connect(Network::LOOPBACK, listener.GetLocalPort(), CONNECT_MS)) return false;
  std::array<Byte, TOKEN_SIZE> token{};
  std::random_device random;
  for (Byte& b : token) b = static_cast<Byte>(random());
  if (writer_.WriteBuffer(token.data(), TOKEN_SIZE, CONNECT_MS) != TOKEN_SIZE) return false;
  Network::INADDR address = 0;
  Network::PORT port = 0;
  // Connections that are not ours (another local program that found the
  // port) are turned away until ours comes.
  for (unsigned tries = 0; tries < 8; ++tries) {
    if (!listener.Accept(address, port, CONNECT_MS, reader_)) return false;
    std::array<Byte, TOKEN_SIZE> heard{};
    unsigned got = 0;
    while (got < TOKEN_SIZE) {
      const unsigned n = reader_.ReadBuffer(heard.data() + got, TOKEN_SIZE - got, CONNECT_MS);
      if (n == 0) break;
      got += n;
    }
    if (got == TOKEN_SIZE && heard == token) return true;
    reader_.Close();
  }
  return Error::SetWithContext(Error::SOCK_ERROR_CONNECT, "Waker: loopback pair not connected");
}

void Waker::Wake() {
  // Only the first Wake() after a Drain() writes; the others return at once, so the line cannot
  // fill however often threads wake.
  if (pending_.exchange(true)) return;
  const std::lock_guard<std::mutex> lock(write_mutex_);
  Error::Push();
  const Byte b = 1;
  writer_.WriteBuffer(&b, 1, CONNECT_MS);
  Error::Pop();
}

void Waker::Drain() {
  // Cleared first: a Wake() from now on writes again and is seen.
  pending_.store(false);
  Error::Push();
  Byte sink[64];
  // Timeout 0 and the stop at the first short read empty what is waiting without blocking; a burst
  // over 64 bytes takes several full reads.
  while (reader_.ReadBuffer(sink, sizeof sink, 0) == sizeof sink) {
  }
  Error::Pop();
}

}  // namespace VXB::HTTP
