// The data line's framing: a name and an effect's bytes, each behind its length.

#include <cstdio>
#include <cstring>

#include "spark/sprite_particles/src/editor_link.h"

namespace sprite_particles {
namespace {

// Turns the data line's byte stream into frames and frames back into bytes, with no state between
// calls. readEditorFrame tests lengths as soon as they are there, before anything is sized by
// them, and answers with a refusal, a byte total still to reach or a complete frame. Its caller
// grows one buffer to that total and calls again from the frame's start.
uint32_t editorFrameWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

EditorFrame editorFrameRefused(const char* format, auto... values) {
  EditorFrame frame;
  frame.state = EditorFrame::State::Refused;
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  frame.error = text;
  return frame;
}

EditorFrame editorFrameNeeds(size_t length) {
  EditorFrame frame;
  frame.length = length;
  return frame;
}

}  // namespace

EditorFrame readEditorFrame(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr) size = 0;
  if (size < 4) return editorFrameNeeds(4);
  const uint32_t nameLength = editorFrameWord(bytes);
  if (nameLength == 0 || nameLength > kEditorFrameMaxNameBytes)
    return editorFrameRefused("editor frame refused: a name of %u bytes (1-%u)", nameLength, kEditorFrameMaxNameBytes);
  const size_t dataLengthAt = 4 + size_t(nameLength);
  // With a 4-byte name and 100 data bytes, successive calls ask for totals of 4, 12 and 112 bytes,
  // so a reader that receives just the difference never takes bytes of the next frame.
  if (size < dataLengthAt + 4) return editorFrameNeeds(dataLengthAt + 4);
  if (std::memchr(bytes + 4, 0, nameLength) != nullptr)
    return editorFrameRefused("editor frame refused: the name of %u bytes holds a zero byte", nameLength);
  const uint32_t dataLength = editorFrameWord(bytes + dataLengthAt);
  if (dataLength > kEditorFrameMaxDataBytes)
    return editorFrameRefused("editor frame refused: data of %u bytes (at most %u)", dataLength,
                              kEditorFrameMaxDataBytes);
  const size_t length = dataLengthAt + 4 + dataLength;
  if (size < length) return editorFrameNeeds(length);
  EditorFrame frame;
  frame.state = EditorFrame::State::Complete;
  frame.length = length;
  // The name and data point into the caller's buffer, so they must be copied before it is cleared
  // or resized, as serveDataLine does.
  frame.name = std::string_view(reinterpret_cast<const char*>(bytes + 4), nameLength);
  frame.data = std::span<const uint8_t>(bytes + dataLengthAt + 4, dataLength);
  return frame;
}

std::vector<uint8_t> writeEditorFrame(std::string_view name, std::span<const uint8_t> data) {
  std::vector<uint8_t> out(8 + name.size() + data.size());
  auto put = [&](size_t at, size_t value) {
    for (int b = 0; b < 4; ++b) out[at + b] = uint8_t(uint32_t(value) >> (8 * b));
  };
  put(0, name.size());
  std::memcpy(out.data() + 4, name.data(), name.size());
  put(4 + name.size(), data.size());
  // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
  if (!data.empty()) std::memcpy(out.data() + 8 + name.size(), data.data(), data.size());
  return out;
}

}  // namespace sprite_particles
