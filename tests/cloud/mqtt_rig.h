// The cloud link's test rig (Linux): Debian's mosquitto broker on free
// loopback ports with a configuration of the test's own, and the cloud
// point of sale, Paho's Python client (tests/cloud/pos_client.py), run as
// child processes.
//
// The broker has a TLS listener (a CA and a server certificate for
// 127.0.0.1 made with openssl for the test run, and a second CA that
// vouches for nothing it serves) and a plain one, a password file made with
// mosquitto_passwd (user USER, password PASSWORD), no anonymous clients and
// no persistence. Its files lie in a directory the broker's own user
// ("mosquitto", when started as root) can read.
//
// Thread safety: one test thread uses a rig's objects.
#ifndef ZORBEL_TESTS_CLOUD_MQTT_RIG_H_
#define ZORBEL_TESTS_CLOUD_MQTT_RIG_H_

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Testing::Mqtt {

inline constexpr const char* USER = "shop";
inline constexpr const char* PASSWORD = "s3cret";
inline constexpr const char* BROKER = "/usr/sbin/mosquitto";
inline constexpr const char* PASSWD = "/usr/bin/mosquitto_passwd";
inline constexpr const char* PYTHON = "/usr/bin/python3";

// Why the rig cannot run here (a missing broker or Paho), or "" when it can.
std::string MissingParts();

// A port on the loopback interface nobody listens on just now.
unsigned FreePort();

// A child process in its own process group; killed with the object.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Kill(); }
  // Runs Args (Args[0] a path) in Output's directory, with stdout and
  // stderr into Output.
  bool Start(const std::vector<std::string>& Args, const std::filesystem::path& Output);
  // SIGKILL to the group, and the exit collected.
  void Kill();
  // SIGTERM and the exit collected (SIGKILL after Guard).
  void Terminate(std::chrono::milliseconds Guard = std::chrono::seconds(5));
  bool Running() const;
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

// The certificates and password file of a test run, made once.
struct Credentials {
  std::filesystem::path Dir;
  std::filesystem::path CaFile, ServerCert, ServerKey, OtherCaFile, PasswordFile;
  // False (with a message on stderr) when openssl or mosquitto_passwd failed.
  bool Make();
};

// Its directory is removed with it unless Keep() was called.
class Broker {
 public:
  explicit Broker(const Credentials& C);
  ~Broker();
  void Keep() { keep_ = true; }
  // Starts the broker and waits until both listeners accept connections.
  bool Start();
  void Stop();
  bool Restart() {
    Stop();
    return Start();
  }
  unsigned TlsPort() const { return tls_port_; }
  unsigned PlainPort() const { return plain_port_; }
  std::string Log() const;
  const std::filesystem::path& Dir() const { return dir_; }

 private:
  const Credentials& credentials_;
  std::filesystem::path dir_;
  unsigned tls_port_ = 0;
  unsigned plain_port_ = 0;
  bool keep_ = false;
  Child process_;
};

// Runs pos_client.py with Args (after the mode) against Port on the plain
// listener with the test's user, and returns its output lines as JSON.
std::vector<nlohmann::json> RunClient(unsigned Port, const std::vector<std::string>& Args);

// The same in the background: started now, its lines read by Finish().
class BackgroundClient {
 public:
  BackgroundClient(unsigned Port, const std::vector<std::string>& Args);
  ~BackgroundClient();
  std::vector<nlohmann::json> Finish();

 private:
  std::FILE* pipe_ = nullptr;
};

// The line with Key among Lines, or null.
nlohmann::json Find(const std::vector<nlohmann::json>& Lines, const char* Key);

}  // namespace Testing::Mqtt

#endif  // ZORBEL_TESTS_CLOUD_MQTT_RIG_H_
