// The backlog's one-line text on any bytes: the bytes up to the first zero are the speaker, the rest
// the text. The line is the bracketed speaker (when there is one) followed by text that is no longer
// than the text itself.
#include <cstdint>
#include <cstring>
#include <string>

#include "game/menus/backlogline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const size_t split = strnlen(bytes, size);
  const std::string speaker(bytes, split);
  const std::string text = split < size ? std::string(bytes + split + 1, size - split - 1) : std::string();
  const std::string line = brisk::game::BacklogLine::build(speaker, text);
  const std::string head = speaker.empty() ? std::string() : "【" + speaker + "】";
  if (line.compare(0, head.size(), head) != 0) __builtin_trap();
  if (line.size() - head.size() > text.size()) __builtin_trap();
  return 0;
}
