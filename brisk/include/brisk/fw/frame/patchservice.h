#pragma once

#include <memory>

#include "brisk/fw/frame/patchdownloader.h"
#include "brisk/fw/frame/subframeservices.h"
#include "brisk/fw/frame/versionchecker.h"

namespace brisk::fw::frame {

// The main frame's version checker and patch downloader behind the sub-frames' steps.
class PatchService final : public VersionCheck {
public:
  PatchService() = default;
  ~PatchService() override;

  void attach(MainFrame& frame) override;
  void prepare() override { checker_->initialize(); }
  bool step() override { return checker_->check() != 0; }
  void update() override { checker_->update(); }
  bool idle() const override { return checker_->idle(); }
  bool updateRequired() const override { return checker_->restartRequested(); }
  void reset() override { checker_->reset(); }
  // The conductor asks the responder through a context of the checker's server address.
  void connectConductor() override;
  void updatePatchDownloader(float frameTime) override { downloader_->update(frameTime); }
  void onSuspend() override { checker_->onSuspend(); }
  void onResume() override { checker_->onResume(); }
  VersionChecker* checker() override { return checker_.get(); }
  PatchDownloader* downloader() override { return downloader_.get(); }

private:
  MainFrame* frame_ = nullptr;
  std::unique_ptr<VersionChecker> checker_;
  std::unique_ptr<PatchDownloader> downloader_;
  responder::Context* context_ = nullptr;
};

}  // namespace brisk::fw::frame
