// image_writer [--font FILE] [--size W H] DESCRIPTION OUTPUT: draws the picture a text description
// gives (see image_writer.h; FILE is the face of its "text" lines), made W x H when asked (no larger
// than drawn; shrinkImage), and writes it as PNG or lossless WebP, by the output's extension.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/tools/image_writer.h"
#include "platform/os/file.h"

namespace tools = brisk::game::tools;

namespace {

// A side of --size: a whole number of pixels, 1 to the largest side a picture may have.
bool readSide(const char* text, uint32_t& side) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || value == 0 || value > tools::kMaxImageSide) return false;
  side = uint32_t(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string font;
  uint32_t width = 0, height = 0;
  for (bool more = true; more && argc > 3;) {
    const std::string option = argv[1];
    if (option == "--font") {
      font = argv[2];
      argv += 2;
      argc -= 2;
    } else if (option == "--size" && argc > 4) {
      if (!readSide(argv[2], width) || !readSide(argv[3], height)) {
        std::fprintf(stderr, "image_writer: --size %s %s: two sides of 1 to %u pixels\n", argv[2], argv[3],
                     unsigned(tools::kMaxImageSide));
        return 2;
      }
      argv += 3;
      argc -= 3;
    } else {
      more = false;
    }
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: image_writer [--font FILE] [--size W H] DESCRIPTION OUTPUT.png|OUTPUT.webp\n");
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
  if (width != 0) {
    if (width > image.width || height > image.height) {
      std::fprintf(stderr, "image_writer: %s: --size %u %u is larger than the %u x %u picture drawn\n", argv[1],
                   unsigned(width), unsigned(height), unsigned(image.width), unsigned(image.height));
      return 1;
    }
    image = tools::shrinkImage(image, width, height);
  }
  const auto bytes = tools::encodeImage(image, *format);
  if (bytes.empty() || !platform::os::replaceFile(argv[2], bytes.data(), bytes.size())) {
    std::fprintf(stderr, "image_writer: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
