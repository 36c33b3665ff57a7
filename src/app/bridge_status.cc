/*
 * Builds the bridge's two status pages: a compact JSON document and a metrics text in the
 * Prometheus exposition format, with "# HELP" and "# TYPE" heads above each family's samples.
 * ControllerStatus gathers one controller's counts under a mutex and hands out copies of its
 * ControllerView. BridgeStatus turns a list of those views, the HTTP refusal counts and the cloud
 * view into either page. Shared tables (the LiveFamily constants and CLOUD_COUNTS) give each count
 * both its JSON key and its metric name, and EachLive and EachRefusal pass each family to a
 * writer: LiveJson for the JSON page or LiveCounter for the metrics page.
 */
#include "app/bridge_status.h"

#include "vxb/common/base/datetime.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "vxb/common/format/json_writer.h"
#include "vxb/common/io/string_driver.h"
#include "vxp/argentina/bits_comandos_fiscales_rg3561.h"

namespace Zorbel {

namespace {

namespace Estado = VXP::Argentina::RG3561::Estado;

using Clock = std::chrono::system_clock;

// Bit numbers in the table start at 1, so Bit 1 is the lowest bit. For Word 0x3000, the set bits
// are Bit 13 (0x1000) and Bit 14 (0x2000). Names come out in table order, not in bit order.
std::vector<std::string> Bits(const VXP::Argentina::RG3561::BitWordTable& Table,
                              std::uint16_t Word) {
  std::vector<std::string> names;
  for (const auto& bit : Table.Names) {
    // The shift binds before the &, so this tests bit (Bit - 1) of Word.
    if ((Word >> (bit.Bit - 1) & 1u) != 0) names.emplace_back(bit.Name);
  }
  return names;
}

// "word":{"word":"3000","bits":["DocumentoFiscalAbierto",...]}
void WriteWord(VXB::JSON::Writer& J, const char* Name,
               const VXP::Argentina::RG3561::BitWordTable& Table, std::uint16_t Word) {
  // A uint16_t needs at most four hex digits, so eight bytes hold it and its terminator. "%04X"
  // zero-pads, so 0x30 is written as "0030".
  char hex[8];
  std::snprintf(hex, sizeof(hex), "%04X", static_cast<unsigned>(Word));
  J.OpenObject(Name);
  J.Pair("word", hex);
  J.OpenArray("bits");
  for (const std::string& name : Bits(Table, Word)) J.Element(name.c_str());
  J.CloseArray();
  J.CloseObject();
}

// Uses the same 1-based numbering as Bits, so both agree on which bit a name means.
bool FiscalBit(std::uint16_t Word, Estado::FiscalBit Bit) {
  return (Word >> (static_cast<unsigned>(Bit) - 1) & 1u) != 0;
}

// One metric family's head.
void Family(std::string& Out, const char* Name, const char* Type, const char* Help) {
  Out += "# HELP ";
  Out += Name;
  Out += ' ';
  Out += Help;
  Out += "\n# TYPE ";
  Out += Name;
  Out += ' ';
  Out += Type;
  Out += '\n';
}

// "%.17g" prints enough digits for the double to read back exactly, and whole numbers print with
// no decimal point: 42.0 prints as "42". Labels are passed without braces, and the braces are
// added only when there are labels.
void Sample(std::string& Out, const char* Name, double Value, const std::string& Labels = "") {
  char number[40];
  std::snprintf(number, sizeof(number), "%.17g", Value);
  Out += Name;
  if (!Labels.empty()) Out += "{" + Labels + "}";
  Out += ' ';
  Out += number;
  Out += '\n';
}

// A label value: backslash, quote and line feed escaped.
std::string LabelValue(std::string_view Text) {
  std::string out;
  for (const char c : Text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// One labelled value of a family that the running parts count.
struct Labelled {
  const char* Label;
  std::uint64_t Value;
};
using Values = std::initializer_list<Labelled>;

// The running parts' counts, each with its metric name, label and help,
// and its key in /status.json's "counts".
struct LiveFamily {
  const char* Metric;
  const char* Label;
  const char* Help;
  const char* Key;
};

constexpr LiveFamily RETRIES = {"zorbel_packet_retries_total", "cause",
                                "Failed packet attempts that cost a retry, by cause.", "retries"};
constexpr LiveFamily REPLAYS = {"zorbel_journal_replays_total", "match",
                                "Requests answered from the answer journal, by what matched.",
                                "journal_replays"};
constexpr LiveFamily DOUBTS = {"zorbel_packets_in_doubt_total", "outcome",
                               "Packets in doubt settled, by how.", "packets_in_doubt"};
constexpr LiveFamily REFUSALS = {"zorbel_http_refusals_total", "reason",
                                 "Connections and requests refused by the access rules, by rule.",
                                 "refused"};

// Writes one family with one sample per label and no controller label, for example
// zorbel_http_refusals_total{reason="host"}. Only bridge-wide counts go through here. The
// per-controller families are written in Metrics instead.
void LiveCounter(std::string& Out, const LiveFamily& F, Values List) {
  Family(Out, F.Metric, "counter", F.Help);
  for (const Labelled& l : List)
    Sample(Out, F.Metric, static_cast<double>(l.Value),
           std::string(F.Label) + "=\"" + l.Label + "\"");
}

// For example, writes "retries":{"timeout":N,"nak":N,...}, with one pair per label inside the
// family's key.
void LiveJson(VXB::JSON::Writer& J, const LiveFamily& F, Values List) {
  J.OpenObject(F.Key);
  for (const Labelled& l : List) J.Pair(l.Label, static_cast<VXB::Types::uint64>(l.Value));
  J.CloseObject();
}

// A controller's live families with their values, to either page.
template <typename Write>
void EachLive(const ControllerLive& L, Write W) {
  const VXP::RetryCounts& r = L.Retries;
  W(RETRIES, Values{{"timeout", r.Timeouts},
                    {"nak", r.Naks},
                    {"checksum", r.BadChecksums},
                    {"mismatch", r.Mismatches},
                    {"overflow", r.Overflows}});
  W(REPLAYS, Values{{"key", L.Replays.ByKey}, {"sequence", L.Replays.BySequence}});
  W(DOUBTS, Values{{"resolved", L.Doubt.Resolved}, {"abandoned", L.Doubt.Abandoned}});
}

// The HTTP engine's refusals, to either page.
template <typename Write>
void EachRefusal(const VXB::HTTP::RefusalCounts& f, Write W) {
  W(REFUSALS, Values{{"host", f.ForeignHost},
                     {"origin", f.ForeignOrigin},
                     {"client", f.DeniedClient},
                     {"capacity", f.OverCapacity}});
}

// Converts microseconds to milliseconds with three decimals: 1500 µs becomes "1.500". The caller
// writes the result with PairNumber, so it appears as a JSON number and not as a string.
std::string Milliseconds(std::chrono::microseconds D) {
  char text[40];
  std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double, std::milli>(D).count());
  return text;
}

// The document the controller has open, as last seen.
void WriteOpenDocument(VXB::JSON::Writer& J, const OpenDocumentView& D) {
  J.OpenObject("open_document");
  J.Pair("known", D.Known);
  J.Pair("open", D.Open);
  if (D.Open) {
    J.Pair("type", D.Type.c_str());
    J.Pair("number", D.Number.c_str());
    J.Pair("since", IsoTime(D.Since).c_str());
    J.Pair("client", D.Client.c_str());
    J.Pair("command", D.Command.c_str());
    J.Pair("from_last_run", D.FromLastRun);
  }
  J.CloseObject();
}

// The fields of one controller, at the top level or in its own object.
void WriteController(VXB::JSON::Writer& J, const ControllerView& C) {
  J.Pair("name", C.Name.c_str());
  J.OpenObject("serial");
  J.Pair("port", C.Port.c_str());
  J.Pair("baud_rate", static_cast<VXB::Types::uint32>(C.BaudRate));
  J.Pair("open", C.Live.Up);
  J.CloseObject();
  J.Pair("up", C.Live.Up);
  if (!C.Live.Up) J.Pair("down_reason", C.Live.DownReason.c_str());
  J.Pair("queued", static_cast<VXB::Types::uint64>(C.Queued));
  J.Pair("packet_in_doubt", C.Live.Doubt.InDoubt);
  J.OpenObject("journal");
  J.Pair("write_failed", C.Live.JournalWriteFailed);
  J.CloseObject();
  if (C.Seen.HasLast) {
    J.OpenObject("last_command");
    J.Pair("time", IsoTime(C.Seen.LastTime).c_str());
    J.Pair("command", C.Seen.Last.Command.c_str());
    J.Pair("outcome", C.Seen.Last.Error.empty() ? "OK" : C.Seen.Last.Error.c_str());
    J.PairNumber("duration_ms", Milliseconds(C.Seen.Last.Duration).c_str());
    J.CloseObject();
  } else {
    J.Pair("last_command", static_cast<const char*>(nullptr));
  }
  WriteOpenDocument(J, C.Live.Document);
  if (C.Seen.HasStatus) {
    J.OpenObject("controller");
    WriteWord(J, "printer", Estado::ImpresoraTable, C.Seen.Printer);
    WriteWord(J, "fiscal", Estado::FiscalTable, C.Seen.Fiscal);
    J.Pair("fiscal_document_open",
           FiscalBit(C.Seen.Fiscal, Estado::FiscalBit::BIT_DOCUMENTO_FISCAL_ABIERTO));
    J.Pair("document_open", FiscalBit(C.Seen.Fiscal, Estado::FiscalBit::BIT_DOCUMENTO_ABIERTO));
    J.CloseObject();
  } else {
    J.Pair("controller", static_cast<const char*>(nullptr));
  }
}

// Its counts: commands, and the live families.
void WriteCounts(VXB::JSON::Writer& J, const ControllerView& C) {
  J.Pair("commands", static_cast<VXB::Types::uint64>(C.Commands));
  J.Pair("reached_controller", static_cast<VXB::Types::uint64>(C.Reached));
  J.Pair("busy", static_cast<VXB::Types::uint64>(C.Busy));
  J.OpenObject("errors");
  for (const auto& [symbol, count] : C.Errors)
    J.Pair(symbol.c_str(), static_cast<VXB::Types::uint64>(count));
  J.CloseObject();
  EachLive(C.Live, [&J](const LiveFamily& F, Values List) { LiveJson(J, F, List); });
}

std::string Label(const ControllerView& C) { return "controller=\"" + LabelValue(C.Name) + "\""; }
// Value is not escaped here. Callers escape text that comes from outside, as the error symbol is,
// and pass fixed strings as they are.
std::string Label(const ControllerView& C, const char* Name, const std::string& Value) {
  return Label(C) + "," + Name + "=\"" + Value + "\"";
}

// The command families, each with one series (or set) per controller.
void CommandMetrics(std::string& out, const std::vector<ControllerView>& Controllers) {
  const auto counter = [&](const char* Name, const char* Help, auto Value) {
    Family(out, Name, "counter", Help);
    for (const ControllerView& c : Controllers)
      Sample(out, Name, static_cast<double>(Value(c)), Label(c));
  };
  counter("zorbel_commands_total", "Command requests the bridge processed.",
          [](const ControllerView& c) { return c.Commands; });
  counter("zorbel_commands_reached_controller_total", "Commands handed to the serial exchange.",
          [](const ControllerView& c) { return c.Reached; });
  counter("zorbel_controller_busy_total", "Commands the controller answered busy.",
          [](const ControllerView& c) { return c.Busy; });
  Family(out, "zorbel_command_errors_total", "counter",
         "Commands answered with an error, by error.");
  // Only error symbols that were recorded appear. A controller with no errors adds no series to
  // this family.
  for (const ControllerView& c : Controllers)
    for (const auto& [symbol, count] : c.Errors)
      Sample(out, "zorbel_command_errors_total", static_cast<double>(count),
             Label(c, "error", LabelValue(symbol)));
  Family(out, "zorbel_controller_status_word", "gauge",
         "The controller's last status words (printer, fiscal) as numbers.");
  // Both words are written for every controller, whether or not Seen.HasStatus has been set.
  for (const ControllerView& c : Controllers) {
    Sample(out, "zorbel_controller_status_word", c.Seen.Printer, Label(c, "word", "printer"));
    Sample(out, "zorbel_controller_status_word", c.Seen.Fiscal, Label(c, "word", "fiscal"));
  }
  Family(out, "zorbel_command_duration_seconds", "histogram",
         "Time from a command's request to its answer.");
  // Record adds each command to only the first bucket whose bound holds it. This loop sums the
  // buckets so that each "le" sample is cumulative. For example, bucket counts 3, 2 and 0 give the
  // samples 3, 5 and 5.
  for (const ControllerView& c : Controllers) {
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < DURATION_BUCKETS.size(); ++i) {
      cumulative += c.Buckets[i];
      char bound[32];
      std::snprintf(bound, sizeof(bound), "%g", DURATION_BUCKETS[i]);
      Sample(out, "zorbel_command_duration_seconds_bucket", static_cast<double>(cumulative),
             Label(c, "le", bound));
    }
    // The +Inf bucket is the total number of commands. It includes the commands slower than the
    // last bound, which Record counts in Commands but in no bucket.
    Sample(out, "zorbel_command_duration_seconds_bucket", static_cast<double>(c.Commands),
           Label(c, "le", "+Inf"));
    Sample(out, "zorbel_command_duration_seconds_sum", c.DurationSum, Label(c));
    Sample(out, "zorbel_command_duration_seconds_count", static_cast<double>(c.Commands), Label(c));
  }
}

// The cloud link's counts, each with its key in /status.json's "cloud"
// object and its metric.
struct CloudCount {
  // Value is a pointer to a member of LinkCounters, read with .*. This lets one table drive both
  // WriteCloud and CloudMetrics.
  const char* Key;
  const char* Metric;
  const char* Help;
  std::uint64_t Cloud::LinkCounters::*Value;
};

constexpr CloudCount CLOUD_COUNTS[] = {
    {"connections", "zorbel_cloud_connections_total", "Connections the broker accepted.",
     &Cloud::LinkCounters::Connections},
    {"reconnects", "zorbel_cloud_reconnects_total", "Of them, connections after the first.",
     &Cloud::LinkCounters::Reconnects},
    {"failures", "zorbel_cloud_connection_failures_total",
     "Connection attempts that failed and connections lost.", &Cloud::LinkCounters::Failures},
    {"messages_in", "zorbel_cloud_messages_received_total", "Request messages received.",
     &Cloud::LinkCounters::MessagesIn},
    {"messages_out", "zorbel_cloud_messages_sent_total",
     "Answers and statuses handed to the broker.", &Cloud::LinkCounters::MessagesOut},
    {"submitted", "zorbel_cloud_requests_submitted_total", "Requests handed to the controllers.",
     &Cloud::LinkCounters::Submitted},
    {"refused", "zorbel_cloud_requests_refused_total",
     "Requests answered with a status of 400 or more, or dropped.", &Cloud::LinkCounters::Refused},
    {"expired", "zorbel_cloud_requests_expired_total",
     "Of them, requests refused as stale or late: nothing sent.", &Cloud::LinkCounters::Expired},
    {"answers_lost", "zorbel_cloud_answers_lost_total",
     "Answers dropped while the broker could not be reached.", &Cloud::LinkCounters::AnswersLost},
};

// An unconfigured link gives only "configured": false.
void WriteCloud(VXB::JSON::Writer& J, const CloudView& C) {
  J.OpenObject("cloud");
  J.Pair("configured", C.Configured);
  if (C.Configured) {
    J.Pair("broker", C.Broker.c_str());
    J.Pair("topic_prefix", C.TopicPrefix.c_str());
    J.Pair("client_id", C.Counters.ClientId.c_str());
    J.Pair("state", Cloud::ToString(C.Counters.State));
    J.Pair("connected", C.Counters.State == Cloud::LinkState::CONNECTED);
    J.Pair("last_error", C.Counters.LastError.c_str());
    for (const CloudCount& c : CLOUD_COUNTS)
      J.Pair(c.Key, static_cast<VXB::Types::uint64>(C.Counters.*c.Value));
  }
  J.CloseObject();
}

// Writes nothing when the link is not configured. There is a single link, so its samples carry no
// labels.
void CloudMetrics(std::string& Out, const CloudView& C) {
  if (!C.Configured) return;
  Family(Out, "zorbel_cloud_connected", "gauge", "1 while the cloud link is connected.");
  Sample(Out, "zorbel_cloud_connected", C.Counters.State == Cloud::LinkState::CONNECTED ? 1 : 0);
  for (const CloudCount& c : CLOUD_COUNTS) {
    Family(Out, c.Metric, "counter", c.Help);
    Sample(Out, c.Metric, static_cast<double>(C.Counters.*c.Value));
  }
}

}  // namespace

// Writes one controller's fields with its counts, but without the refusals or the cloud object
// that StatusJson adds.
std::string ControllerStatusJson(const ControllerView& Controller) {
  VXB::Driver::StringSink sink;
  VXB::JSON::Writer j(&sink);
  j.SetWhitespaceCompression(true);
  j.OpenObject(nullptr);
  WriteController(j, Controller);
  j.OpenObject("counts");
  WriteCounts(j, Controller);
  j.CloseObject();
  j.CloseObject();
  return sink.Text();
}

// Time is floored to whole seconds before formatting. For times before the epoch, floor rounds
// down and not toward zero.
std::string IsoTime(Clock::time_point Time) {
  return VXB::Types::IsoUtc(
      std::chrono::floor<std::chrono::seconds>(Time).time_since_epoch().count());
}

std::vector<std::string> PrinterBits(std::uint16_t Word) {
  return Bits(Estado::ImpresoraTable, Word);
}
std::vector<std::string> FiscalBits(std::uint16_t Word) { return Bits(Estado::FiscalTable, Word); }
bool FiscalDocumentOpen(std::uint16_t Fiscal) {
  return FiscalBit(Fiscal, Estado::FiscalBit::BIT_DOCUMENTO_FISCAL_ABIERTO);
}

ControllerStatus::ControllerStatus(std::string Name, std::string Port, unsigned BaudRate) {
  view_.Name = std::move(Name);
  view_.Port = std::move(Port);
  view_.BaudRate = BaudRate;
}

// All updates happen under one lock, so View never returns a half-updated snapshot. Live replaces
// the old value whole, not merged.
void ControllerStatus::Record(const CommandOutcome& Outcome, const ControllerLive& Live) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ControllerView& v = view_;
  v.Live = Live;
  ++v.Commands;
  if (Outcome.Reached) ++v.Reached;
  if (Outcome.Busy) ++v.Busy;
  if (!Outcome.Error.empty()) ++v.Errors[Outcome.Error];
  // DurationSum takes every command's duration, including those that fall in no bucket.
  const double seconds = std::chrono::duration<double>(Outcome.Duration).count();
  v.DurationSum += seconds;
  // The break makes each command count in one bucket only. The cumulative counts are built when
  // the metrics are written.
  for (std::size_t i = 0; i < DURATION_BUCKETS.size(); ++i) {
    if (seconds <= DURATION_BUCKETS[i]) {
      ++v.Buckets[i];
      break;
    }
  }
  v.Seen.HasLast = true;
  v.Seen.Last = Outcome;
  v.Seen.LastTime = Clock::now();
  // The status words stay at their last reported values when an outcome carries no status.
  if (Outcome.HasStatus) {
    v.Seen.HasStatus = true;
    v.Seen.Printer = Outcome.Printer;
    v.Seen.Fiscal = Outcome.Fiscal;
  }
}

void ControllerStatus::SetLive(const ControllerLive& Live) {
  const std::lock_guard<std::mutex> lock(mutex_);
  view_.Live = Live;
}

void ControllerStatus::SetQueued(std::size_t Queued) {
  const std::lock_guard<std::mutex> lock(mutex_);
  view_.Queued = Queued;
}

// Returns a copy taken under the lock, so callers can format it without holding the mutex.
ControllerView ControllerStatus::View() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return view_;
}

// Uptime uses the steady clock, so changes to the wall clock do not move it. The wall-clock start
// time is used only for display.
BridgeStatus::BridgeStatus(BridgeSettings Settings)
    : settings_(std::move(Settings)),
      started_(std::chrono::steady_clock::now()),
      started_wall_(Clock::now()) {}

std::string BridgeStatus::StatusJson(const std::vector<ControllerView>& Controllers,
                                     const VXB::HTTP::RefusalCounts& Refused,
                                     const CloudView& Cloud) const {
  const auto uptime =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_);
  VXB::Driver::StringSink sink;
  VXB::JSON::Writer j(&sink);
  j.SetWhitespaceCompression(true);
  j.OpenObject(nullptr);
  j.Pair("version", settings_.Version.c_str());
  j.Pair("started", IsoTime(started_wall_).c_str());
  j.Pair("uptime_seconds", static_cast<VXB::Types::int64>(uptime.count()));
  j.Pair("http_port", static_cast<VXB::Types::uint32>(settings_.HttpPort));
  // With no controllers, the top-level fields are written from a default view, so the keys are
  // still present.
  const ControllerView none;
  const ControllerView& first = Controllers.empty() ? none : Controllers.front();
  WriteController(j, first);
  j.OpenObject("counts");
  WriteCounts(j, first);
  // Refusal counts belong to the HTTP engine and not to a controller, so they appear only in the
  // top-level "counts".
  EachRefusal(Refused, [&j](const LiveFamily& F, Values List) { LiveJson(j, F, List); });
  j.CloseObject();
  j.OpenArray("controllers");
  for (const ControllerView& c : Controllers) {
    j.OpenObject(nullptr);
    WriteController(j, c);
    j.OpenObject("counts");
    WriteCounts(j, c);
    j.CloseObject();
    j.CloseObject();
  }
  j.CloseArray();
  WriteCloud(j, Cloud);
  j.CloseObject();
  return sink.Text();
}

std::string BridgeStatus::Metrics(const std::vector<ControllerView>& Controllers,
                                  const VXB::HTTP::RefusalCounts& Refused,
                                  const CloudView& Cloud) const {
  std::string out;
  Family(out, "zorbel_build_info", "gauge", "The running bridge's version.");
  Sample(out, "zorbel_build_info", 1, "version=\"" + LabelValue(settings_.Version) + "\"");
  Family(out, "zorbel_start_time_seconds", "gauge", "When the bridge started, in Unix time.");
  Sample(out, "zorbel_start_time_seconds",
         std::chrono::duration<double>(started_wall_.time_since_epoch()).count());
  // The refusal families carry no controller label, because they are written through LiveCounter.
  EachRefusal(Refused, [&out](const LiveFamily& F, Values List) { LiveCounter(out, F, List); });
  // Each family once, with one series per controller under it.
  const auto each = [&Controllers](auto Write) {
    for (const ControllerView& c : Controllers) Write(c);
  };
  Family(out, "zorbel_serial_port_open", "gauge", "1 when the controller's serial port is open.");
  each([&](const ControllerView& c) {
    Sample(out, "zorbel_serial_port_open", c.Live.Up ? 1 : 0, Label(c));
  });
  Family(out, "zorbel_commands_queued", "gauge", "Requests waiting for the controller.");
  each([&](const ControllerView& c) {
    Sample(out, "zorbel_commands_queued", static_cast<double>(c.Queued), Label(c));
  });
  Family(out, "zorbel_packet_in_doubt", "gauge",
         "1 while a packet the controller acknowledged awaits its answer.");
  each([&](const ControllerView& c) {
    Sample(out, "zorbel_packet_in_doubt", c.Live.Doubt.InDoubt ? 1 : 0, Label(c));
  });
  Family(out, "zorbel_journal_write_failed", "gauge",
         "1 once a write to the answer journal's files has failed.");
  each([&](const ControllerView& c) {
    Sample(out, "zorbel_journal_write_failed", c.Live.JournalWriteFailed ? 1 : 0, Label(c));
  });
  // Each family gets one head. Then, for every controller, EachLive is run and only the family
  // whose address matches f is written. This keeps all series of a family together under its
  // single head, labelled with both the controller and the family's label.
  for (const LiveFamily* f : {&RETRIES, &REPLAYS, &DOUBTS}) {
    Family(out, f->Metric, "counter", f->Help);
    each([&](const ControllerView& c) {
      EachLive(c.Live, [&](const LiveFamily& F, Values List) {
        if (&F != f) return;
        for (const Labelled& l : List)
          Sample(out, F.Metric, static_cast<double>(l.Value), Label(c, F.Label, l.Label));
      });
    });
  }
  // The command families and the cloud metrics come last. Each of them writes its own heads.
  CommandMetrics(out, Controllers);
  CloudMetrics(out, Cloud);
  return out;
}

}  // namespace Zorbel
