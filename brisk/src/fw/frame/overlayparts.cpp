#include "brisk/fw/frame/overlayparts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/util/fileutil.h"
#include "gui/image/nmimage.h"
#include "gui/nutmeg/nmmemory.h"

namespace brisk::fw::frame::overlay {

std::string trimDirectory(std::string directory) {
  while (!directory.empty() && directory.back() == '/') directory.pop_back();
  return directory;
}

std::string joinPath(const std::string& base, const std::string& name) {
  return base.empty() ? name : base + "/" + name;
}

OverlayConfig::OverlayConfig(const std::string& baseDirectory, const std::string& path, const char* logName)
    : config_(path, baseDirectory + "/" + path) {
  loaded_ = config_.loadTree();
  logPrintf(loaded_ ? "%s config.isloaded" : "%s not config.isloaded", logName);
}

int OverlayConfig::getInt(const std::string& key, int fallback) const {
  return config_.getInt("brisk", key.c_str(), fallback);
}

float OverlayConfig::getFloat(const std::string& key) const { return config_.getFloat("brisk", key.c_str(), 0.0f); }

bool OverlayConfig::getBool(const std::string& key) const { return config_.getBool("brisk", key.c_str(), false); }

std::string OverlayConfig::getString(const std::string& key) const { return config_.getString("brisk", key.c_str()); }

std::shared_ptr<OverlayTexture> loadPngTexture(const std::string& baseDirectory, const std::string& name) {
  const std::vector<uint8_t> bytes = util::readWholeFile(joinPath(baseDirectory, name));
  if (bytes.empty()) return nullptr;
  // The decoder takes a block of the GUI layer's space and frees it when it succeeds.
  void* block = nutmeg::NmMemoryObjectAttr::operator new(bytes.size());
  if (!block) return nullptr;
  std::memcpy(block, bytes.data(), bytes.size());
  int32_t width = 0, height = 0;
  void* pixels = nutmeg::NmDecodePng(block, bytes.size(), &width, &height);
  if (!pixels) {
    nutmeg::NmMemoryObjectAttr::operator delete(block);
    return nullptr;
  }
  std::shared_ptr<OverlayTexture> texture =
      overlayPainter().createTexture(OverlayPainter::kFormatRgba8, width, height, pixels);
  nutmeg::NmFreeImage(pixels);
  return texture;
}

std::shared_ptr<OverlayTexture> createBackdropTexture() {
  static const uint8_t zeros[8 * 8] = {};
  return overlayPainter().createTexture(OverlayPainter::kFormatOneChannel, 8, 8, zeros);
}

float screenScale(int baseWidth, int baseHeight, int screenWidth, int screenHeight) {
  if (baseWidth <= 0 || baseHeight <= 0) return 1.0f;
  const float aspect = float(baseWidth) / float(baseHeight);
  float fitted = float(screenWidth);
  if (screenHeight > 0 && float(screenWidth) / float(screenHeight) > aspect) fitted = float(screenHeight) * aspect;
  return fitted / float(baseWidth);
}

OverlayScreen::OverlayScreen(const std::string& dataRoot, const std::string& path, int screenWidth, int screenHeight)
    : baseDirectory(trimDirectory(dataRoot)),
      configPath(path),
      createdWidth(std::max(screenWidth, 0)),
      createdHeight(std::max(screenHeight, 0)),
      width(createdWidth),
      height(createdHeight) {}

void OverlayScreen::readBaseSize(const OverlayConfig& config) {
  baseWidth = std::max(config.getInt("base_screen_width"), 0);
  baseHeight = std::max(config.getInt("base_screen_height"), 0);
}

float OverlayScreen::scale() const { return screenScale(baseWidth, baseHeight, width, height); }

uint8_t alphaByte(float alpha) {
  const float value = alpha * 255.0f;
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return uint8_t(value);
}

CellGrid cellGrid(int textureWidth, int textureHeight, int patternWidth, int patternHeight, int patterns) {
  CellGrid grid;
  grid.width = patternWidth < 1 || patternWidth > textureWidth ? textureWidth : patternWidth;
  grid.height = patternHeight < 1 || patternHeight > textureHeight ? textureHeight : patternHeight;
  grid.columns = grid.width > 0 ? textureWidth / grid.width : 1;
  grid.rows = grid.height > 0 ? textureHeight / grid.height : 1;
  const int cells = grid.columns * grid.rows;
  grid.count = patterns < 1 || patterns > cells ? cells : patterns;
  if (grid.count < 1) grid.count = 1;
  return grid;
}

float wrapPeriod(float timer, float period) {
  if (timer < period) return timer;
  return timer - std::floor(timer / period) * period;
}

float turnAngle(float timer, float seconds, bool inverse) {
  const float angle = kTwoPi / seconds * timer;
  return inverse ? kTwoPi - angle : angle;
}

float blinkFactor(float timer, float seconds, float begin, float end) {
  return (std::cos(timer / seconds * kTwoPi) * 0.5f + 0.5f) * (end - begin) + begin;
}

int PatternCycle::advance(float dt, float seconds, int count) {
  // A period of 0 stops the cycle; so does a negative one, which would never be used up.
  if (!(seconds > 0.0f)) return 0;
  timer += dt;
  if (timer < seconds) return 0;
  const float periods = std::floor(timer / seconds);
  timer -= periods * seconds;
  if (count > 0) index = int((int64_t(index) + int64_t(std::fmod(periods, float(count)))) % count);
  return periods >= 1.0f ? int(std::fmin(periods, 1e9f)) : 0;
}

FadeTimeline::Step FadeTimeline::advance(float dt) {
  Step step;
  step.dt = dt;
  int& state = *state_;
  if (state == 2) {
    stateTimer_ += step.dt;
    if (stateTimer_ >= settings.fadeInDelay) {
      state = 3;
      fadeTimer_ = 0.0f;
      step.restartAnimations = true;
      step.dt = 0.0f;
    }
  }
  if (state == 4) {
    stateTimer_ += step.dt;
    if (stateTimer_ >= settings.fadeOutDelay) {
      state = 5;
      fadeTimer_ = 0.0f;
      step.dt = 0.0f;
    }
  }
  if (state == 3) {
    fadeTimer_ += step.dt;
    if (fadeTimer_ >= settings.fadeIn) {
      state = 1;
    } else {
      step.setLevel = true;
      step.level = fadeTimer_ / settings.fadeIn;
    }
  }
  if (state == 5) {
    fadeTimer_ += step.dt;
    if (fadeTimer_ >= settings.fadeOut) {
      state = 0;
    } else {
      step.setLevel = true;
      step.level = 1.0f - fadeTimer_ / settings.fadeOut;
    }
  }
  if (state == 0 || state == 2) {
    step.setLevel = true;
    step.level = 0.0f;
    return step;
  }
  if (state == 1) {
    step.setLevel = true;
    step.level = 1.0f;
    if (endRequested_) {
      endRequested_ = false;
      state = 4;
      stateTimer_ = 0.0f;
    }
  }
  step.animate = true;
  return step;
}

void FadeTimeline::start() {
  if (*state_ != 0) return;
  *state_ = 2;
  stateTimer_ = 0.0f;
}

void FadeTimeline::fadeIn(bool immediate) {
  endRequested_ = false;
  int& state = *state_;
  switch (state) {
    case 0:
      stateTimer_ = fadeTimer_ = 0.0f;
      state = immediate ? 3 : 2;
      break;
    case 4:
      state = 1;
      break;
    case 5:
      // Continue from the level the fade-out reached.
      fadeTimer_ = settings.fadeOut > 0.0f ? (settings.fadeOut - fadeTimer_) / settings.fadeOut * settings.fadeIn : 0.0f;
      state = 3;
      break;
    default:
      break;
  }
}

void FadeTimeline::fadeOut(bool immediate) {
  int& state = *state_;
  switch (state) {
    case 1:
      stateTimer_ = fadeTimer_ = 0.0f;
      state = immediate ? 5 : 4;
      break;
    case 2:
      state = 0;
      break;
    case 3:
      if (settings.fadeInComplete) {
        endRequested_ = true;
      } else {
        fadeTimer_ = settings.fadeIn > 0.0f ? (settings.fadeIn - fadeTimer_) / settings.fadeIn * settings.fadeOut : 0.0f;
        state = 5;
      }
      break;
    default:
      break;
  }
}

void drawFullScreen(OverlayPainter& painter, OverlayTexture* texture, int width, int height, uint8_t alpha) {
  OverlayVertex corners[4];
  const float xs[4] = {0.0f, float(width), 0.0f, float(width)};
  const float ys[4] = {0.0f, 0.0f, float(height), float(height)};
  for (int i = 0; i < 4; ++i) {
    corners[i].x = xs[i];
    corners[i].y = ys[i];
    corners[i].u = (i & 1) ? 1.0f : 0.0f;
    corners[i].v = (i & 2) ? 1.0f : 0.0f;
    corners[i].a = alpha;
  }
  painter.drawTriStrip(corners, 4, texture);
}

void drawCell(OverlayPainter& painter, OverlayTexture* texture, const CellGrid& grid, int index, float cx, float cy,
              float w, float h, float angle, uint8_t alpha) {
  const int columns = grid.columns > 0 ? grid.columns : 1;
  const int rows = grid.rows > 0 ? grid.rows : 1;
  // The cursor's cycle is shared by its pictures: an index past this sheet's cells wraps.
  if (grid.count > 0) index %= grid.count;
  const int column = index % columns, row = index / columns;
  const float u0 = float(column) / float(columns), u1 = float(column + 1) / float(columns);
  const float v0 = float(row) / float(rows), v1 = float(row + 1) / float(rows);
  const float c = std::cos(angle), s = std::sin(angle);
  const float hw = w * 0.5f, hh = h * 0.5f;
  // Top left, top right, bottom left, bottom right.
  const float dx[4] = {-hw, hw, -hw, hw};
  const float dy[4] = {-hh, -hh, hh, hh};
  OverlayVertex corners[4];
  for (int i = 0; i < 4; ++i) {
    corners[i].x = cx + dx[i] * c - dy[i] * s;
    corners[i].y = cy + dx[i] * s + dy[i] * c;
    corners[i].u = (i & 1) ? u1 : u0;
    corners[i].v = (i & 2) ? v1 : v0;
    corners[i].a = alpha;
  }
  painter.drawTriStrip(corners, 4, texture);
}

}  // namespace brisk::fw::frame::overlay

namespace brisk::fw::frame::overlay {

std::string markKey(int index, const char* name) {
  if (index != 0) return std::string("mark2_") + name;
  const std::string key = name;
  return key == "texture" || key == "alpha_max" || key == "scale" ? "mark_" + key : key;
}

MarkPicture readMarkPicture(const OverlayConfig& config, const std::string& baseDirectory, int index) {
  MarkPicture picture;
  const std::string name = config.getString(markKey(index, "texture"));
  if (!name.empty()) picture.texture = loadPngTexture(baseDirectory, name);
  if (picture.texture) {
    picture.textureWidth = picture.texture->width();
    picture.textureHeight = picture.texture->height();
    picture.scale = positiveOrOne(config.getFloat(markKey(index, "scale")));
    picture.alphaMax = alphaMaxOrOne(config.getFloat(markKey(index, "alpha_max")));
    picture.grid = cellGrid(picture.textureWidth, picture.textureHeight, config.getInt(markKey(index, "pattern_width")),
                            config.getInt(markKey(index, "pattern_height")), config.getInt(markKey(index, "patterns")));
  }
  picture.offsetX = config.getInt(markKey(index, "offset_x"));
  picture.offsetY = config.getInt(markKey(index, "offset_y"));
  picture.patternSeconds = config.getFloat(markKey(index, "pattern_sec"));
  picture.rotationSeconds = nonNegative(config.getFloat(markKey(index, "rotation_sec")));
  picture.rotationInverse = config.getBool(markKey(index, "rotation_inverse"));
  picture.blinkSeconds = nonNegative(config.getFloat(markKey(index, "blink_sec")));
  picture.blinkBegin = config.getFloat(markKey(index, "blink_alpha_begin"));
  picture.blinkEnd = config.getFloat(markKey(index, "blink_alpha_end"));
  return picture;
}

}  // namespace brisk::fw::frame::overlay
