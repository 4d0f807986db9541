#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/player/adv_counted.h"
#include "game/scene/objects/adv_camera.h"

struct zvkBufferData;

namespace mk::gui {
class GuiManager;
}

namespace brisk::game {

class AdvItemSprite;
class AdvPlayer;
class StaffrollCommand;
struct AdvStaffrollSpec;

// One text of a credits line after its markup is read: the text, the font it shows in and where it
// sits against the cap height of the line (-1 tops, 0 centres, 1 bottoms aligned).
struct AdvStaffRollEntry {
  std::string text;
  int32_t font = 0;
  float align = 0.0f;
};

// A credits line's texts, its indent (in font sizes) and which entries are centred on the screen
// (those before the range stand to its left, those after it to its right).
struct AdvStaffRollLine {
  float indent = 0.0f;
  std::vector<AdvStaffRollEntry> entries;
  size_t centreBegin = 0;
  size_t centreEnd = 0;
};

// The credits of a "staffroll" command scrolled up the screen over the command's time span. The lines
// of its staff-roll file become text and image sprites while they are within a band of one screen
// height above and below the screen, and are released when they leave it. A new key starts its roll
// at the top.
class AdvStaffRoll : public AdvCounted {
 public:
  // Text lines are made with the fonts of the GUI manager (by default the game's screens' manager);
  // without one they have no text.
  explicit AdvStaffRoll(AdvPlayer* player, mk::gui::GuiManager* gui = nullptr);
  ~AdvStaffRoll() override;

  // Shows the key's staff roll from its top; the key already shown changes nothing, and a key whose
  // file is not loaded clears the roll.
  void start(StaffrollCommand* key);
  void clear();
  // No key, or the time span has passed (a span of 0 is passed at once).
  bool isDone() const;
  // Scrolls on by seconds and makes, places and releases the lines' sprites.
  void update(float deltaSeconds);
  // The camera's projection for the screen, handed to every sprite.
  void updateCamera();
  void setFrameColorBuffer(zvkBufferData* buffer);
  void forEachSprite(const std::function<void(AdvItemSprite*)>& visit) const;

  // Cuts the text at its first separator and the next one into three parts; a text without two
  // separators, or (numeric) with anything but digits, '-', ',' and '.' between them, is one part.
  static std::vector<std::string> splitText(const std::string& text, char separator, bool numeric);
  // The entries of a line's text in the line's font (fontCount fonts exist).
  static AdvStaffRollLine parseLine(const std::string& text, int32_t lineFont, size_t fontCount);

  // ---- reading
  struct Sprite {
    AdvItemSprite* sprite = nullptr;  // one reference
    float width = 0.0f;
    float height = 0.0f;
    float x = 0.0f;
    float yOffset = 0.0f;
  };
  struct Line {
    float y = 0.0f;  // pixels from the top of the roll
    int32_t font = -1;  // -1: an image line
    std::string text;
    std::string image;
    std::vector<Sprite> sprites;  // none while the line is outside the band
  };
  const StaffrollCommand* key() const { return key_; }
  const std::vector<Line>& lines() const { return lines_; }
  float duration() const { return duration_; }
  float elapsed() const { return elapsed_; }
  float scrollStart() const { return scrollStart_; }
  float scrollEnd() const { return scrollEnd_; }
  const AdvCamera& camera() const { return camera_; }

 private:
  struct FontMetrics {
    float capHeight = 0.0f;   // of "TT"
    float fullHeight = 0.0f;  // of "Tlgy"
  };

  float screenHeight() const;
  float scale() const;
  void buildLines();
  void buildTextLine(Line& line);
  void buildImageLine(Line& line);
  void adopt(AdvItemSprite* sprite);
  static void releaseSprites(Line& line);

  AdvPlayer* player_;
  mk::gui::GuiManager* gui_;
  StaffrollCommand* key_ = nullptr;
  std::shared_ptr<AdvStaffrollSpec> data_;
  std::vector<FontMetrics> metrics_;
  AdvCamera camera_;
  zvkBufferData* frameColorBuffer_ = nullptr;
  float duration_ = 0.0f;
  float elapsed_ = 0.0f;
  float scrollStart_ = 0.0f;
  float scrollEnd_ = 0.0f;
  std::vector<Line> lines_;
};

}  // namespace brisk::game
