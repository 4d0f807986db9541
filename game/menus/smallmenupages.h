#pragma once

#include <cstdint>

#include "game/menus/menupage.h"
#include "gui/nutmeg/nmqid.h"

namespace brisk::game {

class SystemSounds;

// A page of one screen, opened once when the page first loads: the manual, the now-loading notice
// and the confirmations. Each plays the window sound when it opens.
class SingleScreenPage : public MenuPage {
 public:
  explicit SingleScreenPage(UiScreenManager* screens) : MenuPage(screens) {}

  // The menu sounds played; the game's own when none was set.
  void setSystemSounds(SystemSounds* sounds) { sounds_ = sounds; }

  // The first call opens the screen; later calls open nothing more.
  bool onLoad() override;
  // The screens show again and the window sound plays.
  void onOpen() override;

 protected:
  virtual const char* screenName() const = 0;
  void playSound(int index) const;
  // The page's screen, when it opened.
  UiScreen* screen() const { return screens().empty() ? nullptr : screens().front(); }
  // The button that decided the screen, cleared when it is `name`.
  bool takeDecided(const char* name) const;

 private:
  SystemSounds* sounds_ = nullptr;
  bool opened_ = false;
};

// The manual: closes on its "back" button and plays the cancel sound as it hides.
class ManualPage : public SingleScreenPage {
 public:
  using SingleScreenPage::SingleScreenPage;
  void onClose() override;
  void update(PageContext& context, float seconds) override;

 protected:
  const char* screenName() const override { return "manual"; }
};

// The now-loading notice: stays for two seconds of updates while it is in front, however early the
// loading ends, then reports done and closes.
class NowLoadingPage : public SingleScreenPage {
 public:
  enum State : uint8_t { kNew = 0, kRunning = 1, kDone = 2 };
  static constexpr int32_t kTicksPerSecond = 60000;
  static constexpr int32_t kShownSeconds = 2;

  using SingleScreenPage::SingleScreenPage;
  void onOpen() override;
  void update(PageContext& context, float seconds) override;

  uint8_t state() const { return state_; }
  bool isDone() const { return done_; }
  uint8_t result() const { return result_; }
  // Engine ticks (1/60000 s) of updates in front since the page opened.
  int32_t elapsedTicks() const { return elapsed_; }

 protected:
  const char* screenName() const override { return "now_loading"; }

 private:
  uint8_t state_ = kNew;
  uint8_t result_ = 0;
  bool done_ = false;
  int32_t elapsed_ = 0;
};

// A confirmation screen chosen by name: "ok" answers 1, "back" 0, and the page closes.
class NamedMenuPage : public SingleScreenPage {
 public:
  using SingleScreenPage::SingleScreenPage;
  void setScreenName(const nutmeg::NmQID& name) { name_ = name; }
  void update(PageContext& context, float seconds) override;

  bool isDone() const { return done_; }
  uint8_t result() const { return result_; }
  // The reader takes the answer: the next one is a new one.
  void clearAnswer() { done_ = false; }

 protected:
  const char* screenName() const override { return name_.text; }

 private:
  nutmeg::NmQID name_;
  uint8_t result_ = 0;
  bool done_ = false;
};

}  // namespace brisk::game
