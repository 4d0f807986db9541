#pragma once

#include <cstdint>

// Named easing curves. Every curve maps time t in [0, d] from the start value b to b + c; the
// timeline stores curves by name and eases its normalised progress with them.
class zuEasing {
public:
  // In each family the members follow in the order in, out, in-out, out-in.
  enum EasingType : uint32_t {
    Constant = 0,
    Linear,
    InQuad, OutQuad, InOutQuad, OutInQuad,
    InCubic, OutCubic, InOutCubic, OutInCubic,
    InQuart, OutQuart, InOutQuart, OutInQuart,
    InQuint, OutQuint, InOutQuint, OutInQuint,
    InSine, OutSine, InOutSine, OutInSine,
    InCirc, OutCirc, InOutCirc, OutInCirc,
    InExpo, OutExpo, InOutExpo, OutInExpo,
    InElastic, OutElastic, InOutElastic, OutInElastic,
    InBack, OutBack, InOutBack, OutInBack,
    InBounce, OutBounce, InOutBounce, OutInBounce,
    Count
  };

  // Value of the curve at time t; an unknown type logs an error and gives 0.
  static double ease(double t, double b, double c, double d, EasingType type);
  // ease(x, 0, 1, 1, type) narrowed to float.
  static float ease01(float x, EasingType type);
  // Type of a name, matched without regard to case; an empty or unknown name logs an error and
  // gives Linear.
  static EasingType fromName(const char* name);
};
