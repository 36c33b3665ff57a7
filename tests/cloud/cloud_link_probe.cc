// A bridge that is nothing but a cloud link, for the tests that need the
// link in a process of its own (the Last Will after the process is killed):
//
//   cloud_link_probe BROKER_URL TOPIC_PREFIX USERNAME PASSWORD CLIENT_ID [CA_FILE]
//
// Starts the link with a dispatcher that answers a canned document, prints
// "connected" once the broker accepted it, and runs until it is killed.
#include <cstdio>

#include "cloud/cloud_errno.h"
#include "cloud/fake_dispatcher.h"
#include "cloud/link.h"
#include "vxb/common/runtime/error.h"
#include "vxb/common/runtime/system.h"
#include "vxp/vxp_errno.h"

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr,
                 "usage: %s BROKER_URL TOPIC_PREFIX USERNAME PASSWORD CLIENT_ID [CA_FILE]\n",
                 argv[0]);
    return 2;
  }
  VXB::Error::Init();
  VXP::Error::Init();
  Zorbel::Cloud::Error::Init();
  Zorbel::Cloud::Settings s;
  s.Broker = argv[1];
  s.TopicPrefix = argv[2];
  s.Username = argv[3];
  s.Password = argv[4];
  s.ClientId = argv[5];
  if (argc == 7) s.CAFile = argv[6];
  s.ReconnectMinMs = 100;
  Testing::FakeDispatcher dispatcher;
  Zorbel::Cloud::Link link;
  if (!link.Start(s, dispatcher)) {
    const VXB::Error::ErrInfo& e = VXB::Error::GetCurrent();
    std::fprintf(stderr, "%s: %s\n", e.Description, e.Context);
    return 1;
  }
  bool told = false;
  for (;;) {
    if (!told && link.Counters().State == Zorbel::Cloud::LinkState::CONNECTED) {
      std::printf("connected\n");
      std::fflush(stdout);
      told = true;
    }
    VXB::System::Sleep(20);
  }
}
