#pragma once

#include <functional>
#include <memory>

#include "brisk/fw/frame/framebase.h"

namespace brisk::fw::frame {

// Makes the sub-frame of one kind; the main frame keeps one factory per kind.
using SubFrameFactory = std::function<std::unique_ptr<FrameBase>()>;

// Until a kind's own sub-frame exists: it initialises at once and finishes with 1 on its first update.
class SubFrameDoneAtOnce : public FrameBase {
public:
  int onInitialize(float) override { return 1; }
  int onUpdate(float) override { return 1; }
  int onFinalize(float) override { return 1; }
};

// Until the application's sub-frame exists: it runs until asked to finish.
class SubFrameRunUntilFinished : public FrameBase {
public:
  int onInitialize(float) override { return 1; }
  int onUpdate(float) override { return 0; }
  int onFinalize(float) override { return 1; }
};

// The factory of each kind as it stands.
SubFrameFactory defaultSubFrameFactory(SubFrameKind kind);

}  // namespace brisk::fw::frame
