#pragma once

// A movie player that writes down the restarts a model asks of it ("play", "stop", "seek N"), with
// the start position it is made with, and the factory a movie-player manager makes it through.

#include <cstdint>
#include <string>
#include <vector>

#include "zu/gfx/movieplayer.h"

namespace movie_testing {

class RecordingMoviePlayer final : public zu::gfx::scene::zuMoviePlayer {
public:
  RecordingMoviePlayer(std::vector<std::string>* calls, uint32_t startPosition)
      : calls_(calls), startPosition_(startPosition) {}
  int32_t state() const override { return 0; }
  void close() override {}
  bool needsDecode() override { return false; }
  void decode(zu::gfx::scene::zuMoviePlayerEntry*) override {}
  bool takeFrame(zu::gfx::scene::zuMovieFrame*) override { return false; }
  void frameConsumed() override {}
  bool open(const char*) override { return true; }
  void play() override { calls_->push_back("play"); }
  void stop() override { calls_->push_back("stop"); }
  uint32_t startPosition() const override { return startPosition_; }
  void seek(int32_t frame) override { calls_->push_back("seek " + std::to_string(frame)); }
  uint32_t width() const override { return 4; }
  uint32_t height() const override { return 4; }
  zvkFormat format() const override { return zvkFormat::R8G8B8A8_UNORM; }

private:
  std::vector<std::string>* calls_;
  uint32_t startPosition_;
};

class RecordingMoviePlayerFactory final : public zu::gfx::scene::zuMoviePlayerFactory {
public:
  RecordingMoviePlayerFactory(std::vector<std::string>* calls, uint32_t startPosition)
      : calls_(calls), startPosition_(startPosition) {}
  zu::gfx::scene::zuMoviePlayer* createPlayer(const zuShortName16&, zuDevice*, void*) override {
    return new RecordingMoviePlayer(calls_, startPosition_);
  }

private:
  std::vector<std::string>* calls_;
  uint32_t startPosition_;
};

}  // namespace movie_testing
