#include "zu/foundation/memory.h"

int main() {
  // The engine library is loaded and answers: the game has nothing more to do yet.
  void* probe = zuMemoryAllocate_OverrideNew(16, 0);
  zuMemoryRelease_OverrideNew(probe);
  return 0;
}
