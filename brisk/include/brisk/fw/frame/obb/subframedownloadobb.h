#pragma once

#include <cstdint>
#include <string>

#include "brisk/fw/frame/framebase.h"
#include "gui/core/guibehavior.h"

namespace brisk::fw::frame {
class MainFrame;
}

namespace brisk::fw::frame::obb {

// Loads the download dialogs, waits for the version check and then gives the main frame the folder
// of the expansion files.
class SubFrameDownloadObb : public FrameBase, public mk::gui::IGuiBehavior {
public:
  explicit SubFrameDownloadObb(MainFrame& frame) : frame_(frame) {}
  ~SubFrameDownloadObb() override = default;

  int onInitialize(float frameTime) override;
  int onUpdate(float frameTime) override;
  int onFinalize(float frameTime) override;
  void onLoadedMenu(mk::gui::GuiMenu* menu) override;

private:
  MainFrame& frame_;
  int32_t initStep_ = 0, finalizeStep_ = 0, updateStep_ = 0;
  int32_t finish_ = 0;
};

// The expansion folder: "<program>/obb" for an installed program; otherwise "<work>/obb/" when that
// is a folder, else "<program>/../../../obb" (whether or not it exists).
std::string chooseExpansionDirectory(bool installed, const std::string& programDirectory,
                                     const std::string& workDirectory);

}  // namespace brisk::fw::frame::obb
