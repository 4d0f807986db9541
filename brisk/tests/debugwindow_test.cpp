/*
 * Drives the debug windows by touch and checks their layout, and the boot menu built on them. A
 * touch goes from the manager to its windows, newest first, and on to a window's buttons; a move
 * that hits marks a click, which the next draw or update collects and the list turns into a
 * 1-based choice. Screen size, direct port and network adapters come from callbacks in a
 * DebugMenuEnvironment, so a test can describe a whole machine in code.
 */
#include <gtest/gtest.h>

#include <linux/if_addr.h>
#include <netinet/in.h>

#include <map>
#include <string>
#include <vector>

#include "brisk/fw/debug/debugmenutop.h"
#include "brisk/fw/debug/debugwindow.h"
#include "brisk/fw/frame/debugprint.h"
#include "brisk/tests/fake_main_frame.h"

namespace brisk::fw::debug {
namespace {

using platform::net::AdapterAddress;
using platform::net::AdapterInfo;

// The values are captured by copy, so the returned environment stays valid after the arguments are
// gone. Tests replace single callbacks as they need.
DebugMenuEnvironment screenOf(int32_t width, int32_t height, int port = 0, int32_t x = 0, int32_t y = 0) {
  DebugMenuEnvironment environment;
  environment.screen = [=] { return DebugScreen{x, y, width, height}; };
  environment.directPort = [port] { return port; };
  environment.adapters = [] { return std::vector<AdapterInfo>{}; };
  return environment;
}

// Passes the coordinates as arrays of one through a pointer to a base-class member, so one helper
// drives both buttons and the manager.
bool touch(DebugTouchEvent& target, bool (DebugTouchEvent::*operation)(const int32_t*, const int32_t*, int32_t),
           int32_t x, int32_t y, int32_t count = 1) {
  return (target.*operation)(&x, &y, count);
}

TEST(DebugWindowTest, ButtonsAreHitTwentyPixelsAroundTheirBox) {
  // A button of three characters at (100, 200): 48 wide, 56 high.
  struct Row {
    int32_t x, y;
    bool hit;
  };
  // The edges are half open. Across, 100 - 20 = 80 hits and 100 + 48 + 20 = 168 misses; down, 180
  // hits and 200 + 16 + 20 = 236 misses.
  const Row rows[] = {
      {80, 180, true},  {79, 200, false}, {167, 200, true}, {168, 200, false},
      {120, 179, false}, {120, 235, true}, {120, 236, false},  // the box reaches from y - 20 to y + 36
  };
  using Operation = bool (DebugTouchEvent::*)(const int32_t*, const int32_t*, int32_t);
  for (Operation operation : {Operation(&DebugTouchEvent::touchBegin), Operation(&DebugTouchEvent::touchMove),
                              Operation(&DebugTouchEvent::touchEnd), Operation(&DebugTouchEvent::touchCancel)}) {
    for (const Row& row : rows) {
      DebugWindowPartsButton button(100, 200, "abc");
      EXPECT_EQ(touch(button, operation, row.x, row.y), row.hit) << row.x << "," << row.y;
      EXPECT_EQ(button.hovered(), row.hit);
      EXPECT_EQ(button.draw(), operation == Operation(&DebugTouchEvent::touchMove) && row.hit ? 1 : 0)
          << "only a move clicks";
    }
  }
}

TEST(DebugWindowTest, NoTouchesChangeNothingAndAClickIsReportedOnce) {
  DebugWindowPartsButton button(100, 200, "abc");
  ASSERT_TRUE(touch(button, &DebugTouchEvent::touchBegin, 110, 210));
  for (auto operation : {&DebugTouchEvent::touchBegin, &DebugTouchEvent::touchMove, &DebugTouchEvent::touchEnd,
                         &DebugTouchEvent::touchCancel})
    EXPECT_FALSE(touch(button, operation, 0, 0, 0));
  EXPECT_TRUE(button.hovered()) << "a count of 0 leaves the hover as it was";
  EXPECT_EQ(button.draw(), 0) << "a begin only highlights";

  // Only the first of several touches counts.
  const int32_t xs[] = {110, 0}, ys[] = {210, 0};
  EXPECT_TRUE(button.touchMove(xs, ys, 2));
  EXPECT_EQ(button.draw(), 1);
  EXPECT_EQ(button.draw(), 0) << "the click is taken by the draw that reports it";
  EXPECT_FALSE(touch(button, &DebugTouchEvent::touchEnd, 0, 0));
  EXPECT_FALSE(button.hovered());
}

TEST(DebugWindowTest, TheSeventeenthItemIsIgnored) {
  auto environment = screenOf(1280, 720);
  DebugWindowList list(&environment, 10, 20);
  // The built string lives until the end of the addItem call, so the item needs its own copy of
  // the text for the check on "item 16" below to hold.
  for (int i = 1; i <= 17; ++i) list.addItem(i == 17 ? "a much longer seventeenth" : ("item " + std::to_string(i)).c_str());
  EXPECT_EQ(list.itemCount(), 16);
  EXPECT_EQ(list.partCount(), 16);
  EXPECT_EQ(list.item(15)->text(), "item 16");
  EXPECT_EQ(list.item(15)->y(), 20 + 56 + 56 * 15);
  EXPECT_EQ(list.getWidestText(), 15) << "the title's length; the ignored text counts nowhere";
  EXPECT_EQ(list.getRowCount(), 16);
}

TEST(DebugWindowTest, FitWidthsCentresTheNarrowerTexts) {
  auto environment = screenOf(1280, 720);
  DebugWindowList list(&environment, 0, 0);
  list.addItem("a");
  list.addItem("boot dev localize");  // 17 characters, the widest
  list.addItem("boot dev");
  // The widest text sets the common width, 17 * 16 = 272, and the inset is half of what a text
  // leaves free: the 15-character title gets (272 - 240) / 2 = 16, "boot dev" gets (272 - 128) / 2
  // = 72.
  list.fitWidths();
  struct Row {
    const DebugWindowPartsBase* part;
    int16_t width, inset;
  };
  for (const Row& row : {Row{list.title(), 272, 16}, Row{list.item(0), 272, 128}, Row{list.item(1), 272, 0},
                         Row{list.item(2), 272, 72}}) {
    EXPECT_EQ(row.part->width(), row.width) << row.part->text();
    EXPECT_EQ(row.part->inset(), row.inset) << row.part->text();
    EXPECT_EQ(row.part->height(), 56);
  }
}

// The width is 15 * 16 + 40 = 280 and the height 7 * 56 = 392, without the title row. On 1280 x
// 720 that gives x = (1280 - 280) / 2 = 500 and y = (720 - 392) / 2 = 164, plus the screen's own
// origin.
TEST(DebugWindowTest, CentreMovesTheWindowAndItsParts) {
  struct Row {
    DebugScreen screen;
    int16_t x, y;
  };
  // Seven rows under a 15-character title: 280 by 392 around the centre.
  for (const Row& row : {Row{{0, 0, 1280, 720}, 500, 164}, Row{{0, 0, 720, 1280}, 220, 444},
                         Row{{10, 20, 1280, 720}, 510, 184}, Row{{0, 0, 201, 101}, -40, -146}}) {
    DebugMenuEnvironment environment = screenOf(row.screen.width, row.screen.height, 0, row.screen.x, row.screen.y);
    DebugWindowList list(&environment, 32, 32);
    for (const char* item : DebugMenuTop::kItems) list.addItem(item);
    // The items were placed from (32, 32) when added, so centre has to move them too. On the 201 x
    // 101 screen the results round down: 100 - 140 = -40 and 50 - 196 = -146.
    list.centre();
    EXPECT_EQ(list.x(), row.x);
    EXPECT_EQ(list.y(), row.y);
    EXPECT_EQ(list.title()->x(), row.x);
    EXPECT_EQ(list.title()->y(), row.y);
    for (int i = 0; i < list.itemCount(); ++i) {
      EXPECT_EQ(list.item(i)->x(), row.x);
      EXPECT_EQ(list.item(i)->y(), row.y + 56 + 56 * i);
    }
  }
}

// A list whose every button sits at the same place, so that windows compete for one touch.
DebugWindowList* competingList(const DebugMenuEnvironment* environment) {
  // The title fills the row at y = 100, so the button's text starts at 156 and the touches at
  // (110, 160) land in its box.
  auto* list = new DebugWindowList(environment, 100, 100);
  list->addItem("choice");
  return list;
}

TEST(DebugWindowTest, TheNewerWindowTakesATouchFirst) {
  DebugMenuManager manager(screenOf(1280, 720));
  DebugWindowList* older = competingList(&manager.environment());
  DebugWindowList* newer = competingList(&manager.environment());
  manager.addTopWindow(older);
  manager.addTopWindow(newer);
  ASSERT_EQ(manager.head(), newer);

  EXPECT_TRUE(touch(manager, &DebugTouchEvent::touchMove, 110, 160));
  // The click waits in the button until update collects it; -1 means that no choice has been made.
  newer->update();
  older->update();
  EXPECT_EQ(newer->selected(), 1);
  EXPECT_EQ(older->selected(), -1) << "the consumed touch never reached the older window";
  EXPECT_FALSE(older->item(0)->hovered());

  // A touch the newer one does not take goes on to the older one; neither takes one outside both.
  manager.destroyTopMenu(newer);
  EXPECT_EQ(manager.windowCount(), 1);
  EXPECT_TRUE(touch(manager, &DebugTouchEvent::touchBegin, 110, 160));
  EXPECT_TRUE(older->item(0)->hovered());
  EXPECT_FALSE(touch(manager, &DebugTouchEvent::touchBegin, 900, 900));
}

// Works through the frame interfaces of the manager and the menu. poll gives 0 until a choice is
// made, then the item's index plus one, so kItems[2] comes back as 3.
TEST(DebugWindowTest, TheMainFramesTouchesReachTheMenuListAndItsChoiceComesBack) {
  DebugMenuManager manager(screenOf(1280, 720));
  frame::DebugMenuManager& shell = manager;
  frame::DebugMenuTop* top = shell.createMenuTop();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->poll(), 0);
  // The list centred on 1280 x 720 at (500, 164): the third choice is the fourth row.
  const int32_t x = 520, y = 164 + 3 * 56 + 10;
  // The third choice starts at y = 164 + 3 * 56 = 332 and its box spans 312 up to 368, where the
  // next row's box begins, so the rows meet without overlapping; y is 342.
  EXPECT_TRUE(shell.onTouchesBegan(&x, &y, 1));
  EXPECT_EQ(top->poll(), 0) << "pressing only highlights";
  EXPECT_TRUE(shell.onTouchesMoved(&x, &y, 1));
  EXPECT_EQ(top->poll(), 3);
  EXPECT_EQ(top->poll(), 3) << "the choice stays";
  EXPECT_EQ(std::string(DebugMenuTop::kItems[2]), "boot dev nodbg");
  shell.removeMenuTop(top);
  EXPECT_EQ(manager.windowCount(), 0);
  EXPECT_FALSE(shell.onTouchesMoved(&x, &y, 1));
}

// A screen wider than 1.5 times its height puts the block right of the list; otherwise it goes
// below. At 1080 x 720 the list starts at x = 400, so the block is at (380, 638). The port is 0
// here, so the position is worked out even when no block is drawn.
TEST(DebugMenuTopTest, TheLinkBlockStandsBesideALandscapeListAndBelowAPortraitOne) {
  struct Row {
    int32_t width, height;
    int32_t x, y;
  };
  // 1280 x 720: the list at (500, 164), its title 15 characters. 720 x 1280: the list at (220, 444),
  // seven rows.
  for (const Row& row : {Row{1280, 720, 500 + 240 + 80, 164}, Row{720, 1280, 220 - 20, 444 + 392 + 82},
                         Row{1080, 720, 500 - 100 - 20, 164 + 392 + 82}}) {  // exactly 1.5: below
    DebugMenuEnvironment environment = screenOf(row.width, row.height);
    DebugMenuTop top(&environment);
    EXPECT_EQ(top.update(), 0);
    EXPECT_EQ(top.linkX(), row.x) << row.width << "x" << row.height;
    EXPECT_EQ(top.linkY(), row.y) << row.width << "x" << row.height;
  }
}

AdapterInfo adapter(std::string name, uint32_t index, int type, bool up, std::vector<AdapterAddress> addresses) {
  AdapterInfo info;
  info.name = std::move(name);
  info.driver = info.name + "-driver";
  info.index = index;
  info.hardwareType = type;
  info.up = info.running = up;
  info.addresses = std::move(addresses);
  return info;
}

// Flags of 0 make the address show as DHCP in the log, IFA_F_PERMANENT as MANUAL.
AdapterAddress v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, int prefix, uint32_t flags = 0) {
  AdapterAddress address;
  address.family = AF_INET;
  address.bytes[0] = a, address.bytes[1] = b, address.bytes[2] = c, address.bytes[3] = d;
  address.prefixLength = prefix;
  address.flags = flags;
  return address;
}

// The flag is the same as for a manual address, yet the log shows LINK_LOCAL: the kind of address
// counts before the flag.
AdapterAddress linkLocal(uint8_t last) {
  AdapterAddress address;
  address.family = AF_INET6;
  address.bytes[0] = 0xfe, address.bytes[1] = 0x80, address.bytes[15] = last;
  address.prefixLength = 64;
  address.flags = IFA_F_PERMANENT;
  return address;
}

// Type 772 is logged as LOOPBACK, 65534 as TUNNEL, and 1 as ETHERNET unless the adapter is marked
// wireless. wlan0 has just a link-local address, so it gives no IP line.
std::vector<AdapterInfo> machine() {
  return {
      adapter("lo", 1, 772, true, {v4(127, 0, 0, 1, 8, IFA_F_PERMANENT)}),
      adapter("eth1", 3, 1, false, {v4(10, 1, 1, 1, 16)}),
      adapter("tun0", 9, 65534, true, {v4(10, 8, 0, 2, 24)}),
      adapter("eth0", 2, 1, true, {v4(192, 168, 1, 10, 24), linkLocal(0x42)}),
      adapter("wlan0", 12, 1, true, {linkLocal(0x7)}),
  };
}

// The constructor logs the adapters, so the capture starts before it. Up adapters come first, in
// the order Ethernet, Wi-Fi, tunnel, loopback, not by index; the down one comes last, without its
// address.
TEST(DebugMenuTopTest, AdaptersAreLoggedAndOnlyReachableOnesGiveIpLines) {
  testing::CapturedLog log;
  DebugMenuEnvironment environment = screenOf(1280, 720);
  environment.adapters = [] {
    auto adapters = machine();
    adapters[4].wireless = true;
    return adapters;
  };
  DebugMenuTop top(&environment);
  std::vector<std::string> lines;
  for (const auto& line : log.lines()) lines.push_back(line.text);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Adapter<ETHERNET>[2](UP) eth0: eth0-driver",
                       "    IP(v4): 192.168.1.10/24 (DHCP)",
                       "    IP(v6-LinkLocal): fe80::42%2/64 (LINK_LOCAL)",
                       "Adapter<WIFI>[12](UP) wlan0: wlan0-driver",
                       "    IP(v6-LinkLocal): fe80::7%12/64 (LINK_LOCAL)",
                       "Adapter<TUNNEL>[9](UP) tun0: tun0-driver",
                       "    IP(v4): 10.8.0.2/24 (DHCP)",
                       "Adapter<LOOPBACK>[1](UP) lo: lo-driver",
                       "    IP(v4): 127.0.0.1/8 (MANUAL)",
                       "Adapter<ETHERNET>[3](DOWN) eth1: eth1-driver",
                   }));
  EXPECT_EQ(top.ipTexts(), (std::vector<std::string>{"192.168.1.10"}))
      << "neither the loopback, the tunnel nor the down adapter";
}

TEST(DebugMenuTopTest, WithoutAdaptersTheChoicesStillWork) {
  testing::CapturedLog log;
  DebugMenuEnvironment environment = screenOf(1280, 720);
  // An empty std::function throws when called, so the menu has to test the callback first; it then
  // logs nothing and still builds its seven items.
  environment.adapters = nullptr;
  DebugMenuTop top(&environment);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(top.ipTexts().empty());
  ASSERT_NE(top.list(), nullptr);
  EXPECT_EQ(top.list()->itemCount(), 7);
}

// The link block's glyphs of the last update: characters per line, by line top.
std::map<int, std::pair<int, int>> linkRows(int from) {
  std::map<int, std::pair<int, int>> rows;  // y → (first x, glyph count)
  for (int i = from; i < debugfont::quadCount(); ++i) {
    const debugfont::GlyphQuad& quad = debugfont::quads()[i];
    if (quad.v[0].colour != DebugMenuTop::kLinkColour) continue;
    // try_emplace stores x for the first glyph of a line and leaves it alone for later ones; the
    // count rises for both.
    auto [row, fresh] = rows.try_emplace(int(quad.v[0].y), int(quad.v[0].x), 0);
    ++row->second.second;
  }
  return rows;
}

TEST(DebugMenuTopTest, TheKrvLinesShowWhileTheDirectPortIsOpen) {
  for (int port : {0, 60123}) {
    DebugMenuEnvironment environment = screenOf(1280, 720, port);
    environment.adapters = [] {
      auto adapters = machine();
      adapters.push_back(adapter("eth2", 4, 1, true, {v4(172, 16, 0, 5, 12)}));
      return adapters;
    };
    DebugMenuTop top(&environment);
    // Text is buffered only while the font is enabled. The test does not flush, so the count taken
    // before the update marks where the new quads start.
    debugfont::setEnabled(true);
    const int before = debugfont::quadCount();
    top.update();
    const auto rows = linkRows(before);
    debugfont::setEnabled(false);
    if (port == 0) {
      EXPECT_TRUE(rows.empty()) << "no port, no link block";
      continue;
    }
    const int x = 820, y = 164;
    using Rows = std::map<int, std::pair<int, int>>;
    // Lines are 26 apart and the heading is indented by 30. A space takes a quad as well, so "=
    // KRV DIRECT =" counts 14.
    EXPECT_EQ(rows, (Rows{{y, {x + 30, int(std::string("= KRV DIRECT =").size())}},
                          {y + 26, {x, int(std::string("PORT:60123").size())}},
                          {y + 52, {x, int(std::string("IP:192.168.1.10").size())}},
                          {y + 78, {x, int(std::string("IP:172.16.0.5").size())}}}));
  }
}

}  // namespace
}  // namespace brisk::fw::debug
