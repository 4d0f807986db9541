#include "brisk/fw/frame/subframes.h"

namespace brisk::fw::frame {

const char* subFrameLabel(int32_t kind) {
  static const char* const kLabels[kSubFrameKindCount] = {
      "DEBUG-STANDBY", "DEBUG-TOP",         "DEBUG-LOGO",    "DEBUG-DL-OBB",
      "DEBUG-PATCH",   "DEBUG-APPLICATION", "DEBUG-GE-TEST", "DEBUG-GAME-PAD-CONFIG",
  };
  return kind >= 0 && kind < kSubFrameKindCount ? kLabels[kind] : "";
}

SubFrameFactory defaultSubFrameFactory(SubFrameKind kind) {
  if (kind == SubFrameKind::Application)
    return [] { return std::unique_ptr<FrameBase>(new SubFrameRunUntilFinished); };
  return [] { return std::unique_ptr<FrameBase>(new SubFrameDoneAtOnce); };
}

}  // namespace brisk::fw::frame
