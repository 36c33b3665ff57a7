// The cloud link on the status pages: /status.json's "cloud" object and
// the zorbel_cloud_* families of /metrics for a bridge with and without a
// <Cloud> section, and a controller's own status document (what the link
// publishes retained) against its part of /status.json.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "app/bridge_status.h"

namespace Zorbel {
namespace {

// A configured link in the CONNECTED state with each counter set to a chosen value (only
// Reconnects and Refused share one, 2), so that a field wired to the wrong counter in the output
// usually shows up as a wrong number in the tests below.
CloudView Connected() {
  CloudView v;
  v.Configured = true;
  v.Broker = "mqtts://broker.example.com:8883";
  v.TopicPrefix = "zorbel/shop-1";
  v.Counters.State = Cloud::LinkState::CONNECTED;
  v.Counters.ClientId = "zorbel-caja";
  v.Counters.Connections = 3;
  v.Counters.Reconnects = 2;
  v.Counters.Failures = 4;
  v.Counters.MessagesIn = 11;
  v.Counters.MessagesOut = 17;
  v.Counters.Submitted = 9;
  v.Counters.Refused = 2;
  v.Counters.Expired = 1;
  v.Counters.AnswersLost = 5;
  return v;
}

TEST(CloudStatus, StatusJsonHasTheCloudObject) {
  const BridgeStatus status(BridgeSettings{"1.0", 8080});
  const std::vector<ControllerView> views(1);
  const nlohmann::json none =
      nlohmann::json::parse(status.StatusJson(views, VXB::HTTP::RefusalCounts{}));
  // Called without a CloudView, StatusJson still emits a "cloud" object, but it holds the single
  // key configured:false and nothing else.
  EXPECT_EQ(none.at("cloud"), nlohmann::json::parse(R"({"configured":false})"));
  const nlohmann::json on =
      nlohmann::json::parse(status.StatusJson(views, VXB::HTTP::RefusalCounts{}, Connected()));
  const nlohmann::json& c = on.at("cloud");
  // The state enum comes out as lower-case text, and "connected" is a boolean taken from that
  // state; last_error is empty because Connected() leaves the link's error unset.
  const struct {
    const char* key;
    nlohmann::json value;
  } fields[] = {
      {"configured", true},
      {"broker", "mqtts://broker.example.com:8883"},
      {"topic_prefix", "zorbel/shop-1"},
      {"client_id", "zorbel-caja"},
      {"state", "connected"},
      {"connected", true},
      {"last_error", ""},
      {"connections", 3},
      {"reconnects", 2},
      {"failures", 4},
      {"messages_in", 11},
      {"messages_out", 17},
      {"submitted", 9},
      {"refused", 2},
      {"expired", 1},
      {"answers_lost", 5},
  };
  for (const auto& f : fields) EXPECT_EQ(c.at(f.key), f.value) << f.key;
  // Each expected key is found with its value, and the sizes are equal, so the object holds
  // exactly these sixteen keys and nothing more.
  EXPECT_EQ(c.size(), std::size(fields));
}

// Metrics with no CloudView must carry no zorbel_cloud_ text at all, not even as zeroed families.
TEST(CloudStatus, MetricsHaveTheCloudFamiliesOnlyWithALink) {
  const BridgeStatus status(BridgeSettings{"1.0", 8080});
  const std::vector<ControllerView> views(1);
  const std::string none = status.Metrics(views, VXB::HTTP::RefusalCounts{});
  EXPECT_EQ(none.find("zorbel_cloud_"), std::string::npos);
  CloudView waiting = Connected();
  // The state is switched to WAITING while Configured stays true, so the gauge's expected 0 shows
  // that it follows the link state, not the presence of a link.
  waiting.Counters.State = Cloud::LinkState::WAITING;
  const std::string on = status.Metrics(views, VXB::HTTP::RefusalCounts{}, waiting);
  // Each entry is searched as one substring, so a TYPE line must come directly before its sample
  // line, and every value must end its line.
  for (const char* line :
       {"# TYPE zorbel_cloud_connected gauge\nzorbel_cloud_connected 0\n",
        "# TYPE zorbel_cloud_connections_total counter\nzorbel_cloud_connections_total 3\n",
        "zorbel_cloud_reconnects_total 2\n", "zorbel_cloud_connection_failures_total 4\n",
        "zorbel_cloud_messages_received_total 11\n", "zorbel_cloud_messages_sent_total 17\n",
        "zorbel_cloud_requests_submitted_total 9\n", "zorbel_cloud_requests_refused_total 2\n",
        "zorbel_cloud_requests_expired_total 1\n", "zorbel_cloud_answers_lost_total 5\n"})
    EXPECT_NE(on.find(line), std::string::npos) << line << on;
}

// The document the link publishes for a controller is that controller's
// entry of /status.json.
TEST(CloudStatus, AControllersStatusIsItsPartOfStatusJson) {
  // The entry under test is put second behind a default view, so the match below also checks that
  // the page keeps the views in the order they were passed.
  ControllerView v;
  v.Name = "caja2";
  v.Port = "/dev/ttyUSB1";
  v.BaudRate = 9600;
  v.Live.Up = true;
  v.Commands = 7;
  v.Queued = 2;
  const BridgeStatus status(BridgeSettings{"1.0", 8080});
  const nlohmann::json page =
      nlohmann::json::parse(status.StatusJson({ControllerView{}, v}, VXB::HTTP::RefusalCounts{}));
  // ControllerStatusJson must equal the page's entry for the same view key for key, so both keep
  // the same shape.
  const nlohmann::json own = nlohmann::json::parse(ControllerStatusJson(v));
  EXPECT_EQ(own, page.at("controllers").at(1));
  EXPECT_EQ(own.at("name"), "caja2");
  EXPECT_EQ(own.at("counts").at("commands"), 7);
  EXPECT_EQ(own.at("queued"), 2);
}

}  // namespace
}  // namespace Zorbel
