// The timeline player's frame walk: 100 and 1000 players, each on a node of its own with a float
// property, playing one shared repeating source of 120 frames with 50 or 500 clips (every other one a
// property clip on the node's float, the others notify clips to a counting handler; starts spread
// over the timeline, spans of 3 to 8 frames), updated by 1 or 3 frames per iteration. The counter
// "allocs" is the allocations (global new and engine blocks) per iteration once every player has run
// the timeline through twice; the goal is none under 512 clips. "events" counts the notify events per
// iteration (the clips do run).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/counting_new.h"
#include "zu/foundation/memory.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/node.h"
#include "zu/sg/propertydatabase.h"
#include "zu/tml/timelineplayer.h"
#include "zu/tml/timelinesource.h"

namespace {

using zu::tml::zuTimelinePlayer;

class ValuePiece : public zu::sg::zuMatterTrait<ValuePiece, zu::sg::zuPiece> {
public:
  ValuePiece() {
    setName(zuInternedString("value"));
    ensurePropertyTable<ValuePiece>();
  }
  float value = 0;

  static void registerProperties(zu::sg::zuPropertyTable* table) {
    using namespace zu::sg;
    table->add(zuPropertyDescriptor(
        "value", zuPropertyType::FLOAT,
        [](zuMatter* o, const zuPropertyDescriptor*) {
          const float v = cast<ValuePiece>(o)->value;
          return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v); });
        },
        [](zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) { cast<ValuePiece>(o)->value = v.toFloat(0.0f); }));
  }
};

zuShortName16 timelineName() {
  zuShortName16 n;
  n.assign("bench");
  return n;
}

class Scene {
public:
  Scene(int players, int clips) : db_(new zu::sg::zuPropertyDatabase()) {
    source_ = zuGrab<zu::tml::zuTimelineSource>(new zu::tml::zuTimelineSource);
    zu::tml::zuTimelineData* data = zu::tml::zuTimelineData::create();
    data->duration = 120;
    data->repeat = true;
    auto track = std::make_unique<zu::tml::zuTimelineSourceTrack>();
    track->targets.push_back(zuInternedString(":value"));
    data->tracks.push_back(std::move(track));
    for (int i = 0; i < clips; ++i) {
      std::unique_ptr<zu::tml::zuTimelineClip> clip;
      if (i % 2 == 0) {
        auto p = std::make_unique<zu::tml::zuPropertyClip>();
        p->target = zuInternedString("value");
        p->keyStart.value.f = 0.0f;
        p->keyEnd.value.f = float(i);
        clip = std::move(p);
      } else {
        auto n = std::make_unique<zu::tml::zuNotifyClip>();
        n->param = zuPackVar::fromWriter([i](zuPackWriter& w) { w.writeInt(i); });
        clip = std::move(n);
      }
      clip->trackIndex = 0;
      clip->frame = (i * 13) % 120;
      clip->duration = 3 + i % 6;
      data->clips.push_back(std::move(clip));
    }
    source_->setData(data);
    const zuTimelinePlayer::NotifyHandler handler([this](tov::NotifyEvent, const zu::tml::zuNotifyRecord&) { ++events_; });
    for (int i = 0; i < players; ++i) {
      zuGrab<zu::sg::zuNode> node = zu::sg::zuNode::create();
      zuGrab<ValuePiece> value(new ValuePiece);
      value->setOwner(node.get());
      zuGrab<zuTimelinePlayer> player = zuTimelinePlayer::create();
      player->setOwner(node.get(), true);
      player->setNotifyHandler(handler);
      player->bindTimeline(timelineName(), source_.get());
      player->playTimeline(timelineName(), 0);
      player->update(0);
      players_.push_back(player.get());
      nodes_.push_back(std::move(node));
    }
  }
  ~Scene() {
    for (zuGrab<zu::sg::zuNode>& n : nodes_) n->destroy();
    nodes_.clear();
    source_ = nullptr;
    db_->destroy();
  }
  void frame(int32_t delta) {
    for (zuTimelinePlayer* p : players_) p->update(delta);
  }
  int64_t events() const { return events_; }

private:
  zu::sg::zuPropertyDatabase* db_;
  zuGrab<zu::tml::zuTimelineSource> source_;
  std::vector<zuGrab<zu::sg::zuNode>> nodes_;
  std::vector<zuTimelinePlayer*> players_;
  int64_t events_ = 0;
};

void PlayerUpdate(benchmark::State& state) {
  Scene scene(int(state.range(0)), int(state.range(1)));
  const int32_t delta = int32_t(state.range(2)) * 2000;
  for (int f = 0; f < 240; ++f) scene.frame(2000);   // twice through: every block and list has grown
  const uint64_t before = gAllocations.load();
  const int64_t eventsBefore = scene.events();
  for (auto _ : state) scene.frame(delta);
  state.counters["allocs"] = benchmark::Counter(double(gAllocations.load() - before), benchmark::Counter::kAvgIterations);
  // Notify events handled per iteration: the clips do run.
  state.counters["events"] = benchmark::Counter(double(scene.events() - eventsBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(PlayerUpdate)->ArgsProduct({{100, 1000}, {50, 500}, {1, 3}})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  auto provider = std::make_unique<zuMemoryProvider>();
  zuSetMemoryBacktraceEnable(0);
  return runBenchmarksCountingEngineBlocks(argc, argv);
}
