// Writes the inf.dat that makes the program beside it run as one environment:
//   inf_writer <label: relsteam, rel, stg or dev> <inf.dat path> [application identifier]
// The identifier defaults to the game's own.
#include <cstdio>
#include <cstring>

#include "brisk/game/applicationinfo.h"
#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/util/fileutil.h"

int main(int argc, char** argv) {
  using namespace brisk;
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s <relsteam|rel|stg|dev> <inf.dat> [application identifier]\n", argv[0]);
    return 2;
  }
  bool known = false;
  for (const fw::frame::EnvironmentLabel& row : fw::frame::kEnvironmentLabels)
    known = known || std::strcmp(row.label, argv[1]) == 0;
  if (!known) {
    std::fprintf(stderr, "unknown environment label %s\n", argv[1]);
    return 2;
  }
  const char* identifier = argc == 4 ? argv[3] : game::getApplicationId();
  uint8_t digest[16];
  fw::frame::environmentDigest(identifier, argv[1], digest);
  if (fw::util::FileUtil::writeFile(argv[2], digest, 16, 0644) != 0) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
