// Feeds the colour-profile reader what a profile can hold: a pack file image (the first input byte
// even) or the YAML text the pack is made from (odd), read into curves of 1024, 2, 1 and no entries.
//
//   colorprofile_fuzz [seconds=60] [seed]

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "engine/framework/tests/fuzz/fuzz_inputs.h"
#include "zu/gfw/colorprofile.h"

int main(int argc, char** argv) {
  using framework::fuzz::yamlPack;
  using framework::fuzz::yamlText;
  framework::fuzz::quietRun();

  const std::string ramp = "columns: [red, green, blue]\nrows:\n  - [0, 0, 0]\n  - [50, 60, 70]\n  - [100, 100, 100]\n";
  const std::string odd = "columns: [Blue, luma, RED, 7, green]\nrows:\n  - [1, 2]\n  - 5\n  - [x, 2.5, true, 4, 5, 6]\n"
                          "  - []\n  - {red: 1}\n";
  const std::vector<std::vector<uint8_t>> seeds = {yamlText(ramp), yamlPack(0, ramp), yamlText(odd), yamlPack(0, odd),
                                                   yamlPack(0, "rows: [[1]]\n"), yamlPack(0, "[1, 2]\n")};

  return gfx::fuzz::loop(argc, argv, seeds, [&](const std::vector<uint8_t>& input) {
    const zuMemoryBuffer::Handle block = framework::fuzz::packOf(input);
    for (uint32_t count : {4096u, 8u, 7u, 4u, 3u, 0u}) {
      // A guard entry past the curve shows a write beyond it.
      std::vector<float> table(count + 4, 0.25f);
      if (zu::gfw::zuColorProfile::readPack(block.get(), table.data(), count))
        for (uint32_t i = 3; i < count; i += 4)
          if (table[i] != 1.0f) std::abort();   // alpha stays 1
      for (size_t i = count; i < table.size(); ++i)
        if (table[i] != 0.25f) std::abort();
    }
  });
}
