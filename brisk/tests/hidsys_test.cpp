#include "brisk/fw/io/hid/hidsys.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace brisk::fw::io::hid {
namespace {

std::string points(const int32_t* x, const int32_t* y, int32_t count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += " " + std::to_string(x[i]) + "," + std::to_string(y[i]);
  return text;
}

// Writes every call as one line.
class RecordingListener final : public IHidSysCallback {
public:
  void onTouchesBegan(const int32_t* x, const int32_t* y, int32_t n) override { add("began" + points(x, y, n)); }
  void onTouchesEnded(const int32_t* x, const int32_t* y, int32_t n) override { add("ended" + points(x, y, n)); }
  void onTouchesCancelled(const int32_t* x, const int32_t* y, int32_t n) override {
    add("cancelled" + points(x, y, n));
  }
  void onTouchesMoved(const int32_t* x, const int32_t* y, int32_t n) override { add("moved" + points(x, y, n)); }
  void onMouseMove(int32_t x, int32_t y, int32_t buttons) override {
    add("move " + std::to_string(x) + "," + std::to_string(y) + " b" + std::to_string(buttons));
  }
  void onMouseWheel(float wheel) override { add("wheel " + std::to_string(int(wheel * 10))); }
  void onMouseEnter() override { add("enter"); }
  void onMouseLeave() override { add("leave"); }
  void onKeyDown(int32_t key, int32_t modifiers) override {
    add("down " + std::to_string(key) + " m" + std::to_string(modifiers));
  }
  void onKeyUp(int32_t key, int32_t modifiers) override {
    add("up " + std::to_string(key) + " m" + std::to_string(modifiers));
  }
  void onChar(int32_t character) override { add("char " + std::to_string(character)); }

  std::vector<std::string> calls;

private:
  void add(std::string call) { calls.push_back(std::move(call)); }
};

struct QueueCase {
  const char* name;
  std::function<void(HidSys&)> push;
  std::vector<std::string> delivered;
};

TEST(HidSys, DrainMergesAndDeliversInOrder) {
  const QueueCase cases[] = {
      {"second left down is ignored", [](HidSys& h) {
         h.pushLeftButtonDown(5, 6);
         h.pushLeftButtonDown(50, 60);
         h.pushMouseMove(5, 6);  // still the last position: nothing
       }, {"began 5,6"}},
      {"moves fold into one, with the drag", [](HidSys& h) {
         h.pushLeftButtonDown(0, 0);
         h.pushMouseMove(1, 1);
         h.pushMouseMove(2, 2);
         h.pushMouseMove(3, 4);
       }, {"began 0,0", "moved 3,4", "move 3,4 b1"}},
      {"right button is two fingers", [](HidSys& h) {
         h.pushRightButtonDown(10, 10);
         h.pushRightButtonUp(10, 10);
       }, {"began 9,9 11,11", "ended 9,9 11,11"}},
      {"two single touches merge, the third stays alone; began then ended never merge", [](HidSys& h) {
         h.pushLeftButtonDown(1, 1);
         h.pushLeftButtonUp(1, 1);
         h.pushLeftButtonDown(2, 2);
         h.pushLeftButtonUp(2, 2);
       }, {"began 1,1", "ended 1,1", "began 2,2", "ended 2,2"}},
      {"wheel turns are summed", [](HidSys& h) {
         h.pushWheel(1.0f);
         h.pushWheel(0.5f);
         h.pushWheel(-0.2f);
         h.pushChar(65);
         h.pushWheel(2.0f);
       }, {"wheel 13", "char 65", "wheel 20"}},
      {"keys, enter and leave keep their order", [](HidSys& h) {
         h.pushMouseInside(true);
         h.pushKeyDown(65, 2);
         h.pushKeyUp(65, 0);
         h.pushMouseInside(false);
       }, {"enter", "down 65 m2", "up 65 m0", "leave"}},
      {"mouse position refreshes the newest move", [](HidSys& h) {
         h.pushMouseMove(7, 8);
         h.pushMousePosition();
         h.pushKeyDown(1, 0);
         h.pushMousePosition();
       }, {"move 7,8 b0", "down 1 m0", "move 7,8 b0"}},
      {"a posted touch end moves the queued one to the pointer", [](HidSys& h) {
         h.pushRightButtonDown(10, 10);
         h.pushRightButtonUp(10, 10);
         h.postTouchEnd();
       }, {"began 9,9 11,11", "ended 10,10 10,10"}},
      {"a posted touch end after another event is one touch at the pointer", [](HidSys& h) {
         h.pushLeftButtonDown(3, 4);
         h.pushMouseMove(7, 8);
         h.postTouchEnd();
       }, {"began 3,4", "moved 7,8", "move 7,8 b1", "ended 7,8"}},
      {"a posted touch end after the touch's own end and another event adds nothing", [](HidSys& h) {
         h.pushRightButtonDown(10, 10);
         h.pushRightButtonUp(10, 10);
         h.pushMouseMove(7, 8);
         h.postTouchEnd();
       }, {"began 9,9 11,11", "ended 9,9 11,11", "move 7,8 b0"}},
  };
  for (const QueueCase& c : cases) {
    SCOPED_TRACE(c.name);
    HidSys hid;
    RecordingListener listener;
    hid.addCallback(&listener);
    c.push(hid);
    hid.update();
    EXPECT_EQ(listener.calls, c.delivered);
    listener.calls.clear();
    hid.update();
    EXPECT_TRUE(listener.calls.empty());
  }
}

TEST(HidSys, ThreeSimultaneousTouchesMergeTwoAndDeliverTheThirdAlone) {
  HidSys hid;
  RecordingListener listener;
  hid.addCallback(&listener);
  const float x[] = {1, 2, 3}, y[] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) hid.pushTouchesCancel(&x[i], &y[i], 0);
  hid.update();
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"cancelled 1,0 2,0", "cancelled 3,0"}));
}

TEST(HidSys, DrainStopsAtTheTimeWindow) {
  HidSys hid;
  RecordingListener listener;
  hid.addCallback(&listener);
  const float x = 4, y = 4;
  hid.pushTouchesCancel(&x, &y, 1.0f);
  hid.pushTouchesCancel(&x, &y, 1.05f);
  hid.pushTouchesCancel(&x, &y, 1.2f);
  hid.update();
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"cancelled 4,4 4,4"}));
  listener.calls.clear();
  hid.update();
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"cancelled 4,4"}));
}

TEST(HidSys, FullRingIsDroppedWithOneCancelAndStuckKeysAreReleased) {
  HidSys hid;
  RecordingListener listener;
  hid.addCallback(&listener);
  hid.pushKeyDown(65, 0);
  hid.pushKeyDown(66, 0);
  hid.pushKeyUp(66, 0);
  hid.update();
  listener.calls.clear();

  for (int i = 0; i < 64; ++i) hid.pushChar(i);  // the 64th does not fit
  hid.update();
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"cancelled", "up 65 m0"}));
  listener.calls.clear();
  hid.pushChar(1);
  hid.update();
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"char 1"}));
}

TEST(HidSys, SixtyTwoQueuedEventsAreAllDelivered) {
  HidSys hid;
  RecordingListener listener;
  hid.addCallback(&listener);
  for (int i = 0; i < 62; ++i) hid.pushChar(i);
  hid.update();
  EXPECT_EQ(listener.calls.size(), 62u);
  EXPECT_EQ(listener.calls.back(), "char 61");
}

TEST(HidSys, ActiveTouchesFollowThePointerAndTheNearestTouch) {
  HidSys hid;
  RecordingListener listener;
  hid.addCallback(&listener);
  hid.pushMouseMove(10, 20);
  hid.update();
  EXPECT_EQ(hid.activeTouchCount(), 0);
  EXPECT_EQ(hid.activeX(0), 10);
  EXPECT_EQ(hid.activeY(0), 20);

  hid.pushRightButtonDown(100, 100);  // touches at 99,99 and 101,101
  hid.update();
  ASSERT_EQ(hid.activeTouchCount(), 2);
  hid.pushLeftButtonDown(0, 0);  // a third touch
  hid.update();
  ASSERT_EQ(hid.activeTouchCount(), 3);

  // An end far from every touch still removes the nearest one, and later touches move down.
  hid.pushLeftButtonUp(-500, -500);
  hid.update();
  ASSERT_EQ(hid.activeTouchCount(), 2);
  EXPECT_EQ(hid.activeX(0), 99);
  EXPECT_EQ(hid.activeX(1), 101);
}

TEST(HidSys, WithoutListenersTheRingIsStillEmptied) {
  HidSys hid;
  for (int i = 0; i < 10; ++i) hid.pushChar(i);
  hid.update();
  RecordingListener listener;
  hid.addCallback(&listener);
  hid.update();
  EXPECT_TRUE(listener.calls.empty());
}

TEST(HidSys, ListenersAreCalledInOrderAndRemovedOnceEach) {
  HidSys hid;
  RecordingListener a, b;
  hid.addCallback(&a);
  hid.addCallback(&b);
  hid.addCallback(&a);
  hid.removeCallback(&a);
  hid.pushChar(7);
  hid.update();
  EXPECT_EQ(a.calls.size(), 1u);
  EXPECT_EQ(b.calls.size(), 1u);
}

}  // namespace
}  // namespace brisk::fw::io::hid
