/*
 * Maps each sub-frame kind to its label and to a factory that builds it. The sub-frame is made
 * only when the returned factory is called. Apart from the fallback, the factories hold the main
 * frame by pointer, so it must outlive them and the sub-frames they make.
 */
#include "brisk/fw/frame/subframes.h"

#include "brisk/fw/frame/application/subframeflapplication.h"
#include "brisk/fw/frame/debugtop/subframedebugtop.h"
#include "brisk/fw/frame/getest/subframegetest.h"
#include "brisk/fw/frame/logo/subframelogo.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/obb/subframedownloadobb.h"
#include "brisk/fw/frame/padconfig/subframepadconfig.h"
#include "brisk/fw/frame/patch/subframepatch.h"
#include "brisk/fw/frame/standby/subframestandby.h"
#include "brisk/fw/platform/tov/platformapi.h"

namespace brisk::fw::frame {

const char* subFrameLabel(int32_t kind) {
  // Indexed by kind, so the order must follow the numeric values of SubFrameKind; a missing entry
  // would compile and leave a null pointer.
  static const char* const kLabels[kSubFrameKindCount] = {
      "DEBUG-STANDBY", "DEBUG-TOP",         "DEBUG-LOGO",    "DEBUG-DL-OBB",
      "DEBUG-PATCH",   "DEBUG-APPLICATION", "DEBUG-GE-TEST", "DEBUG-GAME-PAD-CONFIG",
  };
  // An out-of-range kind gives an empty string rather than a null pointer.
  return kind >= 0 && kind < kSubFrameKindCount ? kLabels[kind] : "";
}

SubFrameFactory defaultSubFrameFactory(SubFrameKind kind, MainFrame& frame) {
  MainFrame* main = &frame;
  switch (kind) {
    case SubFrameKind::Standby:
      return [main] { return std::unique_ptr<FrameBase>(new standby::SubFrameStandby(*main)); };
    case SubFrameKind::DebugTop:
      return [main] { return std::unique_ptr<FrameBase>(new debugtop::SubFrameDebugTop(*main)); };
    case SubFrameKind::Logo:
      return [main] { return std::unique_ptr<FrameBase>(new logo::SubFrameLogo(*main)); };
    case SubFrameKind::DownloadObb:
      return [main] { return std::unique_ptr<FrameBase>(new obb::SubFrameDownloadObb(*main)); };
    case SubFrameKind::Application:
      return [main] { return std::unique_ptr<FrameBase>(new application::SubFrameFLApplication(*main)); };
    case SubFrameKind::GeTest:
      // The scene is looked up through a second callable whenever it is asked for, so a world
      // created or replaced later is seen; without a world it yields null. The vfx service, by
      // contrast, must exist when the sub-frame is made.
      return [main] {
        return std::unique_ptr<FrameBase>(new getest::SubFrameGeTest(
            *main->services().vfx, [main] { return main->world() ? main->world()->scene() : nullptr; }));
      };
    case SubFrameKind::Patch:
      return [main] { return std::unique_ptr<FrameBase>(new patch::SubFramePatch(*main)); };
    case SubFrameKind::PadConfig:
      return [main] { return std::unique_ptr<FrameBase>(new padconfig::SubFramePadConfig(*main)); };
    // Other kinds still give a callable factory, so callers need no check for an empty one.
    default:
      return [] { return std::unique_ptr<FrameBase>(new SubFrameDoneAtOnce); };
  }
}

}  // namespace brisk::fw::frame
