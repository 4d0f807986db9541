// The save document and the system-data save job.
//
// SystemDocumentWrite / SystemDocumentRead: a system-data document of 10,000 read lines (ten
// scripts of 1,000 lines, 50 values, 200 labels) made from a store and read back into a fresh one.
// TinyXml2Write / TinyXml2Read are the same document built with the same tinyxml2 calls from plain
// arrays and printed, and parsed with every attribute read, without a store: the goal is within 1.3x.
// SaveSystemDataFrameThread: what a system-data save costs the frame thread through the job path:
// the row's time is the save's own call (the document made, handed to the document record and
// queued; the goal is under 1 ms); worst_step_ms is the largest single step of the job list in the
// frames after it (the values written to the save service and the request queued) and
// frame_thread_ms the frame thread's whole share, not the worker's. Rows for a demo-sized store
// (300 lines) and the 10,000 lines. SaveSystemDataFrameThreadMadeAside: the same with the document
// made on a thread of its own, the frame handing the values over.
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/test_support.h"
#include "brisk/fw/db/database.h"
#include "game/save/savedocument.h"
#include "game/save/saverecords.h"

namespace {

using brisk::game::AdvValueStore;
using Clock = std::chrono::steady_clock;

constexpr int kScripts = 10;

AdvValueStore makeStore(int lines) {
  AdvValueStore store;
  for (int i = 0; i < 50; ++i) store.systemValues["flag_" + std::to_string(i)] = std::to_string(i * 7);
  for (int s = 0; s < kScripts; ++s) {
    char script[64];
    std::snprintf(script, sizeof script, "scr/chapter%02d.xml", s);
    std::set<int>& set = store.readLines[script];
    for (int i = 0; i < lines / kScripts; ++i) set.insert(i * 3 + 1);
    for (int i = 0; i < 20; ++i) store.readLabels[script].insert("label_" + std::to_string(i));
  }
  return store;
}

const AdvValueStore& bigStore() {
  static const AdvValueStore store = makeStore(10000);
  return store;
}

void SystemDocumentWrite(benchmark::State& state) {
  const AdvValueStore& store = bigStore();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = brisk::game::makeSystemDataDocument(store);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(SystemDocumentWrite)->Unit(benchmark::kMillisecond);

void SystemDocumentRead(benchmark::State& state) {
  const std::string text = brisk::game::makeSystemDataDocument(bigStore());
  for (auto _ : state) {
    AdvValueStore store;
    if (!brisk::game::loadSystemDataDocument(store, text)) state.SkipWithError("not read");
    benchmark::DoNotOptimize(store);
  }
}
BENCHMARK(SystemDocumentRead)->Unit(benchmark::kMillisecond);

// The same document's contents as plain arrays: what tinyxml2 alone is handed.
struct PlainDocument {
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::pair<std::string, std::vector<int>>> lines;
  std::vector<std::pair<std::string, std::vector<std::string>>> labels;
};

const PlainDocument& plain() {
  static const PlainDocument document = [] {
    PlainDocument out;
    const AdvValueStore& store = bigStore();
    for (const auto& entry : store.systemValues) out.values.push_back(entry);
    for (const auto& [script, set] : store.readLines) out.lines.emplace_back(script, std::vector<int>(set.begin(), set.end()));
    for (const auto& [script, set] : store.readLabels)
      out.labels.emplace_back(script, std::vector<std::string>(set.begin(), set.end()));
    return out;
  }();
  return document;
}

void TinyXml2Write(benchmark::State& state) {
  const PlainDocument& source = plain();
  for (auto _ : state) {
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement* root = document.NewElement("save");
    document.InsertEndChild(root);
    tinyxml2::XMLElement* section = document.NewElement("system_data");
    root->InsertEndChild(section);
    for (const auto& [key, value] : source.values) {
      tinyxml2::XMLElement* element = document.NewElement("value");
      element->SetAttribute("key", key.c_str());
      element->SetAttribute("value", value.c_str());
      section->InsertEndChild(element);
    }
    for (const auto& [script, lines] : source.lines) {
      tinyxml2::XMLElement* element = document.NewElement("read_line");
      element->SetAttribute("key", script.c_str());
      for (int line : lines) element->InsertNewChildElement("line")->SetAttribute("value", line);
      section->InsertEndChild(element);
    }
    for (const auto& [script, labels] : source.labels) {
      tinyxml2::XMLElement* element = document.NewElement("read_label");
      element->SetAttribute("key", script.c_str());
      for (const std::string& label : labels) element->InsertNewChildElement("label")->SetAttribute("value", label.c_str());
      section->InsertEndChild(element);
    }
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    std::string text(printer.CStr(), size_t(printer.CStrSize() - 1));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(TinyXml2Write)->Unit(benchmark::kMillisecond);

void TinyXml2Read(benchmark::State& state) {
  const std::string text = brisk::game::makeSystemDataDocument(bigStore());
  for (auto _ : state) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    document.Parse(text.data(), text.size());
    size_t seen = 0;
    const tinyxml2::XMLElement* section = document.RootElement()->FirstChildElement("system_data");
    for (const tinyxml2::XMLElement* e = section->FirstChildElement(); e; e = e->NextSiblingElement()) {
      seen += e->Attribute("key") ? 1 : 0;
      for (const tinyxml2::XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
        seen += size_t(c->IntAttribute("value")) + (c->Attribute("value") ? 1 : 0);
    }
    benchmark::DoNotOptimize(seen);
  }
}
BENCHMARK(TinyXml2Read)->Unit(benchmark::kMillisecond);

// The save service over a temporary folder for the whole program.
struct SaveService {
  SaveService() {
    brisk::fw::db::Database::create();
    while (!brisk::fw::db::Database::instance()->open(folder.path())) {
    }
  }
  ~SaveService() {
    while (!brisk::fw::db::Database::instance()->close()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    brisk::fw::db::Database::destroy();
  }
  platform_test::TempFolder folder;
};

// One for the program: every row saves through it, and it closes the database once at exit.
SaveService& saveService() {
  static SaveService service;
  return service;
}

// One system-data save as the frame sees it: `call` is the save's own call (the view's
// saveSystemData), timed as the row's time; then the job list is stepped once a frame until the
// worker is done, its largest step and the frame thread's total in the counters.
template <typename Call>
void frameThreadRow(benchmark::State& state, Call call) {
  saveService();
  const AdvValueStore store = makeStore(int(state.range(0)));
  brisk::game::SaveJobList list;
  brisk::game::DocumentRecord record;
  double worstStep = 0;
  double total = 0;
  int64_t saves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    AdvValueStore values = store;
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    call(list, record, std::move(values));
    const double callSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    double frameThread = callSeconds;
    while (!list.empty()) {
      const Clock::time_point step = Clock::now();
      list.step();
      const double stepSeconds = std::chrono::duration<double>(Clock::now() - step).count();
      worstStep = std::max(worstStep, stepSeconds);
      frameThread += stepSeconds;
      // The next frame.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    total += frameThread;
    ++saves;
    state.SetIterationTime(callSeconds);
  }
  if (record.hasFailed()) state.SkipWithError("the save failed");
  state.counters["worst_step_ms"] = worstStep * 1e3;
  state.counters["frame_thread_ms"] = saves ? total / double(saves) * 1e3 : 0.0;
}

void SaveSystemDataFrameThread(benchmark::State& state) {
  frameThreadRow(state, [](brisk::game::SaveJobList& list, brisk::game::DocumentRecord& record, AdvValueStore values) {
    record.setText(brisk::game::makeSystemDataDocument(values));
    record.queueSave(list, brisk::game::DocumentRecord::kSystemDocumentSlot);
  });
}
BENCHMARK(SaveSystemDataFrameThread)->Arg(300)->Arg(10000)->Iterations(40)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same save with the document made on its own thread: the frame hands the values over (moved,
// as the view's copy of the player's values is).
void SaveSystemDataFrameThreadMadeAside(benchmark::State& state) {
  frameThreadRow(state, [](brisk::game::SaveJobList& list, brisk::game::DocumentRecord& record, AdvValueStore values) {
    record.queueSystemDocumentSave(list, brisk::game::DocumentRecord::kSystemDocumentSlot, std::move(values));
  });
}
BENCHMARK(SaveSystemDataFrameThreadMadeAside)->Arg(300)->Arg(10000)->Iterations(40)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The adventure view's saveSystemData as the frame runs it: the player's values copied out of the
// engine (counted here), then handed over to be made into the document aside.
void SaveSystemDataViewPath(benchmark::State& state) {
  const AdvValueStore engine = makeStore(int(state.range(0)));
  frameThreadRow(state, [&engine](brisk::game::SaveJobList& list, brisk::game::DocumentRecord& record, AdvValueStore) {
    AdvValueStore copy = engine;
    record.queueSystemDocumentSave(list, brisk::game::DocumentRecord::kSystemDocumentSlot, std::move(copy));
  });
}
BENCHMARK(SaveSystemDataViewPath)->Arg(300)->Arg(10000)->Iterations(40)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
