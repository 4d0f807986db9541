// The patch configuration text from any identity text and any conductor configuration (the input up
// to its first zero byte is the identity, the rest the configuration): the output is a terminated
// text below 4096 bytes or all zeros, and no conductor value adds a line or a section. Version
// parsing and comparison run over the identity's pieces.
#include <cstdint>
#include <cstring>
#include <string>

#include "brisk/tests/conductor_fixture.h"

namespace {

size_t count(const char* text, char c) {
  size_t n = 0;
  for (; *text; ++text) n += *text == c;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const size_t split = strnlen(text, size);
  const std::string identity(text, split);
  const std::string configuration = split < size ? std::string(text + split + 1, size - split - 1) : std::string();

  int parts[8] = {};
  brisk::fw::frame::parseVersion(identity.c_str(), parts);
  brisk::fw::frame::compareVersions(identity.c_str(), configuration.c_str());

  brisk::fw::testing::TextConductor conductor(configuration);
  conductor.loadHardwareTable();
  char out[brisk::fw::frame::ConductorBase::kPatchConfigSize];
  const int result = conductor.makePatchConfigText(identity.c_str(), int(identity.size()), out);
  if (result == -2) {
    for (char c : out)
      if (c != 0) __builtin_trap();
  } else if (result == 0) {
    if (strnlen(out, sizeof out) == sizeof out) __builtin_trap();
    // The identity's own fields may hold anything; with line breaks and braces kept out of the
    // identity, the text has exactly its 3 sections and 24 lines.
    if (identity.find_first_of("\r\n{};") == std::string::npos &&
        (count(out, '{') != 3 || count(out, '}') != 3 || count(out, '\n') != 24))
      __builtin_trap();
  } else if (result != -1) {
    __builtin_trap();
  }
  return 0;
}
