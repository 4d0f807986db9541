// The text forms of packs against the JSON libraries users know, on two generated documents of about
// 8 MB: compact records (numbers, short ASCII strings, small nested objects) and an indented scene
// (nested nodes with Japanese names and lines, transforms as float arrays). JSON load (text to binary
// pack) runs beside RapidJSON's DOM, simdjson's DOM and nlohmann's parser (text to their trees), JSON
// dump of the pack beside nlohmann's dump of the same tree, and YAML load of the pack's YAML text.
// This program is compiled with NDEBUG so that the peers run in their fast mode.

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <nlohmann/json.hpp>
#include <string>

#include "zu/pack/jsonserializer.h"
#include "zu/pack/yamlserializer.h"

namespace {

nlohmann::json buildRecords() {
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

const char* const kPlaces[] = {"森の入口", "古い図書館", "駅前の広場", "地下水路", "屋上", "教室", "灯台", "雪原"};
const char* const kLines[] = {
    "ここから先は一人で行くしかない。",
    "「もう少しだけ、待っていてくれないか」と彼は言った。",
    "扉の向こうから、かすかに歌声が聞こえる。",
    "地図によれば、この先に古い井戸があるはずだ。",
};

// One scene node with `depth` more levels of children below it.
nlohmann::json sceneNode(int& serial, int depth) {
  const int n = serial++;
  nlohmann::json node;
  node["name"] = std::string(kPlaces[n % 8]) + "_" + std::to_string(n);
  node["type"] = depth > 0 ? "group" : "mesh";
  node["visible"] = n % 5 != 0;
  node["transform"] = {{"translate", {n * 0.125, 1.5 - n * 0.0625, -3.0 + n % 11}},
                       {"rotate", {0.0, 0.7071067811865476, 0.0, 0.7071067811865476}},
                       {"scale", {1.0, 1.0, 1.0}}};
  node["material"] = {{"shader", "standard"}, {"color", {0.8, 0.6, 0.4 + (n % 3) * 0.1, 1.0}}, {"layer", n % 4}};
  node["text"] = kLines[n % 4];
  nlohmann::json children = nlohmann::json::array();
  if (depth > 0) {
    for (int c = 0; c < 4; ++c) children.push_back(sceneNode(serial, depth - 1));
  }
  node["children"] = std::move(children);
  return node;
}

nlohmann::json buildScene() {
  nlohmann::json scenes = nlohmann::json::array();
  int serial = 0;
  for (int s = 0; s < 80; ++s) {
    scenes.push_back({{"scene", "シーン" + std::to_string(s)}, {"root", sceneNode(serial, 3)}});
  }
  return {{"version", 3}, {"scenes", std::move(scenes)}};
}

enum Document { kRecords = 0, kScene = 1 };

const std::string& documentText(int which) {
  static const std::string records = buildRecords().dump();
  static const std::string scene = buildScene().dump(2);
  return which == kRecords ? records : scene;
}

void setDocumentLabel(benchmark::State& state, const std::string& text) {
  state.SetLabel(state.range(0) == kRecords ? "records" : "scene");
  state.counters["doc_MB"] = double(text.size()) / 1e6;
}

void BM_JsonLoad(benchmark::State& state) {
  const std::string& text = documentText(int(state.range(0)));
  double packBytes = 0;
  for (auto _ : state) {
    zuMemoryBuffer::Handle b = zuPackJsonSerializer::load(text.c_str(), int64_t(text.size()), false, 2);
    if (!b) state.SkipWithError("the document did not load");
    benchmark::DoNotOptimize(b.get());
    packBytes = b ? double(b->size()) : 0;
  }
  setDocumentLabel(state, text);
  state.counters["pack_MB"] = packBytes / 1e6;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JsonLoad)->Arg(kRecords)->Arg(kScene)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse(benchmark::State& state) {
  const std::string& text = documentText(int(state.range(0)));
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(text.c_str(), text.size());
    if (d.HasParseError()) state.SkipWithError("the document did not parse");
    benchmark::DoNotOptimize(d.Size());
  }
  setDocumentLabel(state, text);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_RapidJsonParse)->Arg(kRecords)->Arg(kScene)->Unit(benchmark::kMillisecond);

void BM_SimdJsonParse(benchmark::State& state) {
  const std::string& text = documentText(int(state.range(0)));
  const simdjson::padded_string padded(text);
  simdjson::dom::parser parser;  // reused, as simdjson is meant to be used
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root)) state.SkipWithError("the document did not parse");
    benchmark::DoNotOptimize(root);
  }
  setDocumentLabel(state, text);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SimdJsonParse)->Arg(kRecords)->Arg(kScene)->Unit(benchmark::kMillisecond);

void BM_NlohmannJsonParse(benchmark::State& state) {
  const std::string& text = documentText(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text).size());
  setDocumentLabel(state, text);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_NlohmannJsonParse)->Arg(kRecords)->Arg(kScene)->Unit(benchmark::kMillisecond);

const zuMemoryBuffer::Handle& loadedPack(int which) {
  static const zuMemoryBuffer::Handle records =
      zuPackJsonSerializer::load(documentText(kRecords).c_str(), int64_t(documentText(kRecords).size()), false, 2);
  static const zuMemoryBuffer::Handle scene =
      zuPackJsonSerializer::load(documentText(kScene).c_str(), int64_t(documentText(kScene).size()), false, 2);
  return which == kRecords ? records : scene;
}

// Dumps compare times on the same tree: the pack's text and nlohmann's differ in size (float digits).
void BM_JsonDump(benchmark::State& state) {
  const zuPackVar root = zuPackVar::fromBuffer(loadedPack(int(state.range(0))).get());
  std::string out;
  for (auto _ : state) {
    zuPackJsonSerializer::dumpToString(out, root, nullptr, true);
    benchmark::DoNotOptimize(out.size());
  }
  setDocumentLabel(state, documentText(int(state.range(0))));
  state.counters["out_MB"] = double(out.size()) / 1e6;
}
BENCHMARK(BM_JsonDump)->Arg(kRecords)->Arg(kScene)->Unit(benchmark::kMillisecond);

void BM_NlohmannJsonDump(benchmark::State& state) {
  const nlohmann::json j = nlohmann::json::parse(documentText(int(state.range(0))));
  size_t size = 0;
  for (auto _ : state) {
    size = j.dump().size();
    benchmark::DoNotOptimize(size);
  }
  setDocumentLabel(state, documentText(int(state.range(0))));
  state.counters["out_MB"] = double(size) / 1e6;
}
BENCHMARK(BM_NlohmannJsonDump)->Arg(kRecords)->Arg(kScene)->Unit(benchmark::kMillisecond);

const std::string& yamlText() {
  static const std::string text = zuPackYamlSerializer::dumpToString(zuPackVar::fromBuffer(loadedPack(kRecords).get()));
  return text;
}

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
