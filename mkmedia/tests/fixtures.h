#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The sound fixtures the build makes with the project's tools (wav_fixture, ogg_fixture, kwd_writer).
namespace mk_test {

inline std::string fixturePath(const std::string& name) { return std::string(MK_FIXTURE_DIR) + "/" + name; }

inline std::vector<uint8_t> readFixture(const std::string& name) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(fixturePath(name).c_str(), "rb");
  if (!f) return bytes;
  uint8_t piece[65536];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) bytes.insert(bytes.end(), piece, piece + n);
  std::fclose(f);
  return bytes;
}

}  // namespace mk_test
