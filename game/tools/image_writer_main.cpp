// image_writer [--font FILE] DESCRIPTION OUTPUT: draws the picture a text description gives (see
// image_writer.h; FILE is the face of its "text" lines) and writes it as PNG or lossless WebP, by the
// output's extension.
#include <cstdio>
#include <string>

#include "game/tools/image_writer.h"
#include "platform/os/file.h"

namespace tools = brisk::game::tools;

int main(int argc, char** argv) {
  std::string font;
  if (argc == 5 && std::string(argv[1]) == "--font") {
    font = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: image_writer [--font FILE] DESCRIPTION OUTPUT.png|OUTPUT.webp\n");
    return 2;
  }
  const auto format = tools::imageFormatForPath(argv[2]);
  if (!format) {
    std::fprintf(stderr, "image_writer: %s: the output must end in .png or .webp\n", argv[2]);
    return 1;
  }
  const auto text = platform::os::readFile(argv[1]);
  if (!text) {
    std::fprintf(stderr, "image_writer: cannot read %s\n", argv[1]);
    return 1;
  }
  tools::ImageRgba8 image;
  std::string error;
  if (!tools::drawImageDescription(*text, image, error, font)) {
    std::fprintf(stderr, "image_writer: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const auto bytes = tools::encodeImage(image, *format);
  if (bytes.empty() || !platform::os::replaceFile(argv[2], bytes.data(), bytes.size())) {
    std::fprintf(stderr, "image_writer: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
