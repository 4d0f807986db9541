#pragma once

// What the build tools write into generated C++ sources: a file's bytes as an aligned array.

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// "alignas(16) const unsigned char <name>[] = {...};" with 24 bytes a line.
inline std::string byteArraySource(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string source = "alignas(16) const unsigned char " + name + "[] = {";
  for (size_t b = 0; b < bytes.size(); ++b) {
    if (b % 24 == 0) source += "\n ";
    source += " " + std::to_string(bytes[b]) + ",";
  }
  source += "\n};\n\n";
  return source;
}

}  // namespace tools
