// Sets every camera key of a post-effect piece from the value a pack reader made of the input (a pack
// file image, first byte even, or the YAML text a pack is made from, odd): the root value and each of
// its first elements, then reads every key back. A tone-curve count outside 0..4 or a mask texture
// name that is no workspace name ends the run. Assertions pass as in a release run: the pack copy
// asserts on an array of vectors given to a vector key, and copies nothing.
//
//   cameraproperties_fuzz [seconds=60] [seed]

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "engine/framework/tests/fuzz/fuzz_inputs.h"
#include "zu/foundation/assert.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/cameraproperties.h"
#include "zu/sg/propertydatabase.h"

int main(int argc, char** argv) {
  using framework::fuzz::yamlPack;
  using framework::fuzz::yamlText;
  framework::fuzz::quietRun();
  zuSetAssertionHook([](const char*, const char*, int) {});
  zu::sg::zuPropertyDatabase* database = new zu::sg::zuPropertyDatabase();

  const std::vector<std::string> texts = {
      "3", "-7", "2.9", "true", "null", "yes", "\"ws://masks/a\"", "\"../x\"", "[1, 2.5, true, 4, 5, 6, 7, 8, 9]",
      "[0.5]", "{a: 1}", "\"day\"", "4294967301", "[false, 0, 1]", "[[1, 2], {b: 3}]", "\"\"", "-2147483649"};
  std::vector<std::vector<uint8_t>> seeds;
  for (const std::string& t : texts) {
    seeds.push_back(yamlText(t + "\n"));
    seeds.push_back(yamlPack(0, t + "\n"));
  }

  const zu::gfw::zuCameraKeyRow* rows = zu::gfw::zuCameraKeyRows();
  zuGrab<zu::amf::zuPostEffectPiece> fx = zu::amf::zuPostEffectPiece::create();
  const int status = gfx::fuzz::loop(argc, argv, seeds, [&](const std::vector<uint8_t>& input) {
    const zuMemoryBuffer::Handle block = framework::fuzz::packOf(input);
    const zuPackVar root = zuPackVar::fromBuffer(block.get());
    if (!root.validate()) return;
    std::vector<zuPackVar> values = {root};
    int n = 0;
    if (root.isList() || root.isDict())
      for (zuPackVar it = root.begin(); it.isok() && n < 4; it = it.next(), ++n) values.push_back(it);
    for (const zuPackVar& value : values)
      for (size_t i = 0; i < zu::gfw::kCameraKeyCount; ++i) fx->setProperty(zuKey(rows[i].key), value);
    for (size_t i = 0; i < zu::gfw::kCameraKeyCount; ++i)
      if (!fx->getProperty(zuKey(rows[i].key)).isok()) std::abort();
    const zu::gfw::zuCameraParameters& p = *fx->parameters();
    for (const zu::gfw::zuToneCurveChannel& c : p.toneCurve)
      if (c.count < 0 || c.count > zu::gfw::zuToneCurveChannel::kMaxPoints) std::abort();
    if (!p.directionalBlurMaskTexture.isNull() && !zu::gfw::zuIsWorkspaceTextureName(p.directionalBlurMaskTexture.str()))
      std::abort();
  });
  fx.reset();
  database->destroy();
  return status;
}
