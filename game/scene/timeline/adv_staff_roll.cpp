/*
 * Scrolls credits up the screen over a command's time span, keeping sprites just for the lines
 * near the visible part. Starting a new key fetches its data, measures the fonts and gives the
 * lines their places in the roll. An update then derives the scroll position from the elapsed
 * time, builds the sprites of lines entering the band, moves them and releases those that leave
 * it. Text lines pass through a small markup parser whose entries are laid out around the screen's
 * centre.
 */
#include "game/scene/timeline/adv_staff_roll.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "game/app/uiscreenmanager.h"
#include "gui/core/guifontholder.h"
#include "gui/core/guimanager.h"
#include "game/player/adv_player.h"
#include "game/scene/adv_object_support.h"
#include "game/scene/timeline/adv_item_sprite.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"
#include "gui/text/GuiFontManager.h"
#include "gui/text/guitextimage.h"

namespace brisk::game {

namespace {

// Numbers of the staff-roll file read as atoi and atof would, in the C locale whatever the process's:
// leading blanks and a '+' skipped, the longest number at the front, 0 when there is none.
std::string_view numberText(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return text;
}

// from_chars leaves value untouched when there are no digits or the number does not fit, so both
// cases give 0.
int32_t leadingInt(std::string_view text) {
  text = numberText(text);
  int32_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

float leadingFloat(std::string_view text) {
  text = numberText(text);
  float value = 0.0f;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// The size test comes first because the subtraction would wrap round for a text shorter than the
// suffix.
bool endsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A last entry in parentheses hangs to the right of the centred ones.
bool inParentheses(const std::string& text) {
  // The first ')' must also be the last character, so "(CV)" passes and "(a)(b)" does not.
  if (startsWith(text, "(") && !text.empty() && text.find(')') == text.size() - 1) return true;
  return startsWith(text, "（") && endsWith(text, "）");
}

mk::gui::GuiManager* screensGui() {
  UiScreenManager* screens = UiScreenManager::instance();
  return screens ? screens->getGuiManager() : nullptr;
}

// A credit's text image. The GUI's plain text texture gives every glyph at least a full-width
// advance, which Latin letters do not take, so an English line would measure about twice as wide as
// it is drawn and be centred as if it were; the entries are laid out by their own advances instead
// (the glyphs are drawn at those in either case), so that the measured width is the drawn one in any
// language.
nutmeg::NmRefCounted<mk::gui::GuiTextImage> creditText(mk::gui::GuiManager& gui, const std::string& font,
                                                       const std::string& text, int32_t size, int32_t screenWidth) {
  mk::gui::GuiFontHolder* holder = gui.getFontHolder();
  if (!holder) return gui.createTextTexture(nutmeg::NmQID(font.c_str()), text.c_str(), size, 0);
  return holder->createTextImage(nutmeg::NmQID(font.c_str()), nutmeg::NmQID(), text.c_str(), size, 0, 0, 0, screenWidth,
                                 0, 0, 0, 0, 0, mk::gui::GuiFontManager::kProportional);
}

}  // namespace

AdvStaffRoll::AdvStaffRoll(AdvPlayer* player, mk::gui::GuiManager* gui)
    : player_(player), gui_(gui ? gui : screensGui()) {}

AdvStaffRoll::~AdvStaffRoll() { clear(); }

// Returns either one part or three. "a:1,-1:b" gives "a", "1,-1" and "b", and further separators
// stay in the third part. A numeric split accepts an empty middle, so "a::b" is cut too, while
// "a:x:b" stays whole.
std::vector<std::string> AdvStaffRoll::splitText(const std::string& text, char separator, bool numeric) {
  const size_t first = text.find(separator);
  if (first == std::string::npos) return {text};
  for (size_t i = first + 1; i < text.size(); ++i) {
    if (text[i] == separator) return {text.substr(0, first), text.substr(first + 1, i - first - 1), text.substr(i + 1)};
    if (numeric && std::string_view("0123456789-,.").find(text[i]) == std::string_view::npos) break;
  }
  return {text};
}

AdvStaffRollLine AdvStaffRoll::parseLine(const std::string& source, int32_t lineFont, size_t fontCount) {
  AdvStaffRollLine line;
  std::string text = source;
  // The indent is a number between two closing colons: "Tom:2:" gives indent 2 and leaves "Tom".
  // It is cut off first, since the split of the column would otherwise take it for a font change.
  if (text.size() >= 2 && text.back() == ':') {
    const size_t earlier = text.rfind(':', text.size() - 2);
    if (earlier != std::string::npos) {
      const std::vector<std::string> parts = splitText(text.substr(earlier), ':', true);
      if (parts.size() == 3) {
        line.indent = leadingFloat(parts[1]);
        text.resize(earlier);
      }
    }
  }
  const std::vector<std::string> columns = splitText(text, '|', false);
  for (size_t c = 0; c < columns.size(); ++c) {
    // In "L|C|R" the middle column is the centred range. It is counted in entries and not in
    // columns, because a font change can make two entries of one column.
    if (columns.size() == 3 && c == 1) line.centreBegin = line.entries.size();
    const std::vector<std::string> parts = splitText(columns[c], ':', true);
    if (parts.size() == 1) {
      line.entries.push_back({parts[0], lineFont, 0.0f});
    } else {
      if (!parts[0].empty()) line.entries.push_back({parts[0], lineFont, 0.0f});
      const size_t comma = parts[1].find(',');
      // "1,-1" means font 1 with its top aligned. An empty number reads as 0 and so picks font 0;
      // a number out of range falls back to the line's font.
      const int32_t index = leadingInt(std::string_view(parts[1]).substr(0, comma));
      const bool known = index >= 0 && static_cast<size_t>(index) < fontCount;
      const float align =
          comma == std::string::npos ? 0.0f : leadingFloat(std::string_view(parts[1]).substr(comma + 1));
      line.entries.push_back({parts[2], known ? index : lineFont, align});
    }
    if (columns.size() == 3 && c == 1) line.centreEnd = line.entries.size();
  }
  // "Tom:1:(CV)" centres "Tom" alone and hangs "(CV)" to its right, so the note does not push the
  // name off the centre.
  if (columns.size() != 3) {
    line.centreBegin = 0;
    line.centreEnd = line.entries.size();
    if (line.entries.size() >= 2 && inParentheses(line.entries.back().text)) line.centreEnd = line.entries.size() - 1;
  }
  return line;
}

float AdvStaffRoll::screenHeight() const { return player_ ? static_cast<float>(player_->getScreenHeight()) : 720.0f; }

// Factor from the script's logical pixels to the screen's: a height of 1080 over a logical 720
// gives 1.5.
float AdvStaffRoll::scale() const {
  const float logical = player_ && player_->scriptEngine ? player_->scriptEngine->getConfig().screen_height : 720.0f;
  return logical > 0.0f ? screenHeight() / logical : 1.0f;
}

// The data is looked up before the keys are compared, so a running roll is cleared too once its
// data is no longer found. Repeating the call with the same key leaves elapsed_ alone and does not
// restart the roll.
void AdvStaffRoll::start(StaffrollCommand* key) {
  std::shared_ptr<AdvStaffrollSpec> data = key && player_ ? player_->findStaffroll(key, key->id) : nullptr;
  if (!data) {
    clear();
    return;
  }
  if (key == key_) return;
  clear();
  key_ = key;
  data_ = std::move(data);
  // The span is in milliseconds and elapsed_ in seconds: 90000 becomes 90. buildLines reads key_
  // and data_, so both must be set before it.
  duration_ = static_cast<float>(key->timespanValue) * 0.001f;
  elapsed_ = 0.0f;
  buildLines();
}

// Sprites are released before the lines go, because a Line holds plain pointers and would drop
// them without giving back their references.
void AdvStaffRoll::clear() {
  key_ = nullptr;
  data_.reset();
  for (Line& line : lines_) releaseSprites(line);
  lines_.clear();
  metrics_.clear();
}

bool AdvStaffRoll::isDone() const { return !key_ || duration_ <= 0.0f || elapsed_ > duration_; }

void AdvStaffRoll::buildLines() {
  const float v = scale();
  for (const AdvStaffrollFont& font : data_->fonts) {
    FontMetrics metrics;
    if (gui_) {
      const int32_t size = static_cast<int32_t>(static_cast<float>(font.size) * v);
      int32_t width = 0, height = 0;
      if (auto cap = gui_->createTextTexture(nutmeg::NmQID(font.name.c_str()), "TT", size, 0); cap.get()) {
        cap->getSize(&width, &height, false);
        metrics.capHeight = static_cast<float>(height);
      }
      if (auto full = gui_->createTextTexture(nutmeg::NmQID(font.name.c_str()), "Tlgy", size, 0); full.get()) {
        full->getSize(&width, &height, false);
        metrics.fullHeight = static_cast<float>(height);
      }
    }
    // Added even when there is no GUI to measure with, since metrics_ is indexed by the same
    // numbers as the fonts.
    metrics_.push_back(metrics);
  }
  float y = 0.0f;
  float total = 0.0f;
  for (const AdvStaffrollItem& item : data_->items) {
    // pos is the distance from the item before: 100, 40, 40 put lines at 100, 140 and 180. It is
    // added before the image check, so an item skipped for want of its image still takes its
    // space.
    y += static_cast<float>(item.pos);
    total += static_cast<float>(item.pos);
    Line line;
    line.y = y;
    if (item.mode >= 0 && static_cast<size_t>(item.mode) < data_->fonts.size()) {
      line.font = item.mode;
      line.text = item.data;
    } else {
      const int32_t index = leadingInt(item.data);
      if (index < 0 || static_cast<size_t>(index) >= data_->images.size()) {
        advLog(300, "staff roll: no image %s in the images list", item.data.c_str());
        continue;
      }
      line.image = data_->images[static_cast<size_t>(index)];
    }
    lines_.push_back(std::move(line));
  }
  // At scale 1, with offsets of 0, a screen of 720 and a total of 2000, the scroll runs from -720
  // to 2000: the roll's top starts at the bottom edge and its end finishes at the top edge.
  scrollStart_ = static_cast<float>(key_->offset_top) - screenHeight();
  scrollEnd_ = static_cast<float>(key_->offset_bottom) + total;
}

void AdvStaffRoll::update(float deltaSeconds) {
  if (!key_ || duration_ <= 0.0f) return;
  elapsed_ += deltaSeconds;
  const float progress = std::clamp(elapsed_ / duration_, 0.0f, 1.0f);
  const float s = (scrollEnd_ - scrollStart_) * progress + scrollStart_;
  const float u = screenHeight();
  const float v = scale();
  for (Line& line : lines_) {
    // Distance of the line below the screen's top edge, cut to whole pixels before scaling. For a
    // height of 720 the band is -720 to 1440, both ends excluded.
    const float t = std::trunc(line.y - s);
    if (!(t > -u && t < 2.0f * u)) {
      releaseSprites(line);
      continue;
    }
    // An empty list means not built yet, so a line whose sprites could not be made is tried again
    // at each update within the band.
    if (line.sprites.empty()) {
      if (line.font >= 0) {
        buildTextLine(line);
      } else {
        buildImageLine(line);
      }
    }
    for (Sprite& entry : line.sprites) {
      entry.sprite->setBasePosition({entry.x, u * 0.5f - t * v - entry.yOffset, 0.0f});
      entry.sprite->update(deltaSeconds);
    }
  }
}

void AdvStaffRoll::adopt(AdvItemSprite* sprite) {
  sprite->setCamera(&camera_);
  sprite->setFrameColorBuffer(frameColorBuffer_);
}

void AdvStaffRoll::buildTextLine(Line& line) {
  // The player's translation of staff-roll texts, installed by the adventure view.
  const std::string text = player_ && player_->staffrollTextHook ? player_->staffrollTextHook(line.text) : line.text;
  if (text.empty()) return;
  const float v = scale();
  const std::vector<AdvStaffrollFont>& fonts = data_->fonts;
  const AdvStaffRollLine parsed = parseLine(text, line.font, fonts.size());
  float left = 0.0f, centred = 0.0f, lineDepth = 0.0f;
  for (size_t i = 0; i < parsed.entries.size(); ++i) {
    const AdvStaffRollEntry& entry = parsed.entries[i];
    const AdvStaffrollFont& font = fonts[static_cast<size_t>(entry.font)];
    nutmeg::NmRefCounted<mk::gui::GuiTextImage> texture;
    if (gui_) {
      texture = creditText(*gui_, font.name, entry.text, static_cast<int32_t>(static_cast<float>(font.size) * v),
                           player_ ? player_->getScreenWidth() : 1280);
    }
    AdvItemSprite* sprite = AdvItemSprite::makeText(player_, entry.text, line.text, texture.get(), font.use_pma);
    if (!sprite) continue;
    // Font colours run from 0 to 255 and are brought to 0 to 1; the factor is 1/255.
    const float color[4] = {font.color.x * 0.003921569f, font.color.y * 0.003921569f, font.color.z * 0.003921569f,
                            font.color.w * 0.003921569f};
    sprite->setMulColor(color);
    adopt(sprite);
    Sprite placed;
    placed.sprite = sprite;
    placed.width = sprite->width();
    placed.height = sprite->height();
    line.sprites.push_back(placed);
    if (i < parsed.centreBegin) left += placed.width;
    if (i >= parsed.centreBegin && i < parsed.centreEnd) centred += placed.width;
    lineDepth = std::max(lineDepth, std::min(placed.height, metrics_[static_cast<size_t>(entry.font)].capHeight));
  }
  // Entries that could not be made are left out of the line, not given a place.
  if (line.sprites.size() != parsed.entries.size()) {
    // One missing entry drops the whole line, because the loop below pairs sprite i with entry i
    // and a gap would shift the rest.
    releaseSprites(line);
    return;
  }
  const float indent = static_cast<float>(fonts[static_cast<size_t>(line.font)].size) * parsed.indent * v;
  // e is the left edge of the next entry, measured from the screen's centre. Widths 100, 200 and
  // 50 with the second centred start at -200, which puts the middles at -150, 0 and 125 before the
  // indent.
  float e = -centred * 0.5f - left;
  for (size_t i = 0; i < line.sprites.size(); ++i) {
    Sprite& placed = line.sprites[i];
    const AdvStaffRollEntry& entry = parsed.entries[i];
    placed.x = indent + placed.width * 0.5f + e;
    e += placed.width;
    const float cap = std::min(placed.height, metrics_[static_cast<size_t>(entry.font)].capHeight);
    // Turns the alignment of -1 to 1 into a share of the spare cap height. With a line depth of 30
    // and a cap of 20, align 1 moves the entry down by 10 and align 0 by 5. Half the height is
    // added because a sprite is placed by its middle.
    placed.yOffset = (entry.align + 1.0f) * 0.5f * (lineDepth - cap) + placed.height * 0.5f;
  }
}

void AdvStaffRoll::buildImageLine(Line& line) {
  if (!player_) return;
  AdvImageSource* source = player_->findImageSource(player_->buildStaffrollImagePath(key_, line.image), false);
  AdvItemSprite* sprite = AdvItemSprite::makeImage(player_, line.image, source);
  if (!sprite) return;
  sprite->setBaseScale(scale());
  adopt(sprite);
  Sprite placed;
  placed.sprite = sprite;
  placed.width = sprite->width();
  placed.height = sprite->height();
  // Half the picture as drawn (at the roll's scale), so that its top stands on the line's place at any
  // screen height, as a text line's does.
  placed.yOffset = placed.height * scale() * 0.5f;
  line.sprites.push_back(placed);
}

// Gives back the reference held for each sprite; the emptied list also tells update that the line
// is not built.
void AdvStaffRoll::releaseSprites(Line& line) {
  for (Sprite& placed : line.sprites) releaseHandle(placed.sprite);
  line.sprites.clear();
}

void AdvStaffRoll::updateCamera() {
  const float width = player_ ? static_cast<float>(player_->getScreenWidth()) : 1280.0f;
  camera_.setViewSize(width, screenHeight());
  forEachSprite([this](AdvItemSprite* sprite) { sprite->setCamera(&camera_); });
}

void AdvStaffRoll::setFrameColorBuffer(zvkBufferData* buffer) {
  // Remembered as well as handed out, so that adopt can pass it to sprites made later.
  frameColorBuffer_ = buffer;
  forEachSprite([buffer](AdvItemSprite* sprite) { sprite->setFrameColorBuffer(buffer); });
}

// Visits the sprites that exist now, those of built lines. The visitor must not start or clear the
// roll, which would change the lists being walked.
void AdvStaffRoll::forEachSprite(const std::function<void(AdvItemSprite*)>& visit) const {
  for (const Line& line : lines_) {
    for (const Sprite& placed : line.sprites) visit(placed.sprite);
  }
}

}  // namespace brisk::game
