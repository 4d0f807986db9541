/*
 * Creates the version checker and patch downloader for one main frame and gives the conductor the
 * checker's responder context; attach must come before connectConductor, which uses the pointers
 * it stores.
 */
#include "brisk/fw/frame/patchservice.h"

#include "brisk/fw/frame/mainframe.h"

namespace brisk::fw::frame {

PatchService::~PatchService() {
  // Gone already when the main frame's finalise destroyed every context.
  if (context_) responder::destroyResponderContext(context_);
}

void PatchService::attach(MainFrame& frame) {
  frame_ = &frame;
  checker_ = std::make_unique<VersionChecker>(frame);
  downloader_ = std::make_unique<PatchDownloader>(frame, *checker_);
}

void PatchService::connectConductor() {
  // Connecting again replaces the earlier context instead of leaking it.
  if (context_) responder::destroyResponderContext(context_);
  context_ = checker_->createContext();
  frame_->conductor().setResponderContext(context_);
}

}  // namespace brisk::fw::frame
