#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "brisk/fw/frame/mainframeservices.h"
#include "brisk/hiscore/hiscore.h"

namespace brisk::fw::frame {

// Keeps the hi-score service's record in "<per-user folder>/.hiscore": the record and at least one
// zero byte, padded to a multiple of 8 bytes and sealed as a secure file block under a key made of
// the program's constant followed by the player's id. Saves write a temporary file, flush it and
// rename it over the old one, so a failed save leaves the previous record. A file that is missing,
// cut or altered loads as an empty record; without a per-user folder nothing is read or written.
class HiScoreEvent final : public hiscore::IListener {
public:
  // Asked at every save and load: the per-user folder (empty: none) and the player's id on the
  // platform (none without a platform).
  struct Source {
    std::function<std::string()> userDirectory;
    std::function<std::optional<std::string>()> playerId;
  };
  // The main frame's per-user folder and the hi-score service's platform.
  static Source mainFrameSource();

  explicit HiScoreEvent(Source source = mainFrameSource()) : source_(std::move(source)) {}

  void save(const std::string& record) override;
  // The record up to its first zero byte, or "".
  std::string load() override;

  // The file's size for a record of `length` bytes.
  static size_t fileSize(size_t length) { return (length + 56) / 8 * 8; }
  static std::string sealKey(const std::optional<std::string>& playerId);

private:
  // The file's path, or empty (refused with a log line) without a per-user folder.
  std::string path(const char* operation) const;

  Source source_;
};

// The hi-score service of the hi-score library, with the main frame's file listener: the listener
// is made when the service is first started with a configuration and goes once it has shut down.
class StorefrontHiScoreService final : public HiScoreService {
public:
  explicit StorefrontHiScoreService(uint32_t applicationNumber, HiScoreEvent::Source source = HiScoreEvent::mainFrameSource())
      : applicationNumber_(applicationNumber), source_(std::move(source)) {}

  int start(bool logSwitch, const std::string& configuration) override;
  bool present() const override;
  int signIn() override;
  void update() override { hiscore::update(); }
  bool shutdownStep(int waitMs) override;
  const HiScoreEvent* listener() const { return listener_.get(); }

private:
  uint32_t applicationNumber_;
  HiScoreEvent::Source source_;
  std::unique_ptr<HiScoreEvent> listener_;
};

}  // namespace brisk::fw::frame
