// The <Cloud> settings: the broker URL's parser, the start-up checks with
// their messages, the default client identifier, and a link that refuses
// to start on settings that fail them (or in a build without the library).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cloud/cloud_errno.h"
#include "cloud/link.h"
#include "cloud/settings.h"
#include "testing/scratch_dir.h"
#include "vxb/common/runtime/error.h"
#include "vxp/vxp_errno.h"

namespace Zorbel::Cloud {
namespace {

class CloudSettings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    VXB::Error::Init();
    VXP::Error::Init();
    Error::Init();
  }
  static Settings Good() {
    Settings s;
    s.Broker = "mqtts://broker.example.com:8883";
    s.TopicPrefix = "zorbel/shop-0042";
    return s;
  }
  static std::string Context() { return VXB::Error::GetCurrent().Context; }
};

TEST_F(CloudSettings, BrokerUrls) {
  const struct {
    const char* url;
    bool ok;
    bool tls;
    const char* host;
    unsigned port;
  } cases[] = {
      {"mqtt://127.0.0.1:1883", true, false, "127.0.0.1", 1883},
      {"mqtts://broker.example.com:8883", true, true, "broker.example.com", 8883},
      {"MQTTS://Broker.Example.com:18883/", true, true, "Broker.Example.com", 18883},
      {"mqtt://localhost", true, false, "localhost", 1883},
      {"mqtts://broker", true, true, "broker", 8883},
      {"mqtts://[::1]:8883", true, true, "::1", 8883},
      {"mqtt://[2001:db8::5]", true, false, "2001:db8::5", 1883},
      {"mqtt://10.0.0.7:65535", true, false, "10.0.0.7", 65535},
      {"http://broker:1883", false},
      {"mqtt:/broker:1883", false},
      {"mqtt://", false},
      {"mqtt://:1883", false},
      {"mqtt://broker:", false},
      {"mqtt://broker:0", false},
      {"mqtt://broker:65536", false},
      {"mqtt://broker:123456", false},
      {"mqtt://broker:18x3", false},
      {"mqtt://broker:1883/topic", false},
      {"mqtt://broker:1883?x=1", false},
      {"mqtt://user:pass@broker:1883", false},
      {"mqtt://bro ker:1883", false},
      {"mqtt://broker..example:1883", false},
      {"mqtt://256.1.1.1:1883", false},
      {"mqtt://1.2.3:1883", false},
      {"mqtt://[::1:1883", false},
      {"mqtt://[::1]x", false},
      {"mqtt://[zz::1]:1883", false},
      {"", false},
  };
  for (const auto& c : cases) {
    BrokerAddress a;
    ASSERT_EQ(ParseBrokerUrl(c.url, a), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(a.Tls, c.tls) << c.url;
    EXPECT_EQ(a.Host, c.host) << c.url;
    EXPECT_EQ(a.Port, c.port) << c.url;
  }
}

TEST_F(CloudSettings, LoopbackHosts) {
  const struct {
    const char* host;
    bool loopback;
  } cases[] = {{"127.0.0.1", true}, {"127.255.3.4", true},     {"::1", true},
               {"localhost", true}, {"LocalHost", true},       {"128.0.0.1", false},
               {"10.0.0.1", false}, {"localhost.evil", false}, {"::2", false}};
  for (const auto& c : cases) EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
}

TEST_F(CloudSettings, TopicPrefixes) {
  const struct {
    const char* prefix;
    bool ok;
  } cases[] = {{"zorbel/shop-0042", true},
               {"shop", true},
               {"a/b/c", true},
               {"", false},
               {"/shop", false},
               {"shop/", false},
               {"zorbel//shop", false},
               {"shop/+", false},
               {"shop/#", false},
               {"$SYS/shop", false},
               {"sh op", false},
               {"tienda/ca\xA4", false}};
  for (const auto& c : cases) EXPECT_EQ(ValidTopicPrefix(c.prefix), c.ok) << c.prefix;
  EXPECT_FALSE(ValidTopicPrefix(std::string(MAX_TOPIC_PREFIX + 1, 'a')));
  EXPECT_TRUE(ValidTopicPrefix(std::string(MAX_TOPIC_PREFIX, 'a')));
}

TEST_F(CloudSettings, DefaultClientIdNamesTheMachineAndTheService) {
  const struct {
    const char* host;
    const char* service;
    const char* id;
  } cases[] = {
      {"CAJA-01", "Vardex Zorbel", "zorbel-caja-01-vardex-zorbel"},
      {"pos.local", "Zorbel  2", "zorbel-pos-local-zorbel-2"},
      {"", "", "zorbel"},
      {"--", "Zorbel", "zorbel-zorbel"},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultClientId(c.host, c.service), c.id) << c.host;
  const std::string longest = DefaultClientId(std::string(100, 'h'), "s");
  EXPECT_EQ(longest.size(), 64u);
  EXPECT_NE(longest.back(), '-');
  Settings s;
  s.ClientId = "given";
  EXPECT_EQ(EffectiveClientId(s), "given");
  s.ClientId.clear();
  s.ServiceName = "Vardex Zorbel";
  EXPECT_EQ(EffectiveClientId(s).rfind("zorbel-", 0), 0u);
}

// Each check refuses with its own message, as IO_PARAM_ERROR.
TEST_F(CloudSettings, ChecksRefuseWithAClearMessage) {
  const std::filesystem::path dir = Testing::MakeScratchDir("cloud_settings");
  const std::string pem = (dir / "ca.pem").string();
  const std::string empty = (dir / "empty.pem").string();
  std::ofstream(pem) << "-----BEGIN CERTIFICATE-----\n";
  std::ofstream(empty) << "";
  const struct {
    const char* what;
    void (*change)(Settings&, const std::string&, const std::string&);
    const char* message;  // empty: accepted
  } cases[] = {
      {"good", [](Settings&, const std::string&, const std::string&) {}, ""},
      {"malformed",
       [](Settings& s, const std::string&, const std::string&) { s.Broker = "mqtt:/x"; },
       "Broker inv\xA0lido: \"mqtt:/x\""},
      {"plain to another machine",
       [](Settings& s, const std::string&, const std::string&) {
         s.CAFile.clear();
         s.Broker = "mqtt://10.0.0.5:1883";
       },
       "sin cifrar fuera de esta m\xA0quina"},
      {"plain allowed (s\xA1)",
       [](Settings& s, const std::string&, const std::string&) {
         s.CAFile.clear();
         s.Broker = "mqtt://10.0.0.5:1883";
         s.AllowPlainText = "Si";
       },
       ""},
      {"plain allowed (yes)",
       [](Settings& s, const std::string&, const std::string&) {
         s.CAFile.clear();
         s.Broker = "mqtt://broker:1883";
         s.AllowPlainText = "yes";
       },
       ""},
      {"plain refused (no)",
       [](Settings& s, const std::string&, const std::string&) {
         s.CAFile.clear();
         s.Broker = "mqtt://broker:1883";
         s.AllowPlainText = "no";
       },
       "sin cifrar"},
      {"plain to loopback",
       [](Settings& s, const std::string&, const std::string&) {
         s.CAFile.clear();
         s.Broker = "mqtt://127.0.0.1:1883";
       },
       ""},
      {"prefix", [](Settings& s, const std::string&, const std::string&) { s.TopicPrefix = "a/+"; },
       "TopicPrefix inv\xA0lido: \"a/+\""},
      {"client id", [](Settings& s, const std::string&, const std::string&) { s.ClientId = "a b"; },
       "ClientId inv\xA0lido"},
      {"password alone",
       [](Settings& s, const std::string&, const std::string&) { s.Password = "x"; },
       "Password sin Username"},
      {"keepalive", [](Settings& s, const std::string&, const std::string&) { s.KeepAlive = 4; },
       "KeepAlive 4 no es v\xA0lido"},
      {"max age 0",
       [](Settings& s, const std::string&, const std::string&) { s.MaxCommandAge = 0; },
       "MaxCommandAge 0 no es v\xA0lido"},
      {"max age 3601",
       [](Settings& s, const std::string&, const std::string&) { s.MaxCommandAge = 3601; },
       "MaxCommandAge 3601"},
      {"no CA for TLS",
       [](Settings& s, const std::string&, const std::string&) { s.CAFile.clear(); },
       "mqtts:// necesita CAFile"},
      {"CA missing",
       [](Settings& s, const std::string& p, const std::string&) { s.CAFile = p + ".missing"; },
       "No se puede leer CAFile "},
      {"CA empty", [](Settings& s, const std::string&, const std::string& e) { s.CAFile = e; },
       "No se puede leer CAFile "},
      {"key without cert",
       [](Settings& s, const std::string& p, const std::string&) { s.KeyFile = p; },
       "CertFile y KeyFile van juntos"},
      {"cert unreadable",
       [](Settings& s, const std::string& p, const std::string&) {
         s.CertFile = p + ".missing";
         s.KeyFile = p;
       },
       "No se puede leer CertFile "},
      {"TLS files for plain text",
       [](Settings& s, const std::string& p, const std::string&) {
         s.CAFile.clear();
         s.Broker = "mqtt://127.0.0.1:1883";
         s.CAFile = p;
       },
       "son para mqtts://"},
  };
  for (const auto& c : cases) {
    Settings s = Good();
    s.CAFile = pem;
    c.change(s, pem, empty);
    VXB::Error::SetWithContext(VXB::Error::NO_CURRENT_ERROR, nullptr);
    const bool ok = CheckSettings(s);
    EXPECT_EQ(ok, c.message[0] == 0) << c.what << ": " << Context();
    if (ok) continue;
    EXPECT_EQ(VXB::Error::LastErrNo(), VXB::Error::IO_PARAM_ERROR) << c.what;
    EXPECT_NE(Context().find(c.message), std::string::npos) << c.what << ": " << Context();
  }
}

// A link refuses to start on settings that fail the checks, and a build
// without the library refuses any <Cloud> element, saying so.
TEST_F(CloudSettings, LinkRefusesToStartOnBadSettingsOrWithoutTheLibrary) {
  struct Nobody : Dispatcher {
    void Submit(Request&&, Done) override { ADD_FAILURE(); }
  } nobody;
  Link link;
  Settings s = Good();
  if (!Available()) {
    EXPECT_FALSE(link.Start(s, nobody));
    EXPECT_EQ(VXB::Error::LastErrNo(), Error::CLOUD_NOT_BUILT);
    EXPECT_NE(Context().find("construido sin el enlace MQTT"), std::string::npos) << Context();
    return;
  }
  s.CAFile.clear();
  s.Broker = "mqtt://10.1.2.3:1883";
  EXPECT_FALSE(link.Start(s, nobody));
  EXPECT_EQ(VXB::Error::LastErrNo(), VXB::Error::IO_PARAM_ERROR);
  EXPECT_EQ(link.Counters().State, LinkState::STOPPED);
}

}  // namespace
}  // namespace Zorbel::Cloud
