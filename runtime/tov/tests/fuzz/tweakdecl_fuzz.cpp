// Feeds the tweak panel's readers what a panel program or a host can hand them: option texts (JSON,
// single quotes allowed) given to the declaration writer, host values whose items are copied into a
// declaration, and requests ("decl", "get", "set" with any values) to a bound panel. The first input
// byte chooses the reader; the rest is the text, or a pack image (even second byte) or the YAML text
// of a pack (odd). Every output must be a well-formed pack, and the bound variables stay in range.
//
//   tweakdecl_fuzz [seconds=60] [seed]

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/framework/tests/fuzz/fuzz_inputs.h"
#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "runtime/tov/src/tov_tweakpanel.h"
#include "runtime/tov/src/tov_tweakui.h"
#include "zu/pack/packstream.h"
#include "zu/pack/packwriter.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The written bytes as a pack, checked whole.
void checkWritten(zuPackWriterInline<256, 16>& stream, const char* what) {
  const zuPackVar written = zuPackVar::fromBytes(stream.data(), size_t(stream.tell()));
  check(stream.tell() == 0 || written.validate(), what);
}

std::vector<uint8_t> seed(uint8_t reader, const std::string& text, bool asPack) {
  std::vector<uint8_t> out{reader};
  const std::vector<uint8_t> body = asPack ? framework::fuzz::yamlPack(0, text) : framework::fuzz::yamlText(text);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  framework::fuzz::quietRun();

  int32_t rate = 30;
  bool guard = false;
  uint8_t mask = 15;
  int changes = 0;
  tov::TweakPanel panel(nullptr);
  panel.grab();
  {
    tov::TweakPanelBuilder builder(&panel, "tov", 10000);
    builder.addSpinbox(tov::TweakPanelBuilder::bind(&rate), "rate", "rate", zuPackVar(), [&] { ++changes; },
                       [](int64_t v) { return v >= 1 && v <= 10000; });
    builder.addCheckbox(tov::TweakPanelBuilder::bind(&guard), "guard", nullptr, [&] { ++changes; });
    static const char* const items[] = {"actor", nullptr, "vfx"};
    builder.addBits(tov::TweakPanelBuilder::bind(&mask), items, 3, "mask", "表示", [&] { ++changes; });
  }

  const std::vector<std::vector<uint8_t>> seeds = {
      {0, '{', '\'', 's', 't', 'e', 'p', '\'', ':', '0', '.', '1', '}'},
      {0, '{', '"', 'i', 't', 'e', 'm', 's', '"', ':', '[', '1', ',', '"', 'a', '"', ']', '}'},
      seed(1, "host_speed: {group: host, order: 1, label: x, control: doublespinbox}\nother: 5\n", true),
      seed(1, "[1, 2, 3]\n", false),
      seed(2, "action: set\nrate: 30.7\nguard: 2\nmask: 266\nnone: [1]\n", true),
      seed(2, "action: get\ngroup: tov\n", false),
      seed(2, "action: decl\n", true),
      seed(2, "action: set\nrate: -4\nmask: text\nguard: {a: 1}\n", false),
  };

  return gfx::fuzz::loop(argc, argv, seeds, [&](const std::vector<uint8_t>& input) {
    if (input.empty()) return;
    const uint8_t reader = input[0] % 3;
    const std::vector<uint8_t> rest(input.begin() + 1, input.end());
    zuPackWriterInline<256, 16> stream;
    if (reader == 0) {
      const std::string options(rest.begin(), rest.end());
      {
        zuPackWriter w(&stream);
        zuPackWriter::DictScope all(w);
        tov::TweakDeclWriter d(&w, "g", 1);
        d.addSpinbox("spin", "label", options.c_str());
        static const char* const items[] = {"a", nullptr};
        d.addCombobox("combo", nullptr, items, 2, options.c_str());
      }
      checkWritten(stream, "a declaration with options");
      return;
    }
    const zuMemoryBuffer::Handle block = framework::fuzz::packOf(rest);
    const zuPackVar value = block ? zuPackVar::fromBuffer(block.get()) : zuPackVar();
    // Host values are the host's own packs and requests come checked by the server: what does not
    // hold together as a pack never reaches these readers.
    if (block && !value.validate()) return;
    if (reader == 1) {
      {
        zuPackWriter w(&stream);
        zuPackWriter::DictScope all(w);
        tov::tovTweakWriteHostItems(w, value);
      }
      checkWritten(stream, "a declaration with host items");
      return;
    }
    const int result = panel.onRequest(stream, value);
    check(result == 0 || result == -1, "a panel result code");
    // The server sends what a method wrote only when it answered 0.
    if (result == 0) checkWritten(stream, "a panel answer");
    check(rate >= 1 && rate <= 10000, "the bound rate in range");
  });
}
