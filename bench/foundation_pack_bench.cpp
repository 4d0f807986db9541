// Binary packs against nlohmann-json's MessagePack and CBOR on one document of about 10 MB, in one
// run: writing the tree, and reading it back while visiting every value. The pack reader walks the
// bytes in place; nlohmann's readers build their tree, which is then walked the same way. The
// encodings differ in size, so rows compare times on the same tree; "bytes" gives each encoding's size.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "zu/foundation/memory.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"

namespace {

// The count is written into the list header as well as driving the loops in writeTree, buildJson
// and BM_PackWriteWarm, so header and loops have to share this constant.
constexpr int kRecords = 60000;  // about 10 MB of zpk

const char* kNames[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};

// One record, written through any writer-like sink.
void writeRecord(zuPackWriter& w, int i) {
  // The 8 announces the number of keys that follow, from "id" to "children". A field added or
  // removed here must change this count, and buildJson must get the same change, or the two sides
  // would time different trees.
  zuPackWriter::DictScope d(w, 8);
  w.writeKey(zuKey("id"));
  // The largest product is 59999 * 7919 = 475132081, which still fits in a 32-bit int.
  w.writeInt(i * 7919);
  w.writeKey(zuKey("name"));
  w.writeString(kNames[i % 8]);
  w.writeKey(zuKey("title"));
  w.writeString("a somewhat longer text that stands for a description of the record");
  w.writeKey(zuKey("score"));
  w.writeDouble(i * 0.37);
  w.writeKey(zuKey("visible"));
  w.writeBool(i % 3 == 0);
  w.writeKey(zuKey("pos"));
  {
    zuPackWriter::ListScope l(w, 3);
    w.writeFloat(float(i) * 0.5f);
    w.writeFloat(float(i) * 0.25f + 0.1f);
    w.writeFloat(-float(i));
  }
  w.writeKey(zuKey("tags"));
  {
    zuPackWriter::ListScope l(w, 4);
    // Four neighbouring names, wrapping at the end of the table: record 6 gets golf, hotel, alpha
    // and bravo.
    for (int t = 0; t < 4; ++t) w.writeString(kNames[(i + t) % 8]);
  }
  w.writeKey(zuKey("children"));
  {
    zuPackWriter::ListScope l(w, 2);
    for (int c = 0; c < 2; ++c) {
      zuPackWriter::DictScope cd(w, 2);
      w.writeKey(zuKey("k"));
      // Runs from 1 (record 0, second child) down to -59999 (last record, first child), so the
      // document holds negative integers as well as positive ones.
      w.writeInt(c - i);
      w.writeKey(zuKey("v"));
      w.writeFloat(float(c) + 0.75f);
    }
  }
}

void writeTree(zuPackWriterInline<1024, 16>& out) {
  zuPackWriter w(&out);
  // The scope is destroyed before the writer it refers to, and both are gone when the function
  // returns, so callers read position() after the list has been closed.
  zuPackWriter::ListScope l(w, kRecords);
  for (int i = 0; i < kRecords; ++i) writeRecord(w, i);
}

std::vector<uint8_t> buildPack() {
  zuPackWriterInline<1024, 16> out;
  writeTree(out);
  return std::vector<uint8_t>(out.data(), out.data() + out.position());
}

// Mirrors writeRecord field by field with the same expressions, including the float arithmetic, so
// both trees hold equal values. The default nlohmann object keeps its keys sorted, so the fields
// are stored in another order than in the pack; the sums of a walk don't depend on that.
nlohmann::json buildJson() {
  nlohmann::json root = nlohmann::json::array();
  for (int i = 0; i < kRecords; ++i) {
    nlohmann::json r;
    r["id"] = i * 7919;
    r["name"] = kNames[i % 8];
    r["title"] = "a somewhat longer text that stands for a description of the record";
    r["score"] = i * 0.37;
    r["visible"] = i % 3 == 0;
    r["pos"] = {float(i) * 0.5f, float(i) * 0.25f + 0.1f, -float(i)};
    r["tags"] = nlohmann::json::array();
    for (int t = 0; t < 4; ++t) r["tags"].push_back(kNames[(i + t) % 8]);
    r["children"] = nlohmann::json::array();
    // The nested braces become an object because each inner list is a pair that starts with a
    // string; the three plain numbers given to "pos" become an array by the same rule.
    for (int c = 0; c < 2; ++c) r["children"].push_back({{"k", c - i}, {"v", float(c) + 0.75f}});
    root.push_back(std::move(r));
  }
  return root;
}

// Totals gathered by a walk. Adding up integers, floats and text lengths forces the reader to
// fetch every value, and handing the result to DoNotOptimize keeps that work from being removed.
struct Sums {
  int64_t ints = 0;
  double floats = 0;
  size_t text = 0;
  // Containers count as well as leaves. A record gives 22: itself, 5 scalars, 4 for "pos", 5 for
  // "tags" and 7 for "children"; with the outer list the whole document comes to 60000 * 22 + 1 =
  // 1320001.
  size_t values = 0;
};

void walkPack(const zuPackVar& v, Sums& s) {
  ++s.values;
  switch (v.type()) {
    case zuPackTypes::LIST:
      // The iterator is itself a pack value: isok() turns false past the last element, so an empty
      // list runs the body zero times.
      for (zuPackVar e = v.begin(); e.isok(); ++e) walkPack(e, s);
      break;
    case zuPackTypes::DICT:
      for (zuPackVar e = v.begin(); e.isok(); ++e) {
        // Key lengths are added here as in walkJson, so the cost of reaching the keys is part of
        // both readings. Keys are not counted as values.
        s.text += std::strlen(e.key().str());
        walkPack(e.value(), s);
      }
      break;
    case zuPackTypes::INT:
    case zuPackTypes::UINT: s.ints += v.toInt(); break;
    case zuPackTypes::FLOAT: s.floats += v.toDouble(); break;
    case zuPackTypes::BOOL: s.ints += v.toBool(); break;
    case zuPackTypes::STRING: s.text += std::strlen(v.toString("")); break;
    default: break;
  }
}

void walkJson(const nlohmann::json& j, Sums& s) {
  ++s.values;
  switch (j.type()) {
    case nlohmann::json::value_t::array:
      for (const auto& e : j) walkJson(e, s);
      break;
    case nlohmann::json::value_t::object:
      for (const auto& [k, e] : j.items()) {
        s.text += k.size();
        walkJson(e, s);
      }
      break;
    case nlohmann::json::value_t::number_integer: s.ints += j.get<int64_t>(); break;
    // nlohmann's binary readers give non-negative integers the unsigned type, so after
    // from_msgpack or from_cbor most ids arrive here and the negative "k" values in the case
    // above.
    case nlohmann::json::value_t::number_unsigned: s.ints += int64_t(j.get<uint64_t>()); break;
    case nlohmann::json::value_t::number_float: s.floats += j.get<double>(); break;
    case nlohmann::json::value_t::boolean: s.ints += j.get<bool>(); break;
    case nlohmann::json::value_t::string: s.text += j.get_ref<const std::string&>().size(); break;
    default: break;
  }
}

// This and the three functions below build their data on first use and keep it. A benchmark that
// needs the data as input calls them before its loop, and one that needs the size alone calls them
// after it, so the building is not timed.
const std::vector<uint8_t>& packBytes() {
  static const std::vector<uint8_t> b = buildPack();
  return b;
}
const nlohmann::json& jsonTree() {
  static const nlohmann::json j = buildJson();
  return j;
}
const std::vector<uint8_t>& msgpackBytes() {
  static const std::vector<uint8_t> b = nlohmann::json::to_msgpack(jsonTree());
  return b;
}
const std::vector<uint8_t>& cborBytes() {
  static const std::vector<uint8_t> b = nlohmann::json::to_cbor(jsonTree());
  return b;
}

void BM_PackWrite(benchmark::State& state) {
  // The stream is the writer's natural output, as the vector is nlohmann's.
  for (auto _ : state) {
    // A new stream per iteration, so growing the output and releasing it are part of the time, as
    // they are for the vector that to_msgpack returns in BM_NlohmannMsgpackWrite.
    zuPackWriterInline<1024, 16> out;
    writeTree(out);
    benchmark::DoNotOptimize(out.position());
  }
  state.counters["bytes"] = double(packBytes().size());
}

// Warm: the output keeps its capacity between runs, so only the encoding is measured (fresh heap
// blocks cost page faults that vary from run to run on a virtual machine).
void BM_PackWriteWarm(benchmark::State& state) {
  auto out = std::make_unique<zuPackWriterInline<1024, 16>>();
  for (auto _ : state) {
    // Rewinds to the start so that the next tree overwrites the last one in the memory already
    // obtained.
    out->seek(0);
    {
      // The inner block ends the list scope and the writer before position() is read and before
      // the next rewind.
      zuPackWriter w(out.get());
      zuPackWriter::ListScope l(w, kRecords);
      for (int i = 0; i < kRecords; ++i) writeRecord(w, i);
    }
    benchmark::DoNotOptimize(out->position());
  }
  state.counters["bytes"] = double(packBytes().size());
}

void BM_NlohmannMsgpackWriteWarm(benchmark::State& state) {
  const nlohmann::json& j = jsonTree();
  std::vector<uint8_t> out;
  for (auto _ : state) {
    // clear() drops the contents but keeps the vector's capacity, the counterpart of seek(0) in
    // BM_PackWriteWarm.
    out.clear();
    nlohmann::json::to_msgpack(j, out);
    benchmark::DoNotOptimize(out.size());
  }
  state.counters["bytes"] = double(msgpackBytes().size());
}

void BM_PackRead(benchmark::State& state) {
  const std::vector<uint8_t>& b = packBytes();
  for (auto _ : state) {
    Sums s;
    walkPack(zuPackVar::fromBytes(b.data(), b.size()), s);
    benchmark::DoNotOptimize(s);
  }
  state.counters["bytes"] = double(b.size());
}

void BM_PackValidate(benchmark::State& state) {
  const std::vector<uint8_t>& b = packBytes();
  // Takes the begin and end of the bytes rather than a length, and checks the pack without
  // gathering any sums, so it can be set against the full walk of BM_PackRead.
  for (auto _ : state) benchmark::DoNotOptimize(pack_validate(b.data(), b.data() + b.size()));
  state.counters["bytes"] = double(b.size());
}

void BM_NlohmannMsgpackWrite(benchmark::State& state) {
  const nlohmann::json& j = jsonTree();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::to_msgpack(j).size());
  state.counters["bytes"] = double(msgpackBytes().size());
}

void BM_NlohmannMsgpackRead(benchmark::State& state) {
  const std::vector<uint8_t>& b = msgpackBytes();
  for (auto _ : state) {
    Sums s;
    // The parsed tree is a temporary that lives until the end of this statement, so the time
    // covers building it, walking it and destroying it.
    walkJson(nlohmann::json::from_msgpack(b), s);
    benchmark::DoNotOptimize(s);
  }
  state.counters["bytes"] = double(b.size());
}

void BM_NlohmannCborWrite(benchmark::State& state) {
  const nlohmann::json& j = jsonTree();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::to_cbor(j).size());
  state.counters["bytes"] = double(cborBytes().size());
}

void BM_NlohmannCborRead(benchmark::State& state) {
  const std::vector<uint8_t>& b = cborBytes();
  for (auto _ : state) {
    Sums s;
    walkJson(nlohmann::json::from_cbor(b), s);
    benchmark::DoNotOptimize(s);
  }
  state.counters["bytes"] = double(b.size());
}

BENCHMARK(BM_PackWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannMsgpackWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannCborWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackWriteWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannMsgpackWriteWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackValidate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannMsgpackRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannCborRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Measured as the engine runs: with the system heap installed.
  auto provider = std::make_unique<zuMemoryProvider>();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
