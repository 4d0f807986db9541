// The text forms of packs against nlohmann-json on one document of about 10 MB: JSON load (text to
// binary pack) against nlohmann's parser (text to its tree), JSON dump of the pack against nlohmann's
// dump, and YAML load of the pack's YAML text.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "zu/pack/jsonserializer.h"
#include "zu/pack/yamlserializer.h"

namespace {

nlohmann::json buildDocument() {
  nlohmann::json root = nlohmann::json::array();
  for (int i = 0; i < 40000; ++i) {
    nlohmann::json r;
    r["id"] = i;
    r["name"] = "record number " + std::to_string(i);
    r["weight"] = i * 0.25 + 0.1;
    r["visible"] = (i % 3) != 0;
    r["position"] = {i * 1.5, -i * 0.5, 42.0};
    r["tags"] = {"alpha", "beta", "gamma"};
    r["child"] = {{"depth", i % 7}, {"label", "child"}, {"ratio", 1.0 / (i + 1)}};
    root.push_back(std::move(r));
  }
  return root;
}

const std::string& jsonText() {
  static const std::string text = buildDocument().dump();
  return text;
}

const zuMemoryBuffer::Handle& loadedPack() {
  static const zuMemoryBuffer::Handle pack = zuPackJsonSerializer::load(jsonText().c_str(), int64_t(jsonText().size()), false, 2);
  return pack;
}

const std::string& yamlText() {
  static const std::string text = zuPackYamlSerializer::dumpToString(zuPackVar::fromBuffer(loadedPack().get()));
  return text;
}

void BM_JsonLoad(benchmark::State& state) {
  const std::string& text = jsonText();
  for (auto _ : state) {
    zuMemoryBuffer::Handle b = zuPackJsonSerializer::load(text.c_str(), int64_t(text.size()), false, 2);
    benchmark::DoNotOptimize(b.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JsonLoad)->Unit(benchmark::kMillisecond);

void BM_NlohmannJsonParse(benchmark::State& state) {
  const std::string& text = jsonText();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text).size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_NlohmannJsonParse)->Unit(benchmark::kMillisecond);

void BM_JsonDump(benchmark::State& state) {
  const zuPackVar root = zuPackVar::fromBuffer(loadedPack().get());
  std::string out;
  for (auto _ : state) {
    zuPackJsonSerializer::dumpToString(out, root, nullptr, true);
    benchmark::DoNotOptimize(out.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_JsonDump)->Unit(benchmark::kMillisecond);

void BM_NlohmannJsonDump(benchmark::State& state) {
  static const nlohmann::json j = nlohmann::json::parse(jsonText());
  size_t size = 0;
  for (auto _ : state) {
    size = j.dump().size();
    benchmark::DoNotOptimize(size);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_NlohmannJsonDump)->Unit(benchmark::kMillisecond);

void BM_YamlLoad(benchmark::State& state) {
  const std::string& text = yamlText();
  for (auto _ : state) {
    zuMemoryBuffer::Handle b = zuPackYamlSerializer::load(text.c_str(), int64_t(text.size()), false, 2);
    benchmark::DoNotOptimize(b.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_YamlLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
