#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "brisk/fw/frame/overlaypainter.h"
#include "brisk/fw/util/systemconfig.h"

// Pieces the waiting marks, the tap action mark and the drawn cursor share: their configuration
// files, pictures, screen scale, pattern cells, animations, fade timeline and quads.
namespace brisk::fw::frame::overlay {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 2.0f * 3.1415927f;
constexpr float kHalfPi = 1.5707964f;

// The data root without its trailing '/' characters.
std::string trimDirectory(std::string directory);
// base + "/" + name, or the name alone when the base is empty.
std::string joinPath(const std::string& base, const std::string& name);

// One overlay configuration file (section "brisk"); logs "<logName> config.isloaded" or
// "<logName> not config.isloaded". Every getter gives 0, false or "" for a missing key.
class OverlayConfig {
public:
  OverlayConfig(const std::string& baseDirectory, const std::string& path, const char* logName);
  bool loaded() const { return loaded_; }
  int getInt(const std::string& key, int fallback = 0) const;
  float getFloat(const std::string& key) const;
  bool getBool(const std::string& key) const;
  std::string getString(const std::string& key) const;

private:
  util::SystemConfig config_;
  bool loaded_ = false;
};

// Where an overlay reads its files and the screen it is laid out on: the data root without its
// trailing '/', the configuration's path, the window size at creation and now (negative sizes read
// 0), and the screen size the configuration is authored for (values below 1 read 0).
struct OverlayScreen {
  OverlayScreen(const std::string& dataRoot, const std::string& configPath, int width, int height);
  // Reads "base_screen_width" and "base_screen_height".
  void readBaseSize(const OverlayConfig& config);
  // The scale of offsets and pictures on the current screen (screenScale below).
  float scale() const;

  std::string baseDirectory;
  std::string configPath;
  int createdWidth = 0, createdHeight = 0;
  int width = 0, height = 0;
  int baseWidth = 0, baseHeight = 0;
};

// The PNG file below the base directory as a texture; null when it cannot be read or decoded.
std::shared_ptr<OverlayTexture> loadPngTexture(const std::string& baseDirectory, const std::string& name);
// An 8 x 8 one-channel texture of zero texels: a black backdrop.
std::shared_ptr<OverlayTexture> createBackdropTexture();

// Screen scale of geometry authored for a base size: the fitted width (the screen width, or the
// height times the base aspect on a wider screen) over the base width; 1 without a base size.
float screenScale(int baseWidth, int baseHeight, int screenWidth, int screenHeight);

// Rules of the configured values.
inline float positiveOrOne(float value) { return value > 0.0f ? value : 1.0f; }
inline float alphaMaxOrOne(float value) { return value > 0.0f && value < 1.0f ? value : 1.0f; }
inline float nonNegative(float value) { return value > 0.0f ? value : 0.0f; }
// alpha * 255 truncated, clamped to 0..255.
uint8_t alphaByte(float alpha);

// The pattern cells of a sheet: cell size, columns, rows and the number of cells cycled.
struct CellGrid {
  int width = 0, height = 0;
  int columns = 1, rows = 1;
  int count = 1;
};
CellGrid cellGrid(int textureWidth, int textureHeight, int patternWidth, int patternHeight, int patterns);

// Timer reduced by whole periods (period > 0).
float wrapPeriod(float timer, float period);
// The angle after `timer` of a turn lasting `seconds`, the other way round when inverse.
float turnAngle(float timer, float seconds, bool inverse);
// The blink factor: `end` at the start of a period, `begin` at its half.
float blinkFactor(float timer, float seconds, float begin, float end);

// The cell cycle of a picture: advances one cell per whole period.
struct PatternCycle {
  float timer = 0.0f;
  int index = 0;
  void reset() { timer = 0.0f, index = 0; }
  // Returns the number of whole periods passed (0 when the cycle is stopped).
  int advance(float dt, float seconds, int count);
};

// The fade states of the backdrop overlays: 0 hidden, 1 shown, 2 delay before the fade-in, 3 fading
// in, 4 delay before the fade-out (still shown), 5 fading out. The state value can live elsewhere
// (the drawn cursors share one).
class FadeTimeline {
public:
  struct Settings {
    float fadeIn = 0.0f, fadeOut = 0.0f;
    float fadeInDelay = 0.0f, fadeOutDelay = 0.0f;
    bool fadeInComplete = false;
  };
  // What one update leaves to its owner.
  struct Step {
    bool restartAnimations = false;  // the fade-in has just begun
    bool setLevel = false;           // the alphas become level * their maximum
    float level = 0.0f;
    bool animate = false;            // the animations run, with dt
    float dt = 0.0f;
  };

  explicit FadeTimeline(int* sharedState = nullptr) : state_(sharedState ? sharedState : &ownState_) {}
  FadeTimeline(const FadeTimeline&) = delete;
  FadeTimeline& operator=(const FadeTimeline&) = delete;

  Settings settings;
  int state() const { return *state_; }
  void setState(int state) { *state_ = state; }
  float stateTimer() const { return stateTimer_; }
  float fadeTimer() const { return fadeTimer_; }
  bool endRequested() const { return endRequested_; }

  Step advance(float dt);
  // Hidden -> the delay before the fade-in.
  void start();
  void fadeIn(bool immediate);
  void fadeOut(bool immediate);

private:
  int ownState_ = 0;
  int* state_;
  float stateTimer_ = 0.0f;
  float fadeTimer_ = 0.0f;
  bool endRequested_ = false;
};

// One mark picture of the waiting and tap marks, read from keys named for its place: the first
// mark's picture keys are "mark_texture", "mark_alpha_max", "mark_scale" and its other keys carry no
// prefix ("offset_x", "pattern_sec"); every key of the second mark starts with "mark2_".
struct MarkPicture {
  std::shared_ptr<OverlayTexture> texture;  // null: the mark is never drawn
  int offsetX = 0, offsetY = 0;             // base-screen pixels from the anchor
  int textureWidth = 0, textureHeight = 0;
  float scale = 1.0f;
  float alphaMax = 1.0f;
  CellGrid grid;
  float patternSeconds = 0.0f;
  float rotationSeconds = 0.0f;  // 0: no rotation
  bool rotationInverse = false;
  float blinkSeconds = 0.0f;  // 0: no blink
  float blinkBegin = 0.0f, blinkEnd = 0.0f;
};
// The key of a mark picture's setting (index 0 or 1).
std::string markKey(int index, const char* name);
MarkPicture readMarkPicture(const OverlayConfig& config, const std::string& baseDirectory, int index);

// Quads in screen pixels with white tint and the given alpha.
void drawFullScreen(OverlayPainter& painter, OverlayTexture* texture, int width, int height, uint8_t alpha);
// The cell `index` of the grid, centred at (cx, cy), w x h, turned by `angle`.
void drawCell(OverlayPainter& painter, OverlayTexture* texture, const CellGrid& grid, int index, float cx, float cy,
              float w, float h, float angle, uint8_t alpha);

}  // namespace brisk::fw::frame::overlay
