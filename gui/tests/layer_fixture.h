#pragma once

// A GUI system with one manager whose data root "data" is held in memory, for tests that read layer
// files through the manager: the XML form, or its binary twin made by the project's writer.

#include <gtest/gtest.h>

#include <string>

#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/tools/gutbwriter.h"
#include "gui/tests/memory_file_access.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nodes/guilayer.h"

namespace mk::gui::testing {

class LayerFileFixture {
protected:
  LayerFileFixture() {
    nutmeg::testing::captureLog();
    system = new GuiSystem;
    system->initialize();
    system->setFileAccess(&access);
    manager = system->createManager();
    manager->setRootPath("data");
  }
  ~LayerFileFixture() {
    system->destroyManager(&manager);
    system->finalize();
  }

  // The layer `name` of the manager read from the XML (as "layers/<name>.gut") or from its binary twin
  // (as "layers/<name>.gutb"); null when it cannot be read.
  GuiLayer* loadLayerFile(const std::string& name, const std::string& xml, bool binary = false) {
    if (binary) {
      std::string error;
      access.files["data/layers/" + name + ".gutb"] = tools::writeBinaryLayout(xml, "GUTL", error);
      EXPECT_EQ(error, "");
    } else {
      access.files["data/layers/" + name + ".gut"] = xml;
    }
    return manager->loadLayer(name.c_str(), "", false);
  }

  MemoryAccess access;
  GuiSystem* system = nullptr;
  GuiManager* manager = nullptr;
};

}  // namespace mk::gui::testing
