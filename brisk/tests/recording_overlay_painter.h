/*
 * Takes the place of the overlay painter in tests and keeps what the overlays draw: calls as text
 * in one list, quads with texture and corners in another. The painter is the registered one from
 * construction to destruction, and a folder helper writes the configurations and pictures for a
 * test's data root.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "brisk/fw/frame/overlaypainter.h"
#include "brisk/tools/overlaysheets.h"
#include "brisk/tests/pack_fixture.h"

namespace brisk::fw::testing {

// A texture that keeps its pixels, so a test can tell which picture a quad used.
class RecordedTexture final : public frame::OverlayTexture {
public:
  RecordedTexture(int format, int width, int height, const void* pixels)
      : format_(format), width_(width), height_(height) {
    // Four bytes a pixel for RGBA8, one for any other format: 4 by 2 pixels copy 32 bytes or 8.
    // The source must hold that many, with no padding between rows.
    const size_t bytes = size_t(width) * size_t(height) * (format == frame::OverlayPainter::kFormatRgba8 ? 4 : 1);
    const auto* p = static_cast<const uint8_t*>(pixels);
    pixels_.assign(p, p + bytes);
  }
  int width() const override { return width_; }
  int height() const override { return height_; }
  int format() const { return format_; }
  // The RGBA of a pixel (one-channel textures: the byte, 0, 0, 0).
  tools::Rgba at(int x, int y) const {
    // Pixels lie row by row: (1, 2) in a texture 4 wide is pixel 9, which starts at byte 36 in
    // RGBA8. x and y must lie inside the texture.
    if (format_ != frame::OverlayPainter::kFormatRgba8) return {pixels_[size_t(y * width_ + x)], 0, 0, 0};
    const uint8_t* p = &pixels_[size_t(y * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }

private:
  int format_, width_, height_;
  std::vector<uint8_t> pixels_;
};

// Records the overlays' drawing: one line per state call, and every quad.
class RecordingOverlayPainter final : public frame::OverlayPainter {
public:
  struct Quad {
    // Not owned: something else must still hold the texture when a test looks into it.
    RecordedTexture* texture;
    frame::OverlayVertex corners[4];
    // Corners 0 and 3 of a rectangle drawn as a strip are opposite, so their midpoint is the
    // centre: 10 and 30 give 20.
    float centreX() const { return (corners[0].x + corners[3].x) * 0.5f; }
    float centreY() const { return (corners[0].y + corners[3].y) * 0.5f; }
  };

  RecordingOverlayPainter() { frame::setOverlayPainter(this); }
  // Sets null rather than an earlier painter, so keep one alive at a time.
  ~RecordingOverlayPainter() override { frame::setOverlayPainter(nullptr); }

  std::shared_ptr<frame::OverlayTexture> createTexture(int format, int width, int height, const void* pixels) override {
    return std::make_shared<RecordedTexture>(format, width, height, pixels);
  }
  void flush() override { calls.push_back("flush"); }
  void setColorMatrix(const float* m) override {
    calls.push_back(m[0] == 1 && m[5] == 1 && m[10] == 1 && m[15] == 1 ? "colour identity" : "colour other");
  }
  void setBlendFunc(int mode) override { calls.push_back("blend " + std::to_string(mode)); }
  void setDepthState(bool test, bool write) override {
    calls.push_back(std::string("depth ") + (test ? "1" : "0") + (write ? "1" : "0"));
  }
  void setCullMode(int mode) override { calls.push_back("cull " + std::to_string(mode)); }
  void setViewport(int x, int y, int w, int h) override {
    calls.push_back("viewport " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
                    std::to_string(h));
  }
  void setViewProjection(const float*) override { calls.push_back("projection"); }
  void setScissor(bool enable, int, int, int, int) override { calls.push_back(enable ? "scissor on" : "scissor off"); }
  void drawTriStrip(const frame::OverlayVertex* vertices, int count, frame::OverlayTexture* texture) override {
    calls.push_back("quad");
    // The cast is unchecked: texture must be null or come from createTexture.
    Quad quad{static_cast<RecordedTexture*>(texture), {}};
    for (int i = 0; i < 4 && i < count; ++i) quad.corners[i] = vertices[i];
    quads.push_back(quad);
  }

  void clear() {
    calls.clear();
    quads.clear();
  }
  int count(const std::string& call) const {
    int n = 0;
    // Whole lines are compared, so arguments belong in the text: "blend 1", not "blend".
    for (const std::string& c : calls) n += c == call;
    return n;
  }

  std::vector<std::string> calls;
  std::vector<Quad> quads;
};

// A data root with overlay files: configuration texts and pictures under it.
class OverlayFolder {
public:
  std::string root() const { return folder_.path(); }
  // keys must end in a newline for the closing brace to stand on its own line.
  void config(const std::string& path, const std::string& keys) const { folder_.write(path, "brisk {\n" + keys + "}\n"); }
  void picture(const std::string& path, const tools::Sheet& sheet) const {
    tools::writePng(folder_.path() + "/" + path, sheet);
  }
  void bytes(const std::string& path, const std::string& text) const { folder_.write(path, text); }

private:
  PackFolder folder_;
};

}  // namespace brisk::fw::testing
