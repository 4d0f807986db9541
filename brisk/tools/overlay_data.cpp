// Writes the shell's overlay files below a data root:
//   overlay_data <data root>  ->  root/system/{waiting,networking,tapaction,cursor}.config and their
//                                 PNG pictures
// The build stores them in the boot archive.
#include <cstdio>

#include "brisk/tools/overlaysheets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: overlay_data <data root>\n");
    return 2;
  }
  return brisk::tools::writeOverlayData(argv[1]) ? 0 : 1;
}
