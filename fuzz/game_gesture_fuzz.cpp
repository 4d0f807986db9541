// The touch gesture recognizer and the swipe detector on arbitrary touch streams: every record is an
// operation, a touch count and up to three points of any coordinates, the clock moving between them.
#include <cstdint>
#include <cstring>

#include "game/menus/swipedetector.h"
#include "game/menus/touchgesture.h"
#include "game/menus/uicontroller.h"

using namespace brisk::game;

namespace {

// One record: operation byte, count byte, a time step byte, three points of two 32-bit coordinates.
constexpr size_t kRecord = 3 + 3 * 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TouchGesture gesture;
  SwipeDetector swipe;
  UiPartHandle owners[2];
  for (size_t at = 0; at + kRecord <= size; at += kRecord) {
    const uint8_t* record = data + at;
    const int32_t count = int32_t(record[1] % 5) - 1;  // -1 to 3
    int32_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
      std::memcpy(&x[i], record + 3 + i * 8, 4);
      std::memcpy(&y[i], record + 7 + i * 8, 4);
    }
    gesture.addTime(float(record[2]) / 100.0f);
    switch (record[0] % 12) {
      case 0: gesture.began(x, y, count); break;
      case 1: gesture.moved(x, y, count); break;
      case 2: gesture.ended(x, y, count); break;
      case 3: gesture.cancelled(); break;
      case 4: gesture.clearEvent(); break;
      case 5: swipe.began(x[0], y[0], count); break;
      case 6: swipe.moved(x[0], y[0], count); break;
      case 7: swipe.ended(x[0], y[0], count); break;
      case 8: swipe.beginDrag(x[0], y[0], y[1] % 6); break;
      case 9: swipe.finishPendingDrag(); break;
      case 10: swipe.capture(&owners[record[1] & 1]); break;
      case 11:
        swipe.release(&owners[record[1] & 1]);
        swipe.takeSwipe();
        swipe.takeFlick();
        swipe.takeDraggingChanged();
        break;
      default: break;
    }
  }
  return 0;
}
