// Wraps an Ogg Vorbis or RIFF WAVE file into a kwd sound file:
//   kwd_writer [--version 1|2] [--loop END START] [--cipher PARAMS] <input> <output>
// END and START are loop points in samples; PARAMS are the 12 cipher parameter bytes as 24
// hexadecimal digits (the payload is then enciphered with the library's key material and table).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mkmedia/src/sound/kwd/kwdcontainer.h"

namespace {

// Returns 2, so a caller can write return usage(); file and format errors return 1 instead.
int usage() {
  std::fprintf(stderr, "usage: kwd_writer [--version 1|2] [--loop END START] [--cipher PARAMS] <input> <output>\n");
  return 2;
}

// The length test comes first, so the loop never reads past the text. Each pair of digits gives
// one byte: "0A1F..." starts with 10, then 31. A failure can leave out partly filled.
bool parseHex(const char* text, uint8_t out[12]) {
  if (std::strlen(text) != 24) return false;
  for (int i = 0; i < 12; ++i) {
    char pair[3] = {text[2 * i], text[2 * i + 1], 0};
    char* end = nullptr;
    const long v = std::strtol(pair, &end, 16);
    if (*end != 0) return false;
    out[i] = uint8_t(v);
  }
  return true;
}

bool parseInt(const char* text, int32_t* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // An empty string needs its own test, because strtol would return 0 with end on the terminator
  // and look like success. On failure out keeps its old value.
  if (*text == 0 || *end != 0 || v < 0 || v > 0x7FFFFFFF) return false;
  *out = int32_t(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  mk::sound::kwd::WriteOptions options;
  // options.cipherParams refers to this array, so it must outlive the write() call below.
  uint8_t params[12];
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option without enough values after it fails this kind of test and falls through to the
    // "--" branch, which prints the usage.
    if (arg == "--version" && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v != "1" && v != "2") return usage();
      options.version = v == "1" ? 1 : 2;
    } else if (arg == "--loop" && i + 2 < argc) {
      options.loop = true;
      // The end comes first: --loop 44100 0 sets loopEnd to 44100 and loopStart to 0.
      if (!parseInt(argv[i + 1], &options.loopEnd) || !parseInt(argv[i + 2], &options.loopStart)) return usage();
      i += 2;
    } else if (arg == "--cipher" && i + 1 < argc) {
      if (!parseHex(argv[++i], params)) return usage();
      options.cipherParams = params;
    } else if (arg.rfind("--", 0) == 0) {
      return usage();
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2) return usage();

  FILE* in = std::fopen(files[0], "rb");
  if (!in) {
    std::fprintf(stderr, "kwd_writer: cannot open %s\n", files[0]);
    return 1;
  }
  std::vector<uint8_t> payload;
  uint8_t piece[65536];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, in)) > 0) payload.insert(payload.end(), piece, piece + n);
  // The error flag has to be read before fclose, which ends the stream's life.
  const bool readOk = !std::ferror(in);
  std::fclose(in);
  // The size is passed on as an int, so larger payloads are refused here.
  if (!readOk || payload.size() > 0x7FFFFFF0u) {
    std::fprintf(stderr, "kwd_writer: cannot read %s\n", files[0]);
    return 1;
  }
  const bool ogg = payload.size() >= 3 && std::memcmp(payload.data(), "Ogg", 3) == 0;
  const bool wave = payload.size() >= 12 && std::memcmp(payload.data(), "RIFF", 4) == 0 &&
                    std::memcmp(payload.data() + 8, "WAVE", 4) == 0;
  if (!ogg && !wave) {
    std::fprintf(stderr, "kwd_writer: %s is neither Ogg nor RIFF WAVE\n", files[0]);
    return 1;
  }
  // The output is opened only after the input has been read and accepted, so a rejected input
  // leaves an existing output file untouched.
  const std::vector<uint8_t> file = mk::sound::kwd::write(payload.data(), int(payload.size()), options);
  FILE* out = std::fopen(files[1], "wb");
  const bool ok = out && std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // Buffered bytes may reach the disk only at fclose, so its result counts as well as fwrite's.
  if (out && std::fclose(out) != 0) {
    std::fprintf(stderr, "kwd_writer: cannot write %s\n", files[1]);
    return 1;
  }
  if (!ok) {
    std::fprintf(stderr, "kwd_writer: cannot write %s\n", files[1]);
    return 1;
  }
  return 0;
}
