// Touch dispatch: a manager's update with 200 collision nodes on an open layer (a grid of 20 x 10 over
// 1280 x 720) and two touches held on two of them, each moved every update (multi-touch on, so each
// move reaches its own touch). A frame is the two move records handed to the touch manager, the
// manager's update (the touch merge, the back check, the dispatch over the 200 nodes for each touch)
// and the 200 nodes' frame updates (two of which follow their touch). Goal: no allocation, under
// 20 µs. Allocations after warm-up are counted: the engine allocator's (the program's operator new)
// and the GUI memory space's blocks.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/allocation_count.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "bench/gui_bench_support.h"
#include "gui/input/guitouchmanager.h"
#include "gui/nodes/guilayer.h"
#include "gui/widgets/collisionnode.h"

namespace {

constexpr float kFrame = 1.0f / 120.0f;

// Counts what the nodes hear, so that the calls are not optimised away.
struct CountingListener final : mk::gui::IGuiCollisionListener {
  void onPress(mk::gui::CollisionNode*, int32_t, int32_t) override { ++heard; }
  void onMoveInside(mk::gui::CollisionNode*, int32_t, int32_t) override { ++heard; }
  int64_t heard = 0;
};

void BM_TouchDispatch200Nodes2Touches(benchmark::State& state) {
  using namespace mk::gui;
  GuiSystem* system = new GuiSystem;
  system->initialize();
  GuiManager* manager = system->createManager();
  manager->setScreenRect(1280, 720, 0, 0);
  manager->setMultiTouchAllowed(1);
  system->setMouseMode(0);
  system->setCollisionMode(1);
  nutmeg::NmRefCounted<GuiLayer> layer(new GuiLayer(nutmeg::NmQID("touch")));
  layer->manager = manager;
  layer->opened = true;
  CountingListener listener;
  std::vector<CollisionNode*> nodes;
  for (int32_t row = 0; row < 10; ++row) {
    for (int32_t column = 0; column < 20; ++column) {
      auto* node = new CollisionNode(layer.get(), nullptr);
      node->setPosition(float(column * 64), float(row * 72));
      node->setSize(64.0f, 72.0f);
      node->refresh(0.0f, true);
      node->onSetup();
      node->addListener(&listener);
      nodes.push_back(node);
    }
  }
  const auto frame = [&](const GuiInputEvent* events, int32_t count) {
    manager->getTouchManager()->setTouch(events, count);
    manager->update(kFrame);
    for (CollisionNode* node : nodes) node->update(kFrame, false);
  };
  const GuiInputEvent presses[2] = {{100, 100, 0, 1}, {1000, 600, 0, 1}};
  frame(presses, 2);
  int32_t step = 0;
  const auto moveFrame = [&] {
    const int32_t d = (step++ & 7);
    const GuiInputEvent moves[2] = {{100 + d, 100, 0, 4}, {1000, 600 + d, 0, 4}};
    frame(moves, 2);
  };
  for (int32_t i = 0; i < 16; ++i) moveFrame();
  listener.heard = 0;
  runCountedFrames(state, moveFrame);
  state.counters["heard/frame"] = benchmark::Counter(double(listener.heard) / double(state.iterations()));

  for (CollisionNode* node : nodes) delete node;
  layer = {};
  system->destroyManager(&manager);
  system->finalize();
}
BENCHMARK(BM_TouchDispatch200Nodes2Touches)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
