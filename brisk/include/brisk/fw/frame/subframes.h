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

class MainFrame;

// The factory of each kind for a main frame. The patch sub-frame is not part of this program yet
// (done at once); the application sub-frame runs the application object the game registered.
SubFrameFactory defaultSubFrameFactory(SubFrameKind kind, MainFrame& frame);

}  // namespace brisk::fw::frame
