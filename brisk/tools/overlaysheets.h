#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The pictures and configuration files of the shell's overlays (waiting and networking marks, tap
// action mark, drawn cursor): drawn here, written as PNG and text. The build writes the program's set
// into the boot archive; tests make their fixtures with the same functions.
namespace brisk::tools {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

// RGBA8 pixels, rows top to bottom.
struct Sheet {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;

  Sheet(int w, int h) : width(w), height(h), pixels(size_t(w) * size_t(h) * 4, 0) {}
  void set(int x, int y, Rgba colour);
  Rgba at(int x, int y) const;
  // Fills the rectangle with one colour.
  void fill(int x, int y, int w, int h, Rgba colour);
};

// Writes the sheet as an 8-bit RGBA PNG; false (with a line on standard error) when it cannot.
bool writePng(const std::string& path, const Sheet& sheet);
// Writes the text to the file, making its folders; false when it cannot.
bool writeTextFile(const std::string& path, const std::string& text);

// A sheet of columns x rows cells of w x h, cell i filled with cellColour(i).
Sheet numberedCells(int cellWidth, int cellHeight, int columns, int rows);
Rgba cellColour(int index);

// The program's pictures: a spinning ring (8 cells), three running dots (4 cells), a tap burst, and
// the cursor's arrow and the pointer it rests with beside a focused button.
Sheet ringSheet(int cell, int columns, int rows, Rgba colour);
Sheet dotsSheet(int cellWidth, int cellHeight, int cells, Rgba colour);
Sheet burstSheet(int cell, Rgba colour);
Sheet arrowSheet(int cell);
Sheet pointerSheet(int cell);

// Writes the program's overlay files below the data root: "root/system/waiting.config",
// "networking.config", "tapaction.config", "cursor.config" and their pictures.
bool writeOverlayData(const std::string& dataRoot);
// The files writeOverlayData makes, relative to the data root.
std::vector<std::string> overlayDataFiles();

}  // namespace brisk::tools
