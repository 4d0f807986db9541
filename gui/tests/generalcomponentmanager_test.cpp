#include "gui/core/generalcomponentmanager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "gui/tests/nmlog_capture.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/guilayer.h"

namespace mk::gui {
namespace {

using nutmeg::NmQID;
using nutmeg::NmRefCounted;
using nutmeg::testing::capturedLines;
using nutmeg::testing::countLines;

// A component that reports the layer it belongs to when it is destroyed.
struct TrackedComponent final : ComponentNode {
  explicit TrackedComponent(std::map<std::string, const GuiLayer*>& deaths, std::string name)
      : deaths_(deaths), name_(std::move(name)) {}
  // The destructor body runs before the ComponentNode part is torn down, so getLayer() still gives
  // the layer set at that moment.
  ~TrackedComponent() override { deaths_[name_] = getLayer(); }
  std::map<std::string, const GuiLayer*>& deaths_;
  std::string name_;
};

// Components built from a list of available names instead of component files; their deaths are
// recorded in the test's map, which outlives the manager.
struct ListedComponents final : GeneralComponentManager {
  explicit ListedComponents(std::map<std::string, const GuiLayer*>& deathMap)
      : GeneralComponentManager(nullptr), deaths(deathMap) {}
  // Counts the attempt before looking the name up, so failed builds are counted too. Returning
  // null stands for a component file that can't be loaded.
  ComponentNode* buildComponent(const char* name, GuiLayer* /*layer*/) override {
    ++builds[name];
    return available.count(name) ? new TrackedComponent(deaths, name) : nullptr;
  }
  std::set<std::string> available{"shared", "alone"};
  std::map<std::string, int> builds;
  std::map<std::string, const GuiLayer*>& deaths;
};

NmRefCounted<GuiLayer> makeLayer(const char* name) { return NmRefCounted<GuiLayer>(new GuiLayer(NmQID(name))); }

TEST(GeneralComponentManager, LayersShareAComponentUntilTheLastOneGoes) {
  nutmeg::testing::captureLog();
  // Declared before the manager and so destroyed after it, because component destructors write
  // into this map.
  std::map<std::string, const GuiLayer*> deaths;
  auto components = std::make_unique<ListedComponents>(deaths);
  NmRefCounted<GuiLayer> first = makeLayer("first"), second = makeLayer("second");
  ComponentNode* shared = components->getComponent("shared", first.get());
  ASSERT_NE(shared, nullptr);
  // The second layer gets the same object: one build, two users.
  EXPECT_EQ(components->getComponent("shared", second.get()), shared);
  EXPECT_EQ(components->builds["shared"], 1);
  EXPECT_EQ(shared->userCount, 2u);
  EXPECT_EQ(first->componentFiles, std::vector<std::string>{"shared"});

  components->releaseLayerComponents(first.get());
  // Releasing the first layer takes away one user of two, so the component has to stay findable.
  EXPECT_EQ(components->findComponent("shared"), shared);
  EXPECT_EQ(shared->userCount, 1u);
  components->releaseLayerComponents(second.get());
  EXPECT_EQ(components->componentCount(), 0u);
  // It was built for the first layer but names the second at its death, so it is not left pointing
  // at a layer that has already let go.
  EXPECT_EQ(deaths.at("shared"), second.get());  // destroyed as the last layer's

  // A name a layer noted twice is released twice.
  NmRefCounted<GuiLayer> twice = makeLayer("twice");
  components->getComponent("shared", twice.get());
  components->getComponent("shared", twice.get());
  // One build from before the component was destroyed and one now; the second request of this
  // layer adds a user, not a build.
  EXPECT_EQ(components->builds["shared"], 2);
  components->releaseLayerComponents(twice.get());
  EXPECT_EQ(components->componentCount(), 0u);
  EXPECT_TRUE(capturedLines().empty());
}

TEST(GeneralComponentManager, AFailedLoadHoldsNothingAndIsTriedAgain) {
  nutmeg::testing::captureLog();
  std::map<std::string, const GuiLayer*> deaths;
  ListedComponents components(deaths);
  NmRefCounted<GuiLayer> layer = makeLayer("layer");
  EXPECT_EQ(components.getComponent("missing", layer.get()), nullptr);
  EXPECT_EQ(components.getComponent("missing", layer.get()), nullptr);
  // A failure is not remembered: each request tries to build again, and each try logs its own
  // line.
  EXPECT_EQ(components.builds["missing"], 2);
  EXPECT_EQ(components.componentCount(), 0u);
  EXPECT_EQ(layer->componentFiles, (std::vector<std::string>{"missing", "missing"}));  // noted all the same
  EXPECT_EQ(countLines(300, "GeneralComponentManager::loadComponentFile(missing) コンポーネントファイルの読み込みに失敗"), 2);
  // The layer still lists "missing" twice, so the release has to cope with names that have no
  // component behind them.
  components.releaseLayerComponents(layer.get());  // nothing held: nothing happens
}

TEST(GeneralComponentManager, ComponentsStillInUseGoWithTheManagerAndAreListedByTheDump) {
  std::map<std::string, const GuiLayer*> deaths;
  auto components = std::make_unique<ListedComponents>(deaths);
  NmRefCounted<GuiLayer> layer = makeLayer("layer");
  components->getComponent("shared", layer.get());
  ComponentNode* alone = components->getComponent("alone", nullptr);  // counted, never released by a layer
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->userCount, 1u);

  nutmeg::testing::captureLog();
  components->dump();
  EXPECT_EQ(countLines(200, "general component count 2"), 1);
  EXPECT_EQ(countLines(200, "general component : alone"), 1);
  EXPECT_EQ(countLines(200, "general component : shared"), 1);
  ASSERT_EQ(capturedLines().size(), 3u);
  // Entry 0 is the count, so entry 1 is the first name. "alone" comes first although it was
  // requested after "shared".
  EXPECT_NE(capturedLines()[1].second.find("alone"), std::string::npos);  // in name order

  components.reset();  // as a reset of the manager does, whatever the users
  EXPECT_EQ(deaths.size(), 2u);
  // Unlike a release by a layer, destruction with the manager finds the component's layer already
  // cleared.
  EXPECT_EQ(deaths.at("shared"), nullptr);
  // The manager leaves the layer's list as it was, so the list can name components that no longer
  // exist.
  EXPECT_EQ(layer->componentFiles, std::vector<std::string>{"shared"});
}

}  // namespace
}  // namespace mk::gui
