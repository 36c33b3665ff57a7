// Command documents: reading a JSON request into a packet container (a
// typical item of ten fields and a 4 KiB document), writing a status-query
// answer, and RapidJSON's SAX reader on the same JSON as a yardstick.
// Items processed = documents.
//
// Each document is read by a function of its own that the compiler keeps
// out of line (ItemToPacket, RapidJsonRead), so that an instruction count
// per document is repeatable on a busy machine:
//   bench/instructions_per_call.py build/bench/document_bench \
//       BM_JsonItemToPacket ReadOneDocument
// BM_AllocationsPerDocument counts the heap allocations per document, after
// a first document that sizes the buffers.
//
// Figures (instructions per document): the item 14,470 against RapidJSON's
// 7,360 (1.97 times), the 4 KiB document 41,550 against 77,060; no
// allocation per document.
#include <benchmark/benchmark.h>

#include <rapidjson/reader.h>

#include <string>

#include "allocation_counter.h"
#include "vxb/common/format/generic_json.h"
#include "vxb/common/io/string_driver.h"
#include "vxb/common/runtime/error.h"
#include "vxp/format2packet.h"
#include "vxp/vxp_errno.h"
#include "vxp/vxp_translations.h"

namespace {

const std::string kItem =
    R"({"ImprimirItem":{"Descripcion":"Caf\u00e9 con leche grande","Cantidad":1.000,)"
    R"("PrecioUnitario":250.50,"CondicionIVA":"Gravado","AlicuotaIVA":"21.00",)"
    R"("OperacionMonto":"ModoSumaMonto","TipoImpuestoInterno":"IIVariableKIVA",)"
    R"("MagnitudImpuestoInterno":"0.00","ModoBaseTotal":"ModoPrecioTotal",)"
    R"("CodigoProducto":"7790001000011","Secuencia":12}})";

// About 4 KiB: the item with long free texts.
std::string Document4KiB() {
  std::string doc = R"({"ImprimirItem":{"Descripcion":")" + std::string(1500, 'd') +
                    R"(","CodigoProducto":")" + std::string(1200, '7') + R"(","CodigoInterno":")" +
                    std::string(1200, 'i') + R"(",)";
  doc += R"("Cantidad":1.000,"PrecioUnitario":250.50,"CondicionIVA":"Gravado",)"
         R"("AlicuotaIVA":"21.00","OperacionMonto":"ModoSumaMonto","TipoImpuestoInterno":"0",)"
         R"("MagnitudImpuestoInterno":"0.00","ModoBaseTotal":"ModoPrecioTotal","Secuencia":12}})";
  return doc;
}

void Init() {
  static bool done = [] {
    VXB::Error::Init();
    VXP::Error::Init();
    return true;
  }();
  (void)done;
}

// A JSON document's reader into a packet container, as the command core
// has one.
struct JsonToPacket {
  VXB::Driver::StringSource source;
  VXB::JSON::Reader json{&source};
  VXB::GenericDataFormat::JSON::Reader tokens{&json};
  VXP::VardexDataContainer packet{0};
};

// One document into the packet: the whole cost per document.
[[gnu::noinline]] bool ReadOneDocument(JsonToPacket& p, const std::string& doc) {
  p.source.SetText(doc);
  p.tokens.Reset();
  unsigned sequence = 0;
  bool given = false;
  return VXP::FormatToPacket(&p.tokens, p.packet, sequence, given, nullptr);
}

void ReadIntoPacket(benchmark::State& state, const std::string& doc) {
  Init();
  JsonToPacket p;
  for (auto _ : state) {
    if (!ReadOneDocument(p, doc)) {
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::DoNotOptimize(p.packet.GetData());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(doc.size()));
}

// A SAX handler that looks at every value, as a reader into a container
// would.
struct Handler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler> {
  std::size_t bytes = 0;
  bool String(const char*, rapidjson::SizeType n, bool) { return bytes += n, true; }
  bool Key(const char*, rapidjson::SizeType n, bool) { return bytes += n, true; }
  bool RawNumber(const char*, rapidjson::SizeType n, bool) { return bytes += n, true; }
  bool Default() { return true; }
};

// One document through RapidJSON's reader; the bytes of its texts, or
// none when it fails.
[[gnu::noinline]] std::size_t RapidJsonRead(rapidjson::Reader& reader, const std::string& doc) {
  Handler h;
  rapidjson::StringStream s(doc.c_str());
  if (reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(s, h).IsError()) return 0;
  return h.bytes;
}

void RapidJsonSax(benchmark::State& state, const std::string& doc) {
  rapidjson::Reader reader;
  for (auto _ : state) {
    const std::size_t bytes = RapidJsonRead(reader, doc);
    if (bytes == 0) {
      state.SkipWithError("rapidjson failed");
      break;
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(doc.size()));
}

// The JSON reader's tokens alone, without the conversion.
void JsonReaderTokens(benchmark::State& state, const std::string& doc) {
  VXB::Driver::StringSource source;
  VXB::JSON::Reader json(&source);
  VXB::JSON::Reader::Token t;
  for (auto _ : state) {
    source.SetText(doc);
    json.Reset();
    while (json.GetToken(t)) benchmark::DoNotOptimize(t.ValueLength);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(doc.size()));
}

void BM_JsonReaderTokensItem(benchmark::State& state) { JsonReaderTokens(state, kItem); }
void BM_JsonReaderTokens4KiB(benchmark::State& state) { JsonReaderTokens(state, Document4KiB()); }

void BM_JsonItemToPacket(benchmark::State& state) { ReadIntoPacket(state, kItem); }
void BM_Json4KiBToPacket(benchmark::State& state) { ReadIntoPacket(state, Document4KiB()); }
void BM_RapidJsonSaxItem(benchmark::State& state) { RapidJsonSax(state, kItem); }
void BM_RapidJsonSax4KiB(benchmark::State& state) { RapidJsonSax(state, Document4KiB()); }

void BM_JsonWriteConsultarEstadoAnswer(benchmark::State& state) {
  Init();
  VXB::Driver::StringSink sink;
  VXB::JSON::Writer json(&sink);
  VXB::GenericDataFormat::JSON::Writer tokens(&json);
  VXP::VardexDataContainer answer(0x2A);
  for (const char* f : {"0044", "1", "1", "1", "15", "0", "0"}) answer.AddField("%s", f);
  namespace RG3561 = VXP::Argentina::RG3561;
  for (auto _ : state) {
    sink.Clear();
    tokens.Reset();
    bool ok = tokens.OpenObject("ConsultarEstado") && tokens.NameValue("Secuencia", "12") &&
              VXP::FormatFromPacket(&tokens, answer, RG3561::Estado::Impresora(0x0000),
                                    RG3561::Estado::Fiscal(0x3000), nullptr) &&
              tokens.CloseObject();
    if (!ok) {
      state.SkipWithError("writing failed");
      break;
    }
    benchmark::DoNotOptimize(sink.Text().data());
  }
  state.SetItemsProcessed(state.iterations());
}

// Heap allocations per document on this thread, over 1000 documents of
// each kind after one that sizes the buffers.
void BM_AllocationsPerDocument(benchmark::State& state) {
  constexpr int kCount = 1000;
  Init();
  const std::string big = Document4KiB();
  JsonToPacket p;
  for (auto _ : state) {
    for (const auto& [doc, name] : {std::pair{&kItem, "item"}, std::pair{&big, "4kib"}}) {
      if (!ReadOneDocument(p, *doc)) state.SkipWithError("conversion failed");
      Bench::StartCountingAllocations();
      for (int k = 0; k < kCount; ++k) ReadOneDocument(p, *doc);
      state.counters[std::string("allocs_") + name] =
          static_cast<double>(Bench::StopCountingAllocations().Total) / kCount;
    }
  }
}

BENCHMARK(BM_JsonItemToPacket);
BENCHMARK(BM_RapidJsonSaxItem);
BENCHMARK(BM_Json4KiBToPacket);
BENCHMARK(BM_RapidJsonSax4KiB);
BENCHMARK(BM_JsonReaderTokensItem);
BENCHMARK(BM_JsonReaderTokens4KiB);
BENCHMARK(BM_JsonWriteConsultarEstadoAnswer);
BENCHMARK(BM_AllocationsPerDocument)->Iterations(1);

}  // namespace
