#include "brisk/tools/overlaysheets.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace brisk::tools {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Coverage of a pixel by a disc of radius r around (cx, cy), from a 4 x 4 grid of samples.
float discCoverage(int x, int y, float cx, float cy, float r) {
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      const float dx = float(x) + (float(sx) + 0.5f) / 4.0f - cx;
      const float dy = float(y) + (float(sy) + 0.5f) / 4.0f - cy;
      if (dx * dx + dy * dy <= r * r) ++inside;
    }
  return float(inside) / 16.0f;
}

void blend(Sheet& sheet, int x, int y, Rgba colour, float coverage) {
  if (coverage <= 0.0f) return;
  const Rgba old = sheet.at(x, y);
  const uint8_t a = uint8_t(std::min(255.0f, float(colour.a) * coverage));
  if (a >= old.a) sheet.set(x, y, {colour.r, colour.g, colour.b, a});
}

void drawDisc(Sheet& sheet, int left, int top, int w, int h, float cx, float cy, float r, Rgba colour) {
  for (int y = std::max(0, int(cy - r) - 1); y <= std::min(h - 1, int(cy + r) + 1); ++y)
    for (int x = std::max(0, int(cx - r) - 1); x <= std::min(w - 1, int(cx + r) + 1); ++x)
      blend(sheet, left + x, top + y, colour, discCoverage(x, y, cx, cy, r));
}

// libpng reports errors by a long jump back here.
bool encodePng(png_structp png, png_infop info, FILE* file, const Sheet& sheet) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(sheet.width), png_uint_32(sheet.height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < sheet.height; ++y)
    png_write_row(png, const_cast<png_bytep>(&sheet.pixels[size_t(y) * size_t(sheet.width) * 4]));
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

void Sheet::set(int x, int y, Rgba colour) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
  p[0] = colour.r, p[1] = colour.g, p[2] = colour.b, p[3] = colour.a;
}

Rgba Sheet::at(int x, int y) const {
  const uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Sheet::fill(int x, int y, int w, int h, Rgba colour) {
  for (int row = y; row < y + h; ++row)
    for (int column = x; column < x + w; ++column) set(column, row, colour);
}

bool writePng(const std::string& path, const Sheet& sheet) {
  std::error_code ignored;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info && encodePng(png, info, file, sheet);
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return ok;
}

bool writeTextFile(const std::string& path, const std::string& text) {
  std::error_code ignored;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return bool(out);
}

Rgba cellColour(int index) {
  // Distinct, fully opaque colours: the index in steps of the three channels.
  return {uint8_t(40 + (index * 67) % 216), uint8_t(40 + (index * 131) % 216), uint8_t(40 + (index * 29) % 216), 255};
}

Sheet numberedCells(int cellWidth, int cellHeight, int columns, int rows) {
  Sheet sheet(cellWidth * columns, cellHeight * rows);
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column)
      sheet.fill(column * cellWidth, row * cellHeight, cellWidth, cellHeight, cellColour(row * columns + column));
  return sheet;
}

Sheet ringSheet(int cell, int columns, int rows, Rgba colour) {
  Sheet sheet(cell * columns, cell * rows);
  const int cells = columns * rows;
  const int dots = 12;
  for (int i = 0; i < cells; ++i) {
    const int left = (i % columns) * cell, top = (i / columns) * cell;
    const float centre = float(cell) * 0.5f, radius = float(cell) * 0.36f, dot = float(cell) * 0.07f;
    // Twelve dots round a circle; the brightest one moves one step per cell.
    for (int d = 0; d < dots; ++d) {
      const double angle = 2.0 * kPi * d / dots - kPi / 2.0;
      const int age = ((i * dots / cells) - d + dots) % dots;
      Rgba c = colour;
      c.a = uint8_t(float(colour.a) * std::max(0.15f, 1.0f - float(age) / float(dots)));
      drawDisc(sheet, left, top, cell, cell, centre + radius * float(std::cos(angle)),
               centre + radius * float(std::sin(angle)), dot, c);
    }
  }
  return sheet;
}

Sheet dotsSheet(int cellWidth, int cellHeight, int cells, Rgba colour) {
  Sheet sheet(cellWidth, cellHeight * cells);
  for (int i = 0; i < cells; ++i)
    for (int d = 0; d < 3; ++d) {
      Rgba c = colour;
      if (d != i % 4) c.a = uint8_t(colour.a / 3);
      drawDisc(sheet, 0, i * cellHeight, cellWidth, cellHeight, float(cellWidth) * (0.25f + 0.25f * float(d)),
               float(cellHeight) * 0.5f, float(cellHeight) * 0.22f, c);
    }
  return sheet;
}

Sheet burstSheet(int cell, Rgba colour) {
  Sheet sheet(cell, cell);
  const float centre = float(cell) * 0.5f, outer = float(cell) * 0.46f, inner = float(cell) * 0.36f;
  for (int y = 0; y < cell; ++y)
    for (int x = 0; x < cell; ++x) {
      const float coverage = discCoverage(x, y, centre, centre, outer) - discCoverage(x, y, centre, centre, inner);
      blend(sheet, x, y, colour, coverage);
    }
  return sheet;
}

Sheet arrowSheet(int cell) {
  Sheet sheet(cell, cell);
  // A pointer with its tip at the top left: white inside a black outline.
  const float size = float(cell) * 0.9f;
  for (int y = 0; y < cell; ++y)
    for (int x = 0; x < cell; ++x) {
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      const bool outer = fx <= fy * 0.62f + 1.0f && fy <= size && fx + fy * 0.25f <= size * 0.85f;
      const bool inner = fx <= fy * 0.62f - 0.6f && fy <= size - 2.0f && fx + fy * 0.25f <= size * 0.85f - 2.0f &&
                         fx >= 1.5f;
      if (inner)
        sheet.set(x, y, {255, 255, 255, 255});
      else if (outer)
        sheet.set(x, y, {0, 0, 0, 255});
    }
  return sheet;
}

Sheet pointerSheet(int cell) {
  Sheet sheet(cell, cell);
  // A triangle pointing right, white inside a black outline, in the cell's middle half.
  const float left = float(cell) * 0.25f, right = float(cell) * 0.75f;
  const float top = float(cell) * 0.19f, middle = float(cell) * 0.5f;
  const auto inside = [&](float x, float y, float inset) {
    // The half-height of the triangle at x, shrunk by the inset along its slanted edges.
    const float reach = (right - x) / (right - left) * (middle - top);
    return x >= left + inset && x <= right - inset * 2.0f && std::fabs(y - middle) <= reach - inset;
  };
  for (int y = 0; y < cell; ++y)
    for (int x = 0; x < cell; ++x) {
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      if (inside(fx, fy, 1.5f))
        sheet.set(x, y, {255, 255, 255, 255});
      else if (inside(fx, fy, 0.0f))
        sheet.set(x, y, {0, 0, 0, 255});
    }
  return sheet;
}

namespace {

const char kWaitingConfig[] =
    "# The waiting mark: a dimmed screen and a spinning ring, shown after half a second.\n"
    "brisk {\n"
    "  base_screen_width: 1280\n"
    "  base_screen_height: 720\n"
    "  fade_in_delay_sec: 0.5\n"
    "  fade_in_sec: 0.2\n"
    "  fade_out_delay_sec: 0\n"
    "  fade_out_sec: 0.2\n"
    "  fade_in_complete: true\n"
    "  back_alpha_max: 0.5\n"
    "  mark_texture: root/system/waiting_ring.png\n"
    "  mark_alpha_max: 1\n"
    "  mark_scale: 1\n"
    "  pattern_width: 64\n"
    "  pattern_height: 64\n"
    "  pattern_sec: 0.08\n"
    "}\n";

const char kNetworkingConfig[] =
    "# The networking mark: three running dots in the lower right corner, no backdrop.\n"
    "brisk {\n"
    "  base_screen_width: 1280\n"
    "  base_screen_height: 720\n"
    "  fade_in_delay_sec: 0.3\n"
    "  fade_in_sec: 0.2\n"
    "  fade_out_sec: 0.2\n"
    "  back_alpha_max: 0\n"
    "  mark_texture: root/system/networking_dots.png\n"
    "  offset_x: 580\n"
    "  offset_y: 320\n"
    "  pattern_width: 96\n"
    "  pattern_height: 32\n"
    "  pattern_sec: 0.2\n"
    "}\n";

const char kTapActionConfig[] =
    "# The tap action mark: a ring that grows and a second, smaller one that turns once.\n"
    "brisk {\n"
    "  base_screen_width: 1280\n"
    "  base_screen_height: 720\n"
    "  mark_texture: root/system/tap_burst.png\n"
    "  mark_alpha_max: 0.8\n"
    "  scale_begin: 0.3\n"
    "  scale_end: 1.2\n"
    "  scale_sec: 0.3\n"
    "  mark2_texture: root/system/tap_ring.png\n"
    "  mark2_alpha_max: 0.6\n"
    "  mark2_scale: 0.5\n"
    "  mark2_pattern_width: 64\n"
    "  mark2_pattern_height: 64\n"
    "  mark2_rotation_sec: 0.4\n"
    "}\n";

const char kCursorConfig[] =
    "# The drawn cursor: an arrow at the pointer and while the focus slides; once it rests on a button,\n"
    "# a pointer inside the button's left edge, nudging towards its words.\n"
    "brisk {\n"
    "  base_screen_width: 1280\n"
    "  base_screen_height: 720\n"
    "  fade_in_sec: 0.1\n"
    "  fade_out_sec: 0.3\n"
    "  fade_out_delay_sec: 2\n"
    "  back_alpha_max: 0\n"
    "  base_cursor_offset_x: 0\n"
    "  base_cursor_offset_y: 0\n"
    "  normal_texture: 0\n"
    "  normal_animation: -1\n"
    "  wait_texture: 1\n"
    "  wait_animation: 0\n"
    "  cursor_img_num: 2\n"
    "  image0_texture: root/system/cursor_arrow.png\n"
    "  image0_offset_x: 16\n"
    "  image0_offset_y: 16\n"
    "  image1_texture: root/system/cursor_wait.png\n"
    "  image1_offset_x: 12\n"
    "  cursor_anm_num: 1\n"
    "  anim0_move_num: 2\n"
    "  anim0_move0_sec: 0.4\n"
    "  anim0_move0_x: 3\n"
    "  anim0_move0_type: 3\n"
    "  anim0_move1_sec: 0.4\n"
    "  anim0_move1_x: -3\n"
    "  anim0_move1_type: 3\n"
    "  anim0_rotate_num: 0\n"
    "}\n";

}  // namespace

std::vector<std::string> overlayDataFiles() {
  return {"root/system/waiting.config",  "root/system/networking.config", "root/system/tapaction.config",
          "root/system/cursor.config",   "root/system/waiting_ring.png",  "root/system/networking_dots.png",
          "root/system/tap_burst.png",   "root/system/tap_ring.png",      "root/system/cursor_arrow.png",
          "root/system/cursor_wait.png"};
}

bool writeOverlayData(const std::string& dataRoot) {
  const std::string dir = dataRoot + "/root/system/";
  const Rgba white{255, 255, 255, 255};
  bool ok = writeTextFile(dir + "waiting.config", kWaitingConfig);
  ok = writeTextFile(dir + "networking.config", kNetworkingConfig) && ok;
  ok = writeTextFile(dir + "tapaction.config", kTapActionConfig) && ok;
  ok = writeTextFile(dir + "cursor.config", kCursorConfig) && ok;
  ok = writePng(dir + "waiting_ring.png", ringSheet(64, 4, 2, white)) && ok;
  ok = writePng(dir + "networking_dots.png", dotsSheet(96, 32, 4, white)) && ok;
  ok = writePng(dir + "tap_burst.png", burstSheet(64, white)) && ok;
  ok = writePng(dir + "tap_ring.png", ringSheet(64, 1, 1, white)) && ok;
  ok = writePng(dir + "cursor_arrow.png", arrowSheet(32)) && ok;
  ok = writePng(dir + "cursor_wait.png", pointerSheet(32)) && ok;
  return ok;
}

}  // namespace brisk::tools
