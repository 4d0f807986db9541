/*
 * Carries one requested sign-in across repeated step calls: idle, then polling signIn until it
 * gives a nonzero result, then returning that result once and going idle again.
 */
#include "brisk/fw/frame/standby/hiscoresigner.h"

#include "brisk/fw/frame/mainframeservices.h"

namespace brisk::fw::frame {

int HiScoreSigner::step(HiScoreService& service) {
  switch (step_) {
    case 0:
      if (request_) {
        request_ = 0;
        // Without a present service the request is simply dropped and the step stays 0.
        if (service.present()) {
          step_ = 1;
          busy_ = 1;
        }
      }
      return 0;
    case 1:
      if (const int r = service.signIn(); r != 0) {
        result_ = r;
        step_ = 4;
      }
      return 0;
    default: {
      step_ = 0;
      busy_ = 0;
      const int r = result_;
      result_ = 0;
      return r;
    }
  }
}

}  // namespace brisk::fw::frame
