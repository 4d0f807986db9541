#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mkmedia/src/movie/player/moviedatasource.h"
#include "mkmedia/src/sound/util/debuglog.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "mkmedia/src/theoraplayer/theoravideoclip.h"
#include "mkmedia/src/theoraplayer/theoravideomanager.h"
#include "mkmedia/tools/movie_pattern.h"
#include "mkmedia/tests/fixtures.h"

namespace mk_test {

// Collects the debug lines written while it exists.
class DebugLines {
public:
  DebugLines() {
    mk::sound::debug::setEnabled(true);
    mk::sound::debug::setSink([](void* self, const char* text) { static_cast<DebugLines*>(self)->lines.push_back(text); },
                              this);
  }
  ~DebugLines() {
    mk::sound::debug::setSink(nullptr, nullptr);
    mk::sound::debug::setEnabled(false);
  }
  int count(const std::string& part) const {
    return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }
  std::vector<std::string> lines;
};

inline std::shared_ptr<mk::movie::MovieDataCallbacks> stdioCallbacks() {
  return std::make_shared<mk::movie::MovieDataCallbacks>(mk::movie::defaultMovieDataCallbacks());
}

inline std::unique_ptr<mk::theora::TheoraDataSource> fileSource(const std::string& fixture) {
  mk::movie::LoadMovieOption option;
  option.name = fixturePath(fixture);
  return mk::movie::MovieDataSource::createMovieDataSource(option, stdioCallbacks());
}

// The pattern's colour at (x, row) of frame n in RGB, from the studio-range formula.
struct Rgb {
  int r, g, b;
};
inline Rgb patternRgb(int n, int x, int width) {
  const mk_movie_pattern::Ycc c = mk_movie_pattern::sample(n, x, width);
  auto ch = [](double v) { return int(std::clamp(std::floor(v), 0.0, 255.0)); };
  const double y = 1.164 * (c.y - 16);
  return {ch(y + 1.596 * (c.cr - 128)), ch(y - 0.391 * (c.cb - 128) - 0.813 * (c.cr - 128)), ch(y + 2.018 * (c.cb - 128))};
}

// The frame number the bars of a picture show, read at the middle row of the picture. rgbOffset
// is the byte of R within a pixel of bytes bytes.
inline int barsNumber(const uint8_t* pixels, int strideBytes, int bytes, int row, int pictureWidth) {
  int n = 0;
  for (int i = 0; i < mk_movie_pattern::kBars; ++i) {
    const uint8_t* px = pixels + size_t(row) * size_t(strideBytes) + size_t(mk_movie_pattern::barCentre(i, pictureWidth) * bytes);
    if (px[0] > 128) n |= 1 << i;
  }
  return n;
}

// Largest channel difference between the picture's patch centres and bar centres and the pattern
// of frame n (RGB order at byte 0 of each pixel).
inline int patternError(const uint8_t* pixels, int strideBytes, int bytes, int row, int pictureWidth, int n) {
  int worst = 0;
  std::vector<int> xs;
  for (int i = 0; i < mk_movie_pattern::kBars; ++i) xs.push_back(mk_movie_pattern::barCentre(i, pictureWidth));
  for (int p = 0; p < 5; ++p) xs.push_back(mk_movie_pattern::patchCentre(p, pictureWidth));
  for (int x : xs) {
    const uint8_t* px = pixels + size_t(row) * size_t(strideBytes) + size_t(x * bytes);
    const Rgb e = patternRgb(n, x, pictureWidth);
    worst = std::max({worst, std::abs(px[0] - e.r), std::abs(px[1] - e.g), std::abs(px[2] - e.b)});
  }
  return worst;
}

// A video manager in manual mode: no decode worker runs; step() is one worker step.
class ManualVideo {
public:
  ManualVideo() {
    mk::sound::clock::setManual(true);
    manager = std::make_unique<mk::theora::TheoraVideoManager>();
  }
  ~ManualVideo() {
    manager.reset();
    mk::sound::clock::setManual(false);
  }
  mk::theora::TheoraVideoClip* open(const std::string& fixture, int mode = 2, int frames = 16) {
    return manager->createVideoClip(fileSource(fixture), mode, frames);
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) manager->runWorkerStep();
  }
  std::unique_ptr<mk::theora::TheoraVideoManager> manager;
};

}  // namespace mk_test
