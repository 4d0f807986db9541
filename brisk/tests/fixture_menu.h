#pragma once

// The fixture menu the program picture tests open: three buttons in a row (design 1280 x 720), the
// cursor's still pictures, and the application's sub-frame that opens the menu at once.

#include <functional>
#include <memory>
#include <string>

#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/subframegui.h"
#include "brisk/fw/util/fileutil.h"
#include "brisk/fw/vfx/vfxmanager.h"
#include "gui/core/guimanager.h"
#include "gui/menu/guitransitionmanager.h"
#include "brisk/tools/overlaysheets.h"
#include "gui/widgets/buttoncomponentnode.h"

namespace brisk::fw::testing {

inline std::string place(int x, int y, int w, int h) {
  return "<Position><X>" + std::to_string(x) + "</X><Y>" + std::to_string(y) + "</Y></Position><Size><X>" +
         std::to_string(w) + "</X><Y>" + std::to_string(h) + "</Y></Size>";
}
// A plain rectangle of one colour.
inline std::string plainImage(const char* name, int x, int y, int w, int h, float r, float g, float b) {
  const auto channel = [](float v) { return std::to_string(v); };
  return std::string("<ImageNode><Name>") + name + "</Name>" + place(x, y, w, h) + "<MulColor><X>" + channel(r) +
         "</X><Y>" + channel(g) + "</Y><Z>" + channel(b) +
         "</Z></MulColor><Children/><ImageAssetLabel/><NoTexture>true</NoTexture></ImageNode>";
}
inline std::string hitArea(const char* name, int w, int h) {
  return std::string("<CollisionNode><Name>") + name + "</Name>" + place(0, 0, w, h) + "<Children/></CollisionNode>";
}
// A button of 300 x 120 at (x, 300) whose face is a plain rectangle, with its collision node.
inline std::string fixtureButton(const char* name, int x, float r, float g, float b) {
  return std::string("<ButtonComponentNode><Name>") + name + "</Name>" + place(x, 300, 300, 120) + "<Children>" +
         plainImage("face", 0, 0, 300, 120, r, g, b) + hitArea("hit", 300, 120) +
         "</Children><Label/><TextName/><CollisionName>hit</CollisionName><ActionParam>" + name +
         "</ActionParam></ButtonComponentNode>";
}
// The menu's layer: the buttons "left", "middle" and "right", then `extra` nodes of the page.
inline std::string fixtureLayer(const std::string& extra = "") {
  return "<Layer><ResolutionWidth>1280</ResolutionWidth><ResolutionHeight>720</ResolutionHeight><Widgets>"
         "<WidgetNode><Name>page</Name>" +
         place(0, 0, 1280, 720) + "<Children>" + fixtureButton("left", 100, 0.8f, 0.2f, 0.2f) +
         fixtureButton("middle", 500, 0.2f, 0.8f, 0.2f) + fixtureButton("right", 900, 0.2f, 0.2f, 0.8f) + extra +
         "</Children></WidgetNode></Widgets></Layer>";
}

// The program's cursor data held still: the arrow while the focus moves, the pointer inside the
// button's left edge once it rests (no nudge), so that the frames do not depend on the time.
constexpr char kStillCursor[] =
    "brisk {\n  base_screen_width: 1280\n  base_screen_height: 720\n  base_cursor_offset_x: 0\n"
    "  base_cursor_offset_y: 0\n  normal_texture: 0\n  normal_animation: -1\n  wait_texture: 1\n"
    "  wait_animation: -1\n  fade_in_sec: 0.2\n  fade_out_sec: 0.2\n  cursor_img_num: 2\n"
    "  image0_texture: root/system/cursor_arrow.png\n  image0_offset_x: 16\n  image0_offset_y: 16\n"
    "  image1_texture: root/system/cursor_wait.png\n  image1_offset_x: 12\n}\n";

// The still cursor and the menu "buttons" of the layer under the data root.
inline void writeFixtureMenu(const std::string& dataRoot, const std::string& layer) {
  ASSERT_TRUE(tools::writeTextFile(dataRoot + "/root/system/cursor.config", kStillCursor));
  ASSERT_TRUE(tools::writeTextFile(dataRoot + "/.brisk/gui/layers/buttons.gut", layer));
  ASSERT_TRUE(tools::writeTextFile(dataRoot + "/.brisk/gui/frame/buttons.xml",
                                   "<root><menu><hLayer><layer>buttons</layer></hLayer></menu></root>"));
}

inline mk::gui::GuiManager* guiManager() {
  std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
  return main ? main->guiManager() : nullptr;
}

// The application's sub-frame: the screen faded in, the system GUI started as the game's application
// starts it (its fonts read), the menu "buttons" loaded and opened at once; `prepare` sees the
// manager before the menu opens.
class FixtureMenuSubFrame final : public frame::FrameBase {
public:
  explicit FixtureMenuSubFrame(std::function<void(mk::gui::GuiManager*)> prepare) : prepare_(std::move(prepare)) {}
  int onInitialize(float) override {
    if (vfx::VfxManager* vfx = vfx::VfxManager::instance()) vfx->fadeFromBlack(0.0f, nutmeg::NmQID());
    if (std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance()) setupGui(*main);
    mk::gui::GuiManager* manager = guiManager();
    if (manager == nullptr || manager->loadMenu("buttons") == nullptr) return 1;
    if (prepare_) prepare_(manager);
    manager->getTransitionManager()->pushMenu(nutmeg::NmQID("buttons"), 0, 0.0f);
    return 1;
  }
  int onUpdate(float) override { return 0; }
  int onFinalize(float) override { return 1; }

private:
  std::function<void(mk::gui::GuiManager*)> prepare_;
};

}  // namespace brisk::fw::testing
