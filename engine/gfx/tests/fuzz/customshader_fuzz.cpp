// Feeds custom shader files with a material record's parameter tails to the shader file reader, the
// parameter metadata and the record walk (without a device: no pixel shader is made, the metadata
// is read from the file's dictionary directly). An input is [u16 tail-1 size][u16 tail-2 size]
// [u16 value records][u16 texture records][tail 1][tail 2][shader file].
//
//   customshader_fuzz [seconds=60] [seed]

#include <cstring>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/custompbrmaterial.h"
#include "zu/pack/packformat.h"
#include "engine/gfx/tests/gfx_customshader_util.h"

namespace {

std::vector<uint8_t> seed(const std::vector<uint8_t>& record, const std::vector<uint8_t>& file) {
  uint32_t l1, l2;
  std::memcpy(&l1, record.data() + 540, 4);
  std::memcpy(&l2, record.data() + 544, 4);
  std::vector<uint8_t> out(8);
  const uint16_t head[4] = {uint16_t(l1), uint16_t(l2), 3, 2};
  std::memcpy(out.data(), head, 8);
  out.insert(out.end(), record.begin() + 568, record.end());
  out.insert(out.end(), file.begin(), file.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  zuSetLogSink(zuLogSink([](int, const char*) {}));
  zuLogSetLevelThreshold(100000);
  zuSetAssertionHook([](const char*, const char*, int) {});
  using namespace gfx::testing;
  const std::vector<uint8_t> code = {0x03, 0x02, 0x23, 0x07, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> record = customRecord();
  const std::vector<std::vector<uint8_t>> seeds = {
      seed(record, shaderFile(5, code, [](zuPackWriter& w) { sectionedMeta(w, 1); })),
      seed(record, shaderFile(6, code, [](zuPackWriter& w) {
             zuPackWriter::DictScope meta(w);
             constants(w, 48);
           })),
  };
  return gfx::fuzz::loop(argc, argv, seeds, [](const std::vector<uint8_t>& input) {
    if (input.size() < 8) return;
    uint16_t head[4];
    std::memcpy(head, input.data(), 8);
    if (size_t(head[0]) + head[1] > input.size() - 8) return;
    zuMaterialElement element;
    element.bytes[256] = 6;
    const uint32_t l1 = head[0], l2 = head[1];
    std::memcpy(element.bytes + 540, &l1, 4);
    std::memcpy(element.bytes + 544, &l2, 4);
    std::memcpy(element.bytes + 548, &head[2], 4);
    element.tail1.assign(input.begin() + 8, input.begin() + 8 + l1);
    element.tail2.assign(input.begin() + 8 + l1, input.begin() + 8 + l1 + l2);
    const uint8_t* file = input.data() + 8 + l1 + l2;
    const size_t size = input.size() - 8 - l1 - l2;
    zu::gfx::scene::zuCustomPBRMaterial* m = new zu::gfx::scene::zuCustomPBRMaterial;
    m->grab();
    (void)m->loadCustomShader(nullptr, file, size, "fuzz");
    m->release();
    // The metadata as the material reads it once a pixel shader is made.
    if (!zuPackHasFileHeader(file, size)) return;
    const zuPackVar root = zuPackVar::fromBytes(file, size);
    if (!root.isok() || !root.validate() || !root.isDict()) return;
    const zuPackVar vk = root.find(zuKey("vk"));
    const zuPackVar ps = vk.isDict() ? vk.find(zuKey("ps")) : zuPackVar();
    const zuPackVar meta = ps.isDict() ? ps.find(zuKey("meta")) : zuPackVar();
    zu::gfx::scene::zuCustomShaderMeta parsed(&element, meta);
    for (const auto& [name, param] : parsed.parameters()) (void)parsed.valuePointer(name.c_str());
    (void)zu::gfx::scene::zuParamRecords(element, uint32_t(head[2]) + head[3]);
  });
}
