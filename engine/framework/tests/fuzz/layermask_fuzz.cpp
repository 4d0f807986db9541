// Reads any text as a layer list (the input's bytes up to the first zero byte) against a table with a
// default layer, named layers and one outside 0..31. A list made only of "#n" items gives exactly the
// bits of the numbers 0 to 31 among them; anything else ends the run.
//
//   layermask_fuzz [seconds=60] [seed]

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/tests/fuzz/gfx_fuzz_loop.h"
#include "engine/framework/tests/fuzz/fuzz_inputs.h"
#include "zu/gfw/layertable.h"

namespace {

std::vector<uint8_t> textOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The mask of a list of "#n" items (decimal digits only, n at most 31), or false when the list holds
// anything else.
bool numbersOnly(const std::string& list, uint32_t* mask) {
  *mask = 0;
  size_t start = 0;
  for (;;) {
    const size_t end = list.find(';', start);
    const std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (item.size() < 2 || item.size() > 3 || item[0] != '#') return false;
    for (size_t i = 1; i < item.size(); ++i)
      if (item[i] < '0' || item[i] > '9') return false;
    const int n = std::atoi(item.c_str() + 1);
    if (n > 31) return false;
    *mask |= 1u << n;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  framework::fuzz::quietRun();
  const std::string layers = "layers:\n  defaultLayer: {layerIndex: 3}\n  a: {layerIndex: 1}\n  b: {layerIndex: 40}\n";
  zu::gfw::zuLayerTableImpl table(framework::fuzz::packOf(framework::fuzz::yamlText(layers)));
  const std::vector<std::vector<uint8_t>> seeds = {
      textOf("a;b;#5"), textOf("#0;#31;#32;#-1"), textOf("a;;b;"), textOf("#99999999999999999999;#4294967301"),
      textOf("#2x;# 4;#+7;missing"), textOf(";"), textOf("#")};

  return gfx::fuzz::loop(argc, argv, seeds, [&](const std::vector<uint8_t>& input) {
    const std::string list(input.begin(), std::find(input.begin(), input.end(), uint8_t(0)));
    const uint32_t mask = table.getLayerMask(list.c_str());
    uint32_t expected = 0;
    if (numbersOnly(list, &expected) && mask != expected) std::abort();
  });
}
