// Feeds the editor link's frame reader what a data line can carry: a stream of frames, read as the
// line's thread reads it (the reader asks for more, the stream gives up to that much). What the
// reader answers must lie inside what it was given and keep the name and data bounds.
//
//   editor_link_frame_fuzz [seconds=60] [seed]

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "spark/sprite_particles/src/editor_link.h"

namespace {

std::vector<uint8_t> editorFrameFuzzStream(std::initializer_list<std::pair<std::string, std::string>> frames) {
  std::vector<uint8_t> out;
  for (const auto& [name, data] : frames) {
    const std::vector<uint8_t> frame = sprite_particles::writeEditorFrame(
        name, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::vector<uint8_t>> seeds = {
      editorFrameFuzzStream({{"smoke", "VFXB"}}),
      editorFrameFuzzStream({{"a", ""}, {std::string(255, 'n'), std::string(300, 'd')}, {"b", "x"}}),
  };
  return gfx::fuzz::loop(argc, argv, seeds, [](const std::vector<uint8_t>& input) {
    size_t at = 0;
    std::vector<uint8_t> buffer;
    while (true) {
      // An exact-size copy of what has arrived, so that a read past it shows under the sanitizer.
      const std::vector<uint8_t> arrived(buffer);
      const sprite_particles::EditorFrame frame = sprite_particles::readEditorFrame(arrived.data(), arrived.size());
      if (frame.state == sprite_particles::EditorFrame::State::Refused) {
        if (frame.error.empty()) std::abort();
        return;
      }
      if (frame.state == sprite_particles::EditorFrame::State::Complete) {
        const uint8_t* begin = arrived.data();
        const uint8_t* end = begin + arrived.size();
        if (frame.length != arrived.size() || frame.name.empty() ||
            frame.name.size() > sprite_particles::kEditorFrameMaxNameBytes ||
            frame.data.size() > sprite_particles::kEditorFrameMaxDataBytes ||
            reinterpret_cast<const uint8_t*>(frame.name.data()) < begin ||
            reinterpret_cast<const uint8_t*>(frame.name.data() + frame.name.size()) > end ||
            (!frame.data.empty() && (frame.data.data() < begin || frame.data.data() + frame.data.size() > end)))
          std::abort();
        buffer.clear();
        continue;
      }
      if (frame.length <= arrived.size()) std::abort();  // it must ask for more than it has
      const size_t more = std::min(frame.length - arrived.size(), input.size() - at);
      if (more == 0) return;  // the peer closed
      buffer.insert(buffer.end(), input.begin() + at, input.begin() + at + more);
      at += more;
    }
  });
}
