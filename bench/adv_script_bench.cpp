// The scenario script engine: parsing a generated 50,000-command script against tinyxml2's parse of
// the same text (alone, and with one read of every attribute), destroying it, one step over 1,000
// instant commands, a seek to the last line and the per-frame look-ahead over 5,000 commands.
//
// BM_MakeRecords is the floor the command records put under the parse: the same 50,000 commands made
// in a script's node memory and linked as the parse links them, with nothing read into them. The
// parse's floor is tinyxml2's parse with every attribute read plus this row.
//
// "faults" counts the minor page faults of an iteration: memory the system maps for the first time.
// The rows compare alike only when they take memory the process already holds (0 or near it): a row
// whose memory went back to the system between iterations pays its first touch again each time.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "game/script/adv_node_arena.h"
#include "game/script/adv_script_engine.h"
#include "game/script/scenario_factory.h"

namespace {

using brisk::game::AdvScriptEngine;

// A scenario of the usual mix: set-ups, messages, sound, values and a resolve now and then.
std::string makeScript(int commands) {
  static const char* const kCommands[] = {
      R"(<message speaker="Mio" voice="v%d" text="Line %d of the scene.\wAnd more."/>)",
      R"(<bg id="room%d" pos="0,0,%d"/>)",
      R"(<chara id="mio" img_base="mio_%d" pos="%d,0,0" opacity="1"/>)",
      R"(<se_play id="se%d" fadetime="%d"/>)",
      R"(<compute ope="count,add,%d" note="%d"/>)",
      R"(<value_save key="k%d" value="%d"/>)",
      R"(<camera pos="0,%d,-100" zoom="%d"/>)",
      R"(<resolve way="cross_fade" time="%d" postdelay="%d"/>)",
  };
  std::string text = "<node>\n";
  char line[256];
  for (int i = 0; i < commands; ++i) {
    std::snprintf(line, sizeof(line), kCommands[i % 8], i, i);
    text += "  ";
    text += line;
    text.insert(text.size() - 2, " __line__=\"" + std::to_string(i + 2) + "\"");
    text += "\n";
  }
  return text + "</node>\n";
}

// Commands that finish in the step that starts them and raise no handler.
std::string makeInstantScript(int commands) {
  std::string text = "<node>";
  for (int i = 0; i < commands; ++i) {
    text += i % 2 ? R"(<value_save key="k" value="v"/>)" : R"(<compute imm_cond="true" ope="count,add,1"/>)";
  }
  return text + "</node>";
}

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Minor page faults of the process per iteration, the timed part only: memory touched for the first time.
class FaultCounter {
 public:
  void pause() { counted_ += minorFaults() - from_; }
  void resume() { from_ = minorFaults(); }
  void report(benchmark::State& state) {
    pause();
    state.counters["faults"] = double(counted_) / double(std::max<int64_t>(state.iterations(), 1));
  }

 private:
  long from_ = minorFaults();
  long counted_ = 0;
};

const std::string& bigScript() {
  static const std::string text = makeScript(50000);
  return text;
}

void BM_ParseScript(benchmark::State& state) {
  AdvScriptEngine engine;
  bigScript();
  FaultCounter faults;
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine.loadScript("big", bigScript().c_str()));
    state.PauseTiming();
    faults.pause();
    engine.scripts.clear();
    faults.resume();
    state.ResumeTiming();
  }
  faults.report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bigScript().size()));
}
BENCHMARK(BM_ParseScript)->Unit(benchmark::kMillisecond);

void BM_Tinyxml2ParseOnly(benchmark::State& state) {
  bigScript();
  FaultCounter faults;
  for (auto _ : state) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    benchmark::DoNotOptimize(document.Parse(bigScript().c_str()));
  }
  faults.report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bigScript().size()));
}
BENCHMARK(BM_Tinyxml2ParseOnly)->Unit(benchmark::kMillisecond);

// tinyxml2 hands attribute texts out lazily, resolving entities on first access: the parse plus one
// read of every element's attributes is the floor under any reader of the document.
void readAttributes(const tinyxml2::XMLElement& element, size_t& bytes) {
  for (const tinyxml2::XMLAttribute* attribute = element.FirstAttribute(); attribute; attribute = attribute->Next()) {
    bytes += std::strlen(attribute->Name()) + std::strlen(attribute->Value());
  }
  for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement()) {
    readAttributes(*child, bytes);
  }
}

void BM_Tinyxml2ParseAndReadAttributes(benchmark::State& state) {
  bigScript();
  FaultCounter faults;
  for (auto _ : state) {
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    document.Parse(bigScript().c_str());
    size_t bytes = 0;
    readAttributes(*document.RootElement(), bytes);
    benchmark::DoNotOptimize(bytes);
  }
  faults.report(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bigScript().size()));
}
BENCHMARK(BM_Tinyxml2ParseAndReadAttributes)->Unit(benchmark::kMillisecond);

void BM_MakeRecords(benchmark::State& state) {
  static const char* const kNames[] = {"message", "bg", "chara", "se_play", "compute", "value_save", "camera", "resolve"};
  constexpr int kCommands = 50000;
  FaultCounter faults;
  for (auto _ : state) {
    auto arena = std::make_shared<brisk::game::AdvNodeArena>();
    std::shared_ptr<brisk::game::ScenarioCommand> root = brisk::game::createScenarioCommand("node", arena);
    brisk::game::ScenarioCommand* last = nullptr;
    for (int i = 0; i < kCommands; ++i) {
      std::shared_ptr<brisk::game::ScenarioCommand> node = brisk::game::createScenarioCommand(kNames[i % 8], arena);
      node->parent = root.get();
      brisk::game::ScenarioCommand* linked = node.get();
      (last ? last->nextSibling : root->firstChild) = std::move(node);
      last = linked;
    }
    benchmark::DoNotOptimize(root.get());
    state.PauseTiming();
    faults.pause();
    root.reset();
    arena.reset();
    faults.resume();
    state.ResumeTiming();
  }
  faults.report(state);
}
BENCHMARK(BM_MakeRecords)->Unit(benchmark::kMillisecond);

void BM_DestroyScript(benchmark::State& state) {
  AdvScriptEngine engine;
  for (auto _ : state) {
    state.PauseTiming();
    engine.loadScript("big", bigScript().c_str());
    state.ResumeTiming();
    engine.scripts.clear();
  }
}
BENCHMARK(BM_DestroyScript)->Unit(benchmark::kMillisecond);

void BM_StepThousandInstantCommands(benchmark::State& state) {
  AdvScriptEngine engine;
  auto root = engine.loadScript("instant", makeInstantScript(1000).c_str());
  for (auto _ : state) {
    state.PauseTiming();
    engine.setCurrentChecked(root.get());
    state.ResumeTiming();
    benchmark::DoNotOptimize(engine.step(1.0f / 60.0f));
  }
}
BENCHMARK(BM_StepThousandInstantCommands)->Unit(benchmark::kMicrosecond);

void BM_SeekToLastLine(benchmark::State& state) {
  AdvScriptEngine engine;
  auto root = engine.loadScript("big", bigScript().c_str());
  for (auto _ : state) {
    state.PauseTiming();
    engine.setCurrentChecked(root.get());
    state.ResumeTiming();
    benchmark::DoNotOptimize(engine.seekToLine(50001));
  }
}
BENCHMARK(BM_SeekToLastLine)->Unit(benchmark::kMillisecond);

// The step's look-ahead each frame, with the commands ahead already prepared.
void BM_PreloadAheadFiveThousand(benchmark::State& state) {
  AdvScriptEngine engine;
  auto root = engine.loadScript("ahead", makeInstantScript(5000).c_str());
  engine.setCurrentChecked(root.get());
  engine.preloadAhead(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(engine.preloadAhead(1));
  }
}
BENCHMARK(BM_PreloadAheadFiveThousand)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
