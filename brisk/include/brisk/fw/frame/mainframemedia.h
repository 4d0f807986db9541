#pragma once

#include <array>

#include "brisk/fw/frame/framestatistics.h"
#include "brisk/fw/frame/mainframeservices.h"

namespace brisk::fw::frame {

// The main frame's movie player service: the framework's movie player singleton, which brings the
// sound and movie managers up and down and opens, plays, draws and releases clips. A movie started
// here fits inside the screen and shows the subtitles beside it when there are any.
class MediaMoviePlayer : public MoviePlayer {
public:
  void create(std::shared_ptr<mk::sound::ISoundResourceProvider> provider) override;
  void connectMovieManager() override;
  void setQualityLevel(int level) override;
  void start(const std::string& path, const std::string& parameters) override;
  void update() override {}
  void advance(float frameTime) override;
  void draw() override;
  bool hasClip() const override;
  bool isPlaying() const override;
  bool playingFlag() const override;
  void setPlayingFlag(bool on) override;
  bool holdsFrameTexture() const override;
  bool clipDone() const override;
  void playClip() override;
  void pauseClip() override;
  void releaseClip() override;
  void resize(int width, int height) override;
  void destroy() override;
};

// The system sounds and the five frame-timing statistics of the debug pages (one-second periods).
class ShellSystemSounds : public SystemSounds {
public:
  static constexpr int kStatisticsCount = 5;
  void load(const std::string& dataRoot) override;
  void release() override;
  void feedStatistics(float frameTime, const float values[5]) override;
  const FrameStatistics& statistics(int which) const { return statistics_[size_t(which)]; }

private:
  std::array<FrameStatistics, kStatisticsCount> statistics_{FrameStatistics(1.0), FrameStatistics(1.0),
                                                            FrameStatistics(1.0), FrameStatistics(1.0),
                                                            FrameStatistics(1.0)};
};

}  // namespace brisk::fw::frame
