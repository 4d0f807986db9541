#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "brisk/fw/frame/framebase.h"
#include "brisk/fw/frame/patchconfig.h"
#include "brisk/fw/frame/versionchecker.h"
#include "gui/core/guibehavior.h"

namespace brisk::fw::thread {
class JobManager;
}

namespace brisk::fw::frame {
class MainFrame;
}

namespace brisk::fw::frame::patch {

// The conductor an offline installation asks itself: the server settings of "/root/conductor.conf"
// (section "hwdb" its hardware table); every text it hands out stays valid while it lives.
class OfflineConductor final : public ConductorBase {
public:
  explicit OfflineConductor(const std::string& path);
  ~OfflineConductor() override;
  OfflineConductor(const OfflineConductor&) = delete;
  OfflineConductor& operator=(const OfflineConductor&) = delete;

  const char* getValue(const char* section, const char* key) override;
  int getValues(const char* section, const char* key, const char** out, int maximum) override;
  // No maintenance text, machine value 0.
  void getEnvironment(int64_t time, uint64_t* machineValue, std::string* text,
                      const std::string (&identity)[7]) override;
  // The reply text for a version query; empty when the configuration names no patch server.
  std::string makeReply(const std::string& query);

private:
  client::ConfigTree* tree_ = nullptr;
  std::vector<std::unique_ptr<std::string>> values_;
};

// The sub-frame between start-up and the game: the version check, the maintenance and mandatory
// update dialogs, the content client's server check and the patch download with its presentation.
// Without a server answer an installation with "/root/conductor.conf" answers its version query
// itself. Its update ends with 1 (normal end), 2 (after an error dialog) or -1 (the game must stop).
class SubFramePatch : public FrameBase, public mk::gui::IGuiBehavior {
public:
  explicit SubFramePatch(MainFrame& frame);
  ~SubFramePatch() override;

  int onInitialize(float frameTime) override;
  int onUpdate(float frameTime) override;
  int onFinalize(float frameTime) override;
  // Ends the running transfers with the aborted code.
  void onCancel() override;
  void onLoadedMenu(mk::gui::GuiMenu* menu) override;

  int state() const { return state_; }
  bool offline() const { return offline_; }

private:
  void closeDialog();
  void answerLocally();

  MainFrame& frame_;
  uint8_t initStep_ = 0, finalizeStep_ = 0;
  int8_t state_ = 0;
  uint8_t loggedState_ = 255;
  bool offline_ = false;
  int errorCode_ = 0;
  int dialog_ = -1;
  int64_t saved64_ = 0;
  int32_t saved32_ = 0;
  int result_ = 1;
  std::shared_ptr<PatchInfo> patchInfo_;
  std::string maintenanceMessage_;
  std::unique_ptr<thread::JobManager> pool_;
};

}  // namespace brisk::fw::frame::patch
