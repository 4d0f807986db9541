#pragma once

// A GUI manager over files in memory with one layer whose image asset table it owns, for the image
// asset and picture node tests: PNG pictures made here, layout elements read from XML texts.

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/tests/memory_file_access.h"
#include "gui/tests/nmlog_capture.h"
#include "gui/nodes/guilayer.h"

namespace mk::gui::testing {

// A PNG of width x height whose pixel (x, y) is `color(x, y)` as 0xAABBGGRR.
inline std::string pngPicture(int32_t width, int32_t height, const std::function<uint32_t(int32_t, int32_t)>& color) {
  std::vector<uint8_t> pixels;
  pixels.reserve(size_t(width) * size_t(height) * 4);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t c = color(x, y);
      for (int32_t k = 0; k < 4; ++k) pixels.push_back(uint8_t(c >> (8 * k)));
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(width);
  image.height = uint32_t(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr), 0);
  std::string out(size, '\0');
  EXPECT_NE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr), 0);
  out.resize(size);
  return out;
}

inline std::string plainPicture(int32_t width, int32_t height) {
  return pngPicture(width, height, [](int32_t, int32_t) { return 0xFF808080u; });
}

// The manager of a GUI system with its data root at "/data/gui", and a layer "layer" of it.
class PictureFixture {
public:
  PictureFixture() {
    nutmeg::testing::captureLog();
    system = new GuiSystem;
    system->initialize();
    system->setFileAccess(&access);
    manager = system->createManager();
    manager->setRootPath("/data/gui");
    layer = nutmeg::NmRefCounted<GuiLayer>(new GuiLayer(nutmeg::NmQID("layer")));
    layer->manager = manager;
    layer->imageAssets->setManager(manager);
  }
  ~PictureFixture() {
    layer = {};
    system->destroyManager(&manager);
    system->finalize();
  }
  PictureFixture(const PictureFixture&) = delete;
  PictureFixture& operator=(const PictureFixture&) = delete;

  void addTexture(const std::string& name, const std::string& contents) {
    access.files["/data/gui/textures/" + name] = contents;
  }
  // The root element of an XML text, kept until the next call.
  const GuiElement* element(const std::string& xml) {
    access.files["element.gut"] = xml;
    file = std::make_unique<GuiLayoutFile>();
    EXPECT_EQ(file->load("element.gut", true), 0) << xml;
    return file->elements();
  }
  // An asset element: chips as (x, y, width, height), then the label and the path.
  static std::string assetXml(const std::string& label, const std::string& path,
                              const std::vector<std::array<int32_t, 4>>& chips, const std::string& extra = "") {
    std::string xml = "<ImageAsset><ChipList>";
    for (const auto& c : chips)
      xml += "<Chip><Position><X>" + std::to_string(c[0]) + "</X><Y>" + std::to_string(c[1]) +
             "</Y></Position><Size><W>" + std::to_string(c[2]) + "</W><H>" + std::to_string(c[3]) + "</H></Size></Chip>";
    return xml + "</ChipList><Label>" + label + "</Label>" + extra + "<Path>" + path + "</Path></ImageAsset>";
  }
  void addAsset(const std::string& label, const std::string& path, const std::vector<std::array<int32_t, 4>>& chips,
                bool loadOnly = false) {
    layer->imageAssets->addFromElement(element(assetXml(label, path, chips)), loadOnly);
  }

  MemoryAccess access;
  GuiSystem* system = nullptr;
  GuiManager* manager = nullptr;
  nutmeg::NmRefCounted<GuiLayer> layer;
  std::unique_ptr<GuiLayoutFile> file;
};

}  // namespace mk::gui::testing
