#include "brisk/fw/frame/application/subframeflapplication.h"

#include "brisk/fw/frame/application/systemdialogqueue.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/subframegui.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/game/iapplication.h"
#include "brisk/src/flcore/fl_manager.h"

namespace brisk::fw::frame::application {
namespace {

using flcore::fl_manager;
using flcore::fl_manager_impl;

// A touch reaches the FL runtime as its first point.
template <typename Call>
void firstPoint(const int32_t* x, const int32_t* y, int32_t count, bool* handled, Call call) {
  fl_manager_impl* fl = fl_manager::current();
  if (fl && count > 0 && x && y) call(*fl, x[0], y[0], handled);
}

}  // namespace

void SubFrameApplication::onLoadedMenu(mk::gui::GuiMenu* menu) { frame_.services().menuApi->registerLoadedMenu(menu); }

int SubFrameFLApplication::setUp() {
  MainFrameServices& services = frame_.services();
  for (;;) {
    switch (setupStep_) {
      case 0:
        services.engine->applyRunSettings();
        setupStep_ = 1;
        continue;
      case 1:
        frame_.applyQuality();
        setupGui(frame_);
        setupStep_ = 2;
        continue;
      case 2: {
        if (!services.menuApi->initialize()) return 0;
        if (mk::gui::GuiManager* gui = systemGui(frame_)) {
          gui->setBehavior(this);
          for (const char* menu : {"dialog.xml", "exaccount.xml", "exacconfirm.xml", "subtitle.xml", "padconfig.xml"})
            gui->loadMenu(menu);
        }
        setupStep_ = 3;
        continue;
      }
      case 3: {
        createSystemDialogQueue();
        game::IApplication* app = getApplication();
        if (!app) {
          logPrintfError("<SubFrameFLApplication> no application is registered");
          setupResult_ = -1;
        } else {
          const int r = app->initialize();
          if (r == 0) return 0;
          setupResult_ = r;
        }
        setupStep_ = 4;
        continue;
      }
      default:
        fadeIn(frame_);
        teardownStep_ = 0;
        return setupResult_;
    }
  }
}

int SubFrameFLApplication::onInitialize(float) {
  const int r = setUp();
  if (r != 0) initState_ = 1;
  return r;
}

void SubFrameFLApplication::onStart() {
  if (game::IApplication* app = getApplication()) app->onStart();
}

void SubFrameFLApplication::onStop() {
  if (game::IApplication* app = getApplication()) app->onStop();
}

int SubFrameFLApplication::updateServices(float frameTime) {
  MainFrameServices& services = frame_.services();
  services.menuApi->update(frameTime);
  services.versionCheck->updatePatchDownloader(frameTime);
  services.versionCheck->update();
  int r = 0;
  if (services.versionCheck->idle()) {
    if (SystemDialogQueue* queue = systemDialogQueue()) queue->step(*services.menuApi);
    if (game::IApplication* app = getApplication()) r = app->update(frameTime);
  }
  if (services.versionCheck->updateRequired()) {
    services.versionCheck->reset();
    r = 1;
  }
  return r;
}

int SubFrameFLApplication::onUpdate(float frameTime) {
  if (const int r = updateServices(frameTime); r != 0) {
    logPrintf("*** SubFrameFLApplication::onUpdate result %d\n", r);
    return r;
  }
  fl_manager_impl* fl = fl_manager::current();
  if (!fl) return -1;
  fl->frameTime_ = frameTime;
  fl->update();
  return fl->exitCode_;
}

void SubFrameFLApplication::onDraw() {
  if (game::IApplication* app = getApplication()) app->postDraw();
}

void SubFrameFLApplication::onDrawBackground() {
  if (game::IApplication* app = getApplication()) app->draw();
}

int SubFrameFLApplication::tearDown() {
  switch (teardownStep_) {
    case 0:
      if (frame_.services().menuApi->finalize()) teardownStep_ = 1;
      return 0;
    case 1: {
      restoreGui(frame_);
      teardownStep_ = 2;
      return 0;
    }
    case 2: {
      game::IApplication* app = getApplication();
      const int r = app ? app->finalize() : 1;
      if (r == 0) return 0;
      result_ = r;
      teardownStep_ = 3;
      return 0;
    }
    default:
      deleteSystemDialogQueue();
      fadeOut(frame_);
      setupStep_ = 0;
      return result_;
  }
}

int SubFrameFLApplication::onFinalize(float) {
  finalizing_ = true;
  for (;;) {
    switch (finalizeState_) {
      case 0:
        if (fl_manager::disposeInstance() != 1) return 0;
        finalizeState_ = 1;
        continue;
      case 1: {
        const int r = tearDown();
        if (r == 0) return 0;
        result_ = r;
        finalizeState_ = 2;
        continue;
      }
      default:
        initState_ = 0;
        return result_;
    }
  }
}

int SubFrameFLApplication::onResolutionChanging(int width, int height) {
  game::IApplication* app = getApplication();
  const int r = app ? app->onResolutionChanging(width, height) : 1;
  return r < 0 ? r : r > 0 ? 1 : 0;
}

int SubFrameFLApplication::onResolutionChanged(int width, int height) {
  game::IApplication* app = getApplication();
  const int r = app ? app->onResolutionChanged(width, height) : 1;
  if (r <= 0) return r;
  if (fl_manager_impl* fl = fl_manager::current())
    fl->resize(width, height);
  else if (!finalizing_)  // a frame that is being finalised (or was) makes no runtime it would not dispose
    fl_manager::createInstance(width, height);
  return 1;
}

void SubFrameFLApplication::onTouchesBegan(const int32_t* x, const int32_t* y, int32_t count, bool* handled) {
  firstPoint(x, y, count, handled, [](fl_manager_impl& fl, int32_t px, int32_t py, bool* h) { fl.touchBegin(px, py, h); });
}

void SubFrameFLApplication::onTouchesEnded(const int32_t* x, const int32_t* y, int32_t count, bool* handled) {
  firstPoint(x, y, count, handled, [](fl_manager_impl& fl, int32_t px, int32_t py, bool* h) { fl.touchEnd(px, py, h); });
}

void SubFrameFLApplication::onTouchesCancelled(const int32_t* x, const int32_t* y, int32_t count, bool* handled) {
  firstPoint(x, y, count, handled, [](fl_manager_impl& fl, int32_t px, int32_t py, bool* h) { fl.touchCancel(px, py, h); });
}

void SubFrameFLApplication::onTouchesMoved(const int32_t* x, const int32_t* y, int32_t count, bool* handled) {
  firstPoint(x, y, count, handled, [](fl_manager_impl& fl, int32_t px, int32_t py, bool* h) { fl.touchMove(px, py, h); });
}

void SubFrameFLApplication::onMouseMove(int32_t x, int32_t y, int32_t buttons, bool* handled) {
  if (fl_manager_impl* fl = fl_manager::current()) fl->mouseMove(x, y, buttons, handled);
}

void SubFrameFLApplication::onMouseWheel(float delta, bool* handled) {
  if (fl_manager_impl* fl = fl_manager::current()) fl->mouseWheel(delta, handled);
}

void SubFrameFLApplication::onMouseLeave(bool* handled) {
  if (fl_manager_impl* fl = fl_manager::current()) fl->mouseLeave(handled);
}

void SubFrameFLApplication::onKeyDown(int32_t key, int32_t modifiers, bool* handled) {
  if (fl_manager_impl* fl = fl_manager::current()) fl->keyDown(key, modifiers, handled);
}

void SubFrameFLApplication::onKeyUp(int32_t key, int32_t modifiers, bool* handled) {
  if (fl_manager_impl* fl = fl_manager::current()) fl->keyUp(key, modifiers, handled);
}

void SubFrameFLApplication::onSuspend() {
  if (game::IApplication* app = getApplication()) app->suspend();
}

void SubFrameFLApplication::onResume() {
  if (game::IApplication* app = getApplication()) app->resume();
}

}  // namespace brisk::fw::frame::application
