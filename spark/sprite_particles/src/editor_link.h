#pragma once

// The kit's side of the editor link: the communicator drives the host's three lines (data, shaders,
// profiling) from one thread each. The data line carries frames that replace an effect's data:
//   u32 name length (1-255), the name's bytes, u32 data length (at most 16 MiB), the ".vfxb" bytes
// (all little-endian). Frames are queued as they arrive; the kit's update takes the queue and
// replaces the data of the effects of those names. The shader and profiler lines are accepted and
// what arrives on them is read and dropped.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sprite_particles {

inline constexpr uint32_t kEditorFrameMaxNameBytes = 255;
inline constexpr uint32_t kEditorFrameMaxDataBytes = 16u << 20;

// One frame of the data line: what the effect named `name` becomes.
struct EditorReplacement {
  std::string name;
  std::vector<uint8_t> bytes;  // the effect's ".vfxb" bytes, as they arrived (not yet read)
};

// The frames that arrived since the last call, oldest first (several for one name: the last one
// counts). The queue is empty afterwards.
std::vector<EditorReplacement> takeEditorReplacements();

// How far the bytes at the start of a data line's stream make a frame.
struct EditorFrame {
  enum class State : uint8_t { NeedMore, Complete, Refused };
  State state = State::NeedMore;
  // NeedMore: how many bytes from the start the frame needs as far as its lengths are known (more
  // than given); Complete: the frame's length.
  size_t length = 0;
  std::string_view name;          // Complete: inside the given bytes
  std::span<const uint8_t> data;  // Complete: inside the given bytes
  std::string error;              // Refused: what is wrong (the line is then closed)
};

// Reads the frame at the start of `bytes` (a pure function: the line's thread and the fuzz driver
// share it). A name length of 0 or above 255, a name holding a zero byte or a data length above
// 16 MiB is refused as soon as its length word has arrived.
EditorFrame readEditorFrame(const uint8_t* bytes, size_t size);

// The bytes of one frame, as an editor sends it (for tests and tools).
std::vector<uint8_t> writeEditorFrame(std::string_view name, std::span<const uint8_t> data);

}  // namespace sprite_particles
