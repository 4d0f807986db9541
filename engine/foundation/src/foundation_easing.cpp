#include "zu/foundation/easing.h"

#include <cmath>

#include "zu/foundation/log.h"
#include "zu/foundation/stringutil.h"

namespace {

// The curves were tuned with pi in single precision; keeping it keeps every stored animation
// landing on the same values.
constexpr double P = static_cast<double>(static_cast<float>(3.14159265358979323846));
constexpr double HalfP = P / 2;
constexpr double TwoP = 2 * P;

const char* const kNames[zuEasing::Count] = {
    "constant",   "linear",
    "inquad",     "outquad",     "inoutquad",     "outinquad",
    "incubic",    "outcubic",    "inoutcubic",    "outincubic",
    "inquart",    "outquart",    "inoutquart",    "outinquart",
    "inquint",    "outquint",    "inoutquint",    "outinquint",
    "insine",     "outsine",     "inoutsine",     "outinsine",
    "incirc",     "outcirc",     "inoutcirc",     "outincirc",
    "inexpo",     "outexpo",     "inoutexpo",     "outinexpo",
    "inelastic",  "outelastic",  "inoutelastic",  "outinelastic",
    "inback",     "outback",     "inoutback",     "outinback",
    "inbounce",   "outbounce",   "inoutbounce",   "outinbounce",
};

double outBounce(double t, double b, double c, double d) {
  const double h = t / d;
  if (h < 0.36363636363636365) return c * (7.5625 * h * h) + b;
  if (h < 0.7272727272727273) {
    const double v = h - 0.5454545454545454;
    return c * (7.5625 * v * v + 0.75) + b;
  }
  if (h < 0.9090909090909091) {
    const double v = h - 0.8181818181818182;
    return c * (7.5625 * v * v + 0.9375) + b;
  }
  const double v = h - 0.9545454545454546;
  return c * (7.5625 * v * v + 0.984375) + b;
}

double inBounce(double t, double b, double c, double d) { return c - outBounce(d - t, 0, c, d) + b; }

// The in, out and in-out members; the out-in members are built from these.
double curve(double t, double b, double c, double d, uint32_t type) {
  const double h = t / d;
  const double l = 2 * t / d;
  switch (type) {
    case zuEasing::Constant:
      return h >= 0.5 ? b + c : b;
    case zuEasing::Linear:
      return c * t / d + b;
    case zuEasing::InQuad:
      return c * h * h + b;
    case zuEasing::OutQuad:
      return b - c * h * (h - 2);
    case zuEasing::InOutQuad: {
      if (l < 1) return c / 2 * l * l + b;
      const double v = l - 1;
      return b - c / 2 * (v * (v - 2) - 1);
    }
    case zuEasing::InCubic:
      return c * h * h * h + b;
    case zuEasing::OutCubic: {
      const double v = h - 1;
      return c * (v * v * v + 1) + b;
    }
    case zuEasing::InOutCubic: {
      if (l < 1) return c / 2 * l * l * l + b;
      const double v = l - 2;
      return c / 2 * (v * v * v + 2) + b;
    }
    case zuEasing::InQuart:
      return c * h * h * h * h + b;
    case zuEasing::OutQuart: {
      const double v = h - 1;
      return b - c * (v * v * v * v - 1);
    }
    case zuEasing::InOutQuart: {
      if (l < 1) return c / 2 * l * l * l * l + b;
      const double v = l - 2;
      return b - c / 2 * (v * v * v * v - 2);
    }
    case zuEasing::InQuint:
      return c * h * h * h * h * h + b;
    case zuEasing::OutQuint: {
      const double v = h - 1;
      return c * (v * v * v * v * v + 1) + b;
    }
    case zuEasing::InOutQuint: {
      if (l < 1) return c / 2 * l * l * l * l * l + b;
      const double v = l - 2;
      return c / 2 * (v * v * v * v * v + 2) + b;
    }
    case zuEasing::InSine:
      return c * (1 - std::cos(h * HalfP)) + b;
    case zuEasing::OutSine:
      return c * std::sin(h * HalfP) + b;
    case zuEasing::InOutSine:
      return b - c / 2 * (std::cos(P * t / d) - 1);
    case zuEasing::InCirc:
      return b - c * (std::sqrt(1 - h * h) - 1);
    case zuEasing::OutCirc: {
      const double v = h - 1;
      return c * std::sqrt(1 - v * v) + b;
    }
    case zuEasing::InOutCirc: {
      if (l < 1) return b - c / 2 * (std::sqrt(1 - l * l) - 1);
      const double v = l - 2;
      return c / 2 * (std::sqrt(1 - v * v) + 1) + b;
    }
    case zuEasing::InExpo:
      if (t == 0) return b;
      return c * std::pow(2.0, 10 * (h - 1)) + b - 0.001 * c;
    case zuEasing::OutExpo:
      if (t == d) return b + c;
      return 1.001 * c * (1 - std::pow(2.0, -10 * h)) + b;
    case zuEasing::InOutExpo:
      if (t == 0) return b;
      if (t == d) return b + c;
      if (l < 1) return c / 2 * std::pow(2.0, 10 * (l - 1)) + b - 0.0005 * c;
      return 0.50025 * c * (2 - std::pow(2.0, -10 * (l - 1))) + b;
    case zuEasing::InElastic: {
      if (t == 0) return b;
      if (h == 1) return b + c;
      const double p = 0.3 * d;
      const double s = p / 4;
      const double r = h - 1;
      return b - c * std::pow(2.0, 10 * r) * std::sin((r * d - s) * TwoP / p);
    }
    case zuEasing::OutElastic: {
      if (t == 0) return b;
      if (h == 1) return b + c;
      const double p = 0.3 * d;
      const double s = p / 4;
      return c * std::pow(2.0, -10 * h) * std::sin((h * d - s) * TwoP / p) + c + b;
    }
    case zuEasing::InOutElastic: {
      if (t == 0) return b;
      if (l == 2) return b + c;
      const double p = d * (0.3 * 1.5);
      const double s = p / 4;
      const double v = l - 1;
      if (l < 1) return b - c / 2 * std::pow(2.0, 10 * v) * std::sin((v * d - s) * TwoP / p);
      return c / 2 * std::pow(2.0, -10 * v) * std::sin((v * d - s) * TwoP / p) + c + b;
    }
    case zuEasing::InBack:
      return c * h * h * (2.70158 * h - 1.70158) + b;
    case zuEasing::OutBack: {
      const double v = h - 1;
      return c * (v * v * (2.70158 * v + 1.70158) + 1) + b;
    }
    case zuEasing::InOutBack: {
      if (l < 1) return c * l * l * (1.79745475 * l - 1.29745475) + b;
      const double v = l - 2;
      return c * (v * v * (1.79745475 * v + 1.29745475) + 1) + b;
    }
    case zuEasing::InBounce:
      return inBounce(t, b, c, d);
    case zuEasing::OutBounce:
      return outBounce(t, b, c, d);
    case zuEasing::InOutBounce:
      if (t < d / 2) return inBounce(2 * t, 0, c, d) / 2 + b;
      return (outBounce(2 * t - d, 0, c, d) + c) / 2 + b;
  }
  return 0;
}

bool isOutIn(uint32_t type) { return type >= zuEasing::OutInQuad && (type - zuEasing::OutInQuad) % 4 == 0; }

}  // namespace

double zuEasing::ease(double t, double b, double c, double d, EasingType type) {
  if (type >= Count) {
    zuLogError("不正なEasingType");
    return 0;
  }
  if (isOutIn(type)) {
    // The first half runs the family's member one below (its in-out curve), the second half the
    // member three below (its in curve); stored animations were authored against this shape.
    if (t < d / 2) return curve(2 * t, b, c / 2, d, type - 1);
    return curve(2 * t - d, b + c / 2, c / 2, d, type - 3);
  }
  return curve(t, b, c, d, type);
}

float zuEasing::ease01(float x, EasingType type) { return static_cast<float>(ease(x, 0, 1, 1, type)); }

zuEasing::EasingType zuEasing::fromName(const char* name) {
  if (name && *name) {
    for (uint32_t i = 0; i < Count; ++i) {
      if (zuStringEqualsNoCase(name, kNames[i])) return static_cast<EasingType>(i);
    }
  }
  zuLogError("不正なEasing文字列 %s", name ? name : "");
  return Linear;
}
