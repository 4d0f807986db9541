/*
 * Runs the sub-frame that settles where the expansion files are looked for, as step machines in
 * which 0 means poll again and 1 means done. Initialising sets up the GUI and its menus, updating
 * waits for the version check and then sets the directory, and finalising undoes the GUI.
 */
#include "brisk/fw/frame/obb/subframedownloadobb.h"

#include "brisk/fw/frame/subframegui.h"
#include "brisk/fw/util/fileutil.h"

namespace brisk::fw::frame::obb {

// An installed program uses its own obb directory; otherwise an existing obb under the work
// directory wins over the one three levels above the program.
std::string chooseExpansionDirectory(bool installed, const std::string& programDirectory,
                                     const std::string& workDirectory) {
  if (installed) return programDirectory + "/obb";
  const std::string work = workDirectory + "/obb/";
  if (util::FileUtil::isDirectory(work.c_str())) return work;
  return programDirectory + "/../../../obb";
}

int SubFrameDownloadObb::onInitialize(float) {
  switch (initStep_) {
    case 0:
      setupGui(frame_);
      initStep_ = 1;
      return 0;
    case 1:
      if (frame_.services().menuApi->initialize()) {
        if (mk::gui::GuiManager* gui = systemGui(frame_)) {
          // The behaviour is set before the menus are loaded, so that onLoadedMenu can register
          // them.
          gui->setBehavior(this);
          for (const char* menu : {"download.xml", "download2.xml", "dialog.xml", "extract.xml", "filecheck.xml"})
            gui->loadMenu(menu);
        }
        initStep_ = 2;
      }
      return 0;
    default:
      initStep_ = 0;
      return 1;
  }
}

int SubFrameDownloadObb::onUpdate(float frameTime) {
  frame_.services().menuApi->update(frameTime);
  if (updateStep_ == 0) {
    if (frame_.services().versionCheck->step()) updateStep_ = 1;
    return 0;
  }
  const std::string& program = frame_.programDirectory();
  // The licence file beside the program marks an installed copy.
  const bool installed = util::FileUtil::exists((program + "/LICENSE.txt").c_str());
  frame_.setExpansionDirectory(chooseExpansionDirectory(installed, program, frame_.dataRoot()));
  return 1;
}

int SubFrameDownloadObb::onFinalize(float) {
  switch (finalizeStep_) {
    case 0:
      finish_ = 1;
      finalizeStep_ = 1;
      return 0;
    case 1:
      // No download job runs here, so there is no job pool to stop.
      finalizeStep_ = 2;
      return 0;
    case 2:
      if (frame_.services().menuApi->finalize()) finalizeStep_ = 3;
      return 0;
    default: {
      // The GUI is restored only after the menu API has finished.
      restoreGui(frame_);
      finalizeStep_ = 0;
      return 1;
    }
  }
}

void SubFrameDownloadObb::onLoadedMenu(mk::gui::GuiMenu* menu) { frame_.services().menuApi->registerLoadedMenu(menu); }

}  // namespace brisk::fw::frame::obb
