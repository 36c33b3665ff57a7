// Several controllers on one bridge, each on its own emulated line paced at
// 9600 bits per second (10 bits a byte each way), with status queries
// (ConsultarEstado POSTs, a fresh HTTP/1.0 connection each) from loopback
// clients:
//
//  - BM_PacedOneController: one controller, queries one after another: the
//    median round trip against the time its bytes take on the line
//    (command, ACK, answer, ACK), and commands per second.
//  - BM_PacedBesideLongReport: two controllers; the first prints a long
//    report (DC2 every 300 ms for 5 s) while the second takes a stream of
//    queries, with a GET /status.json after each: the queries' median round
//    trip against their line time (the goal: within 5 % + 1 ms), and the
//    status page's median and worst time during the report (the goal:
//    within 5 ms).
//  - BM_PacedFourControllers: four controllers, each with a client sending
//    queries one after another for 3 s, against the same client alone on
//    one of them just before: total commands per second against four times
//    one controller's (the goal: within 10 %).
//
// Run by hand, a few times on a shared machine (quote medians):
//   build/bench/multi_controller_bench --benchmark_counters_tabular=true
//
// Figures (2 shared cores, RelWithDebInfo, medians of 3 runs; a query is
// 51 bytes on the line, 53.1 ms, the last of them the final ACK, which the
// bridge writes before it answers, so a round trip is below its line time):
//   one controller: round trip 52.9 ms, 3.9 ms inside the goal of line time
//     + 5 % + 1 ms; 18.5 commands/s.
//   beside a long report: round trip 52.9 ms (3.8 ms inside the goal) over
//     92 queries during the 5 s report; /status.json median 0.26 ms, worst
//     3.8 ms (the worst of one run in three was 5.6 ms: a wait for a
//     processor on the shared machine; the others 3.8 and 0.45 ms).
//   four controllers: 74.7 commands/s against 4 x 18.7 alone: ratio 1.00.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/config_params.h"
#include "app/front_end.h"
#include "http_example/raw_client.h"
#include "vxb/common/io/serial_port.h"
#include "vxb/common/runtime/debug.h"
#include "vxb/common/runtime/error.h"
#include "vxp/vxp_errno.h"
#include "zorbel_emulator/emulator.h"

namespace {

using Clock = std::chrono::steady_clock;
using Zorbel::HttpExample::Exchange;
using Zorbel::HttpExample::Response;

constexpr unsigned kBaud = 9600;
constexpr double kMsPerByte = 10.0 * 1000.0 / kBaud;
constexpr unsigned kTimeoutMs = 20000;
constexpr unsigned kReportMs = 5000;

std::string Post(const std::string& Page, const std::string& Body) {
  return "POST /" + Page + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         "Content-Length: " + std::to_string(Body.size()) + "\r\n\r\n" + Body;
}
const std::string kStatusBody = R"({"ConsultarEstado":{"CodigoComprobante":"83"}})";
const std::string kStatusPage = "GET /status.json HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";

// One emulated controller on its own pseudo-terminal, paced at kBaud.
class Line {
 public:
  explicit Line(unsigned SlowMs = 0) {
    if (!pty_.Open()) VXB::Error::Abort("Can't create the pseudo-terminal");
    ZorbelEmulator::Options o;
    o.Baud = kBaud;
    o.SlowMs = SlowMs;
    emu_ = std::make_unique<ZorbelEmulator::Emulator>(pty_, o);
    thread_ = std::thread([this] { emu_->Serve(); });
  }
  ~Line() {
    emu_->Stop();
    thread_.join();
  }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  const char* Path() const { return pty_.SlavePath(); }
  ZorbelEmulator::Emulator& Emulator() { return *emu_; }
  unsigned Bytes() const {
    return emu_->GetStats().BytesReceived.load() + emu_->GetStats().BytesSent.load();
  }

 private:
  VXB::PseudoTerminal pty_;
  std::unique_ptr<ZorbelEmulator::Emulator> emu_;
  std::thread thread_;
};

// The bridge over Lines: the first is "principal", the others c1, c2, ...
class Bridge {
 public:
  explicit Bridge(const std::vector<Line*>& Lines) {
    Zorbel::ConfigParams config;
    config.HTTPPort = 0;
    config.SerialPortName = Lines[0]->Path();
    for (std::size_t i = 1; i < Lines.size(); ++i)
      config.Controllers.push_back({"c" + std::to_string(i), Lines[i]->Path(), 9600.0});
    front_ = Zorbel::MakeHTTPFrontEnd(config, "zorbel");
    if (!front_->Start(nullptr, nullptr))
      VXB::Error::Abort("Can't start the front end: %s", VXB::Error::GetCurrent().Context);
    port_ = static_cast<VXB::Network::PORT>(front_->Port());
  }
  ~Bridge() {
    front_->Stop();
    front_->WaitStopped();
  }
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The page of controller i (0: the first).
  static std::string Page(std::size_t i) {
    return i == 0 ? "fiscal.json" : "c" + std::to_string(i) + "/fiscal.json";
  }
  // One request's wall time in milliseconds; negative unless a complete 200
  // (for a status query: with the status in it).
  double Timed(const std::string& Request, bool Command) const {
    const Clock::time_point t0 = Clock::now();
    const Response r = Exchange(port_, Request, false, kTimeoutMs);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!r.complete || r.status != 200) return -1;
    if (Command && r.body.find("\"Estado\"") == std::string::npos) return -1;
    return ms;
  }

 private:
  std::unique_ptr<Zorbel::FrontEnd> front_;
  VXB::Network::PORT port_ = 0;
};

void Init() {
  static const bool done = [] {
    VXB::Error::Init();
    VXP::Error::Init();
    VXB::Debug::Control::DisableAllModules();
    return true;
  }();
  (void)done;
}

double Quantile(std::vector<double> v, double Fraction) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(Fraction * static_cast<double>(v.size()));
  if (i >= v.size()) i = v.size() - 1;
  return v[i];
}

// One status query (Request) to the controller on L, timed against its line time:
// the bytes the emulator read and wrote for it, the final ACK counted once
// the emulator has read it. False when it failed.
struct Paced {
  double RoundTripMs = 0;
  double LineMs = 0;
};
bool PacedQuery(const Bridge& B, Line& L, const std::string& Request, Paced& Out) {
  ZorbelEmulator::Emulator& emu = L.Emulator();
  const unsigned acked = emu.GetStats().Acknowledged.load();
  const unsigned before = L.Bytes();
  const double ms = B.Timed(Request, true);
  if (ms < 0 || !emu.WaitAcknowledged(acked + 1, 2000)) return false;
  Out.RoundTripMs = ms;
  Out.LineMs = (L.Bytes() - before) * kMsPerByte;
  return true;
}

// The medians of a stream of queries, and how far the round trip is from
// the goal of the line time plus 5 % and 1 ms (negative: within it).
void ReportPaced(benchmark::State& state, const std::vector<Paced>& v, const char* Prefix) {
  std::vector<double> rt, line, over;
  for (const Paced& p : v) {
    rt.push_back(p.RoundTripMs);
    line.push_back(p.LineMs);
    over.push_back(p.RoundTripMs - (p.LineMs * 1.05 + 1.0));
  }
  const std::string pre = Prefix;
  state.counters[pre + "rt_median_ms"] = Quantile(rt, 0.5);
  state.counters[pre + "rt_p90_ms"] = Quantile(rt, 0.9);
  state.counters[pre + "line_ms"] = Quantile(line, 0.5);
  state.counters[pre + "over_goal_ms"] = Quantile(over, 0.5);
  state.counters[pre + "queries"] = static_cast<double>(v.size());
}

void BM_PacedOneController(benchmark::State& state) {
  Init();
  Line line;
  Bridge bridge({&line});
  const std::string request = Post(Bridge::Page(0), kStatusBody);
  std::vector<Paced> v;
  for (auto _ : state) {
    Paced p;
    if (!PacedQuery(bridge, line, request, p)) {
      state.SkipWithError("query failed");
      break;
    }
    v.push_back(p);
  }
  ReportPaced(state, v, "");
  state.counters["commands_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PacedOneController)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();

void BM_PacedBesideLongReport(benchmark::State& state) {
  Init();
  Line printing(kReportMs);
  Line other;
  Bridge bridge({&printing, &other});
  const std::string report = Post(Bridge::Page(0), R"({"ImprimirTextoFiscal":{"Texto":"largo"}})");
  const std::string query = Post(Bridge::Page(1), kStatusBody);
  for (auto _ : state) {
    std::vector<Paced> v;
    std::vector<double> status_ms;
    auto long_one =
        std::async(std::launch::async, [&bridge, &report] { return bridge.Timed(report, false); });
    // Until the first controller has the report, nothing is measured.
    while (printing.Emulator().GetStats().Packets.load() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    bool ok = true;
    while (ok && long_one.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) {
      Paced p;
      ok = PacedQuery(bridge, other, query, p);
      const double s = bridge.Timed(kStatusPage, false);
      ok = ok && s >= 0;
      // Only what came while the report was printing.
      if (ok && long_one.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) {
        v.push_back(p);
        status_ms.push_back(s);
      }
    }
    const double report_ms = long_one.get();
    if (!ok || report_ms < 0) {
      state.SkipWithError("request failed");
      break;
    }
    ReportPaced(state, v, "");
    state.counters["report_ms"] = report_ms;
    state.counters["status_median_ms"] = Quantile(status_ms, 0.5);
    state.counters["status_max_ms"] = Quantile(status_ms, 1.0);
  }
}
BENCHMARK(BM_PacedBesideLongReport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Queries one after another to controller Index for Seconds; how many.
unsigned StreamFor(const Bridge& B, std::size_t Index, double Seconds, std::atomic<bool>& Failed) {
  const std::string request = Post(Bridge::Page(Index), kStatusBody);
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(Seconds));
  unsigned n = 0;
  while (Clock::now() < end) {
    if (B.Timed(request, true) < 0) {
      Failed.store(true);
      break;
    }
    ++n;
  }
  return n;
}

void BM_PacedFourControllers(benchmark::State& state) {
  constexpr double kSeconds = 3.0;
  Init();
  std::vector<std::unique_ptr<Line>> lines;
  std::vector<Line*> raw;
  for (int i = 0; i < 4; ++i) {
    lines.push_back(std::make_unique<Line>());
    raw.push_back(lines.back().get());
  }
  Bridge bridge(raw);
  std::atomic<bool> failed{false};
  for (auto _ : state) {
    const double alone = StreamFor(bridge, 0, kSeconds, failed) / kSeconds;
    std::vector<std::future<unsigned>> clients;
    for (std::size_t i = 0; i < 4; ++i) {
      clients.push_back(std::async(std::launch::async, [&bridge, &failed, i] {
        return StreamFor(bridge, i, kSeconds, failed);
      }));
    }
    unsigned total = 0;
    for (auto& c : clients) total += c.get();
    if (failed.load()) {
      state.SkipWithError("query failed");
      break;
    }
    const double together = total / kSeconds;
    state.counters["one_per_s"] = alone;
    state.counters["four_per_s"] = together;
    state.counters["ratio_to_4x_one"] = alone > 0 ? together / (4 * alone) : 0;
  }
}
BENCHMARK(BM_PacedFourControllers)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
