#pragma once

#include <cstdint>

namespace brisk::fw::frame {

class HiScoreService;

// The platform sign-in, driven by the main frame every frame: the standby sub-frame asks for it and
// waits while it runs.
class HiScoreSigner {
public:
  virtual ~HiScoreSigner() = default;

  // 0, or the sign-in's result once a requested sign-in has ended.
  int step(HiScoreService& service);
  void request() { request_ = 1; }
  // A sign-in is asked for or running.
  bool pending() const { return request_ != 0 || busy_ != 0; }

private:
  int32_t step_ = 0;
  int32_t result_ = 0;
  uint8_t request_ = 0;
  uint8_t busy_ = 0;
};

}  // namespace brisk::fw::frame
