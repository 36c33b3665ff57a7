#include "cloud/mqtt_rig.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/scratch_dir.h"

namespace Testing::Mqtt {
namespace {

using Clock = std::chrono::steady_clock;

bool Accepts(unsigned Port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(Port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

// A shell word for Text.
std::string Quote(const std::string& Text) {
  std::string q = "'";
  for (const char c : Text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool Shell(const std::string& Command) {
  const int rc = std::system(Command.c_str());
  if (rc != 0) std::fprintf(stderr, "failed (%d): %s\n", rc, Command.c_str());
  return rc == 0;
}

std::string ClientCommand(unsigned Port, const std::vector<std::string>& Args) {
  std::string command = std::string(PYTHON) + " " + Quote(ZORBEL_CLOUD_CLIENT) + " " +
                        Quote(Args.at(0)) + " --port " + std::to_string(Port) + " --user " + USER +
                        " --password " + PASSWORD;
  for (std::size_t i = 1; i < Args.size(); ++i) command += " " + Quote(Args[i]);
  return command;
}

std::vector<nlohmann::json> ReadLines(std::FILE* Pipe) {
  std::vector<nlohmann::json> lines;
  std::string line;
  int c = 0;
  while ((c = std::fgetc(Pipe)) != EOF) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    lines.push_back(nlohmann::json::parse(line, nullptr, false));
    line.clear();
  }
  return lines;
}

}  // namespace

std::string MissingParts() {
  std::string missing;
  if (::access(BROKER, X_OK) != 0 || ::access(PASSWD, X_OK) != 0)
    missing += " mosquitto (Debian package mosquitto)";
  if (std::system((std::string(PYTHON) + " -c 'import paho.mqtt.client' 2>/dev/null").c_str()) != 0)
    missing += " Paho (Debian package python3-paho-mqtt)";
  return missing;
}

unsigned FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  unsigned port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) ::close(fd);
  return port;
}

bool Child::Start(const std::vector<std::string>& Args, const std::filesystem::path& Output) {
  std::vector<char*> argv;
  for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string out = Output.string();
  const std::string dir = Output.parent_path().string();
  pid_ = ::fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    ::setpgid(0, 0);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (o < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(o, 1);
    ::dup2(o, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(pid_, pid_);
  return true;
}

void Child::Kill() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

void Child::Terminate(std::chrono::milliseconds Guard) {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const Clock::time_point end = Clock::now() + Guard;
  while (Clock::now() < end) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = 0;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Kill();
}

bool Child::Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

bool Credentials::Make() {
  Dir = Testing::MakeScratchDir("mqtt_credentials");
  CaFile = Dir / "ca.crt";
  ServerCert = Dir / "server.crt";
  ServerKey = Dir / "server.key";
  OtherCaFile = Dir / "other-ca.crt";
  PasswordFile = Dir / "passwords";
  std::ofstream(Dir / "san.cnf") << "subjectAltName=IP:127.0.0.1\n";
  const std::string d = Quote(Dir.string()) + "/";
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string quiet = " >/dev/null 2>&1";
  return Shell("openssl req -x509" + ec + " -keyout " + d + "ca.key -out " + d +
               "ca.crt -days 2 -subj /CN=ZorbelTestCA" + quiet) &&
         Shell("openssl req -x509" + ec + " -keyout " + d + "other-ca.key -out " + d +
               "other-ca.crt -days 2 -subj /CN=ZorbelOtherCA" + quiet) &&
         Shell("openssl req" + ec + " -keyout " + d + "server.key -out " + d +
               "server.csr -subj /CN=127.0.0.1" + quiet) &&
         Shell("openssl x509 -req -in " + d + "server.csr -CA " + d + "ca.crt -CAkey " + d +
               "ca.key -CAcreateserial -out " + d + "server.crt -days 2 -extfile " + d + "san.cnf" +
               quiet) &&
         Shell(std::string(PASSWD) + " -b -c " + Quote(PasswordFile.string()) + " " + USER + " " +
               PASSWORD + quiet) &&
         Shell("chmod 0644 " + d + "*");
}

Broker::Broker(const Credentials& C) : credentials_(C) {
  dir_ = Testing::MakeScratchDir("mqtt_broker");
  tls_port_ = FreePort();
  plain_port_ = FreePort();
  std::ofstream(dir_ / "mosquitto.conf")
      << "per_listener_settings false\nallow_anonymous false\npassword_file "
      << C.PasswordFile.string() << "\npersistence false\nlog_dest stdout\nlog_type all\n"
      << "listener " << tls_port_ << " 127.0.0.1\ncafile " << C.CaFile.string() << "\ncertfile "
      << C.ServerCert.string() << "\nkeyfile " << C.ServerKey.string() << "\nlistener "
      << plain_port_ << " 127.0.0.1\n";
}

Broker::~Broker() {
  Stop();
  if (!keep_) std::filesystem::remove_all(dir_);
}

bool Broker::Start() {
  if (!process_.Start({BROKER, "-c", (dir_ / "mosquitto.conf").string()}, dir_ / "broker.log"))
    return false;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < end) {
    if (Accepts(tls_port_) && Accepts(plain_port_)) return true;
    if (!process_.Running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::fprintf(stderr, "the broker did not start:\n%s\n", Log().c_str());
  return false;
}

void Broker::Stop() { process_.Terminate(); }

std::string Broker::Log() const {
  std::ifstream in(dir_ / "broker.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<nlohmann::json> RunClient(unsigned Port, const std::vector<std::string>& Args) {
  std::FILE* pipe = ::popen(ClientCommand(Port, Args).c_str(), "r");
  if (pipe == nullptr) return {};
  std::vector<nlohmann::json> lines = ReadLines(pipe);
  ::pclose(pipe);
  return lines;
}

BackgroundClient::BackgroundClient(unsigned Port, const std::vector<std::string>& Args)
    : pipe_(::popen(ClientCommand(Port, Args).c_str(), "r")) {}

BackgroundClient::~BackgroundClient() { Finish(); }

std::vector<nlohmann::json> BackgroundClient::Finish() {
  if (pipe_ == nullptr) return {};
  std::vector<nlohmann::json> lines = ReadLines(pipe_);
  ::pclose(pipe_);
  pipe_ = nullptr;
  return lines;
}

nlohmann::json Find(const std::vector<nlohmann::json>& Lines, const char* Key) {
  for (const nlohmann::json& line : Lines) {
    if (line.is_object() && line.contains(Key)) return line[Key];
  }
  return nullptr;
}

}  // namespace Testing::Mqtt
