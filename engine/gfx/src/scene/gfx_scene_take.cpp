#include "zu/gfx/take.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <strings.h>

#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/log.h"
#include "zu/gfx/srt.h"
#include "zu/pack/packformat.h"

namespace zu::gfx::scene {

namespace {

constexpr int32_t kTicksPerFrame = 2000;   // at 30 frames a second

uint32_t takeCrcOf(const zuInternedString& text) { return text.length() ? zuCrc32(text.str(), size_t(text.length())) : 0; }

// The take pack's root dictionary, or an empty value.
zuPackVar takeRoot(const void* data, size_t size) {
  if (!data || !zuPackHasFileHeader(data, size)) return zuPackVar();
  zuPackVar root = zuPackVar::fromBytes(data, size);
  if (!root.isok() || !root.validate() || !root.isDict()) return zuPackVar();
  return root;
}

bool allFinite(const std::vector<float>& values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

bool endsWithNoCase(const char* text, const char* tail) {
  const size_t n = std::strlen(text), m = std::strlen(tail);
  return n >= m && strcasecmp(text + n - m, tail) == 0;
}

}  // namespace

// ---- curves -------------------------------------------------------------------------------------

bool zuTakeCurve::parseTarget(const char* target, zuInternedString* node, zuInternedString* piece,
                              zuInternedString* property) {
  if (!target) return false;
  const char* colon = std::strrchr(target, ':');
  if (!colon) return false;
  const char* rest = colon + 1;
  const char* dot = std::strchr(rest, '.');
  if (!dot || colon == target || dot == rest || dot[1] == 0) return false;
  if (node) *node = zuInternedString::create(target, size_t(colon - target));
  if (piece) *piece = zuInternedString::create(rest, size_t(dot - rest));
  if (property) *property = zuInternedString(dot + 1);
  return true;
}

zuTakeCurve::zuTakeCurve(const zuInternedString& target) : target_(target), targetCrc_(takeCrcOf(target)) {
  parseTarget(target.str(), &nodeName_, &pieceName_, &propertyName_);
}

void zuTakeCurve::evaluateFloat4(int32_t, bool, float out[4]) const {
  zuAssertionFailure("false", __FILE__, __LINE__);
  out[0] = out[1] = out[2] = out[3] = 0.0f;
}
void zuTakeCurve::evaluateFloat(int32_t, bool, float* out) const {
  zuAssertionFailure("false", __FILE__, __LINE__);
  *out = 0.0f;
}
void zuTakeCurve::evaluateInt(int32_t, bool, int32_t* out) const {
  zuAssertionFailure("false", __FILE__, __LINE__);
  *out = 0;
}

int32_t zuTakeCurve::intOf(float value) {
  // 2^31 is the first float past the range; every float below it truncates into the range.
  if (!(value == value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

void zuTakeKeyedCurve::locate(int32_t t, bool interpolate, size_t* i, float* f) const {
  *f = 0.0f;
  const size_t n = keys_.size();
  if (n <= 1 || t <= keys_[0]) {
    *i = 0;
    return;
  }
  if (t >= keys_[n - 1]) {
    *i = n - 1;
    return;
  }
  size_t lo = 0, hi = n - 1;
  while (lo + 1 < hi) {
    const size_t mid = (lo + hi) / 2;
    if (keys_[mid] <= t)
      lo = mid;
    else
      hi = mid;
  }
  if (!(keys_[lo] <= t && t < keys_[lo + 1])) {
    zuLogWarn("不正なキーフレームデータ");
    *i = 0;
    return;
  }
  *i = lo;
  if (interpolate && interpolation_ == 0)
    *f = float(t - keys_[lo]) / float(keys_[lo + 1] - keys_[lo]);
}

void zuTakeFloatCurve::evaluateFloat(int32_t tick, bool interpolate, float* out) const {
  size_t i;
  float f;
  locate(tick, interpolate, &i, &f);
  *out = f > 0.0f ? values_[i] * (1.0f - f) + values_[i + 1] * f : values_[i];
}
void zuTakeFloatCurve::evaluateInt(int32_t tick, bool interpolate, int32_t* out) const {
  float v;
  evaluateFloat(tick, interpolate, &v);
  *out = intOf(v);
}

void zuTakeIntCurve::evaluateFloat(int32_t tick, bool interpolate, float* out) const {
  size_t i;
  float f;
  locate(tick, interpolate, &i, &f);
  *out = f > 0.0f ? float(values_[i]) * (1.0f - f) + float(values_[i + 1]) * f : float(values_[i]);
}
void zuTakeIntCurve::evaluateInt(int32_t tick, bool interpolate, int32_t* out) const {
  float v;
  evaluateFloat(tick, interpolate, &v);
  *out = intOf(v);
}

zuTakeRotationCurve::zuTakeRotationCurve(const zuInternedString& target, std::unique_ptr<zuTakeFloatCurve> x,
                                         std::unique_ptr<zuTakeFloatCurve> y, std::unique_ptr<zuTakeFloatCurve> z)
    : zuTakeCurve(target) {
  axes_[0] = std::move(x);
  axes_[1] = std::move(y);
  axes_[2] = std::move(z);
}

void zuTakeRotationCurve::evaluateFloat4(int32_t tick, bool interpolate, float out[4]) const {
  float a[3];
  for (int i = 0; i < 3; ++i) axes_[i]->evaluateFloat(tick, interpolate, &a[i]);
  const zuQuat q = zuSRT::eulerToQuaternion(a[0], a[1], a[2]);
  out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
}

// ---- the take -----------------------------------------------------------------------------------

bool zuTake::checkBinarySource(const void* data, size_t size, const char* name) {
  if (data && size >= 4 && std::memcmp(data, "TAKE", 4) == 0) {
    zuLogError("<take(%s)> TAKEバイナリフォーマットのサポートは終了しました", name ? name : "");
    return false;
  }
  const zuPackVar root = takeRoot(data, size);
  const zuPackVar head = root.isok() ? root.find(zuKey("head")) : zuPackVar();
  if (!head.isString() || std::strcmp(head.toString(""), "TAKE") != 0) {
    if (name) zuLogError("<take(%s)> アニメーションバイナリではありません(head)", name);
    return false;
  }
  const int64_t version = root.find(zuKey("version")).toInt(2147483647);
  if (version < kVersion) {
    if (name) zuLogError("<take(%s)> バイナリが古すぎる(this:%d < supported:%d)", name, int(version), int(kVersion));
    return false;
  }
  if (version > kVersion) {
    if (name) zuLogError("<take(%s)> 未知のバイナリ(current:%d < this:%d)", name, int(kVersion), int(version));
    return false;
  }
  return true;
}

bool zuTake::load(const void* data, size_t size) {
  if (!checkBinarySource(data, size, nullptr)) {
    zuAssertionFailure("checkBinarySource(fileBuffer, nullptr)", __FILE__, __LINE__);
    return false;
  }
  const zuPackVar root = takeRoot(data, size);
  const uint64_t fps = root.find(zuKey("fps")).toUInt(30);
  fps_ = int32_t(std::min<uint64_t>(fps, uint64_t(std::numeric_limits<int32_t>::max())));
  // "start" and "end" count frames at 30 a second whatever "fps" says.
  const auto ticks = [](int64_t frames) {
    constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    return int32_t(std::clamp<int64_t>(std::clamp<int64_t>(frames, lo, hi) * kTicksPerFrame, lo, hi));
  };
  startTick_ = ticks(root.find(zuKey("start")).toInt(0));
  endTick_ = ticks(root.find(zuKey("end")).toInt(0));
  isRepeat_ = root.find(zuKey("isRepeat")).toBool(true);
  layerId_ = uint32_t(root.find(zuKey("layerId")).toUInt(0));
  if (fps_ == 0) {
    zuLogError("<zuTake::load()> \"fps\" is 0: the key frames have no time");
    return false;
  }
  const zuPackVar list = root.find(zuKey("curves"));
  if (!list.isList()) {
    zuLogError("<zuTake::load()> the take has no \"curves\" list");
    return false;
  }
  curves_.reserve(curves_.size() + size_t(list.size()));
  int64_t index = 0;
  for (zuPackVar c = list.begin(); c.isok(); ++c, ++index) {
    const zuPackVar frames = c.find(zuKey("keyFrames"));
    const zuPackVar values = c.find(zuKey("values"));
    const uint8_t type = uint8_t(c.find(zuKey("value_type")).toUInt(0));
    const zuPackVar targetValue = c.find(zuKey("target"));
    const char* targetText = targetValue.isok() ? targetValue.toString("unknown") : "unknown";
    const zuInternedString target = *targetText ? zuInternedString(targetText) : zuInternedString();
    const uint8_t interpolation = uint8_t(c.find(zuKey("interpolation_type")).toUInt(0));
    if (type != 1 && type != 6) {
      zuLogError("<DEBUG_ASSERT> false");
      return false;
    }
    const int64_t keyCount = frames.isArray() || frames.isList() ? frames.size() : 0;
    const int64_t valueCount = values.isArray() || values.isList() ? values.size() : 0;
    const char* problem = nullptr;
    if (!zuTakeCurve::parseTarget(target.str(), nullptr, nullptr, nullptr))
      problem = "its target is not \"node:piece.property\"";
    else if (keyCount <= 0)
      problem = "it has no keys";
    else if (valueCount < keyCount)
      problem = "it has fewer values than keys";
    std::vector<int32_t> keys;
    if (!problem) {
      std::vector<uint32_t> raw(static_cast<size_t>(keyCount));
      if (frames.copyTo(raw.data(), 0, int(keyCount)) != int(keyCount)) {
        problem = "its key frames are not numbers";
      } else {
        keys.reserve(raw.size());
        for (uint32_t frame : raw) {
          const int64_t tick = int64_t(frame) * 60000 / fps_;
          if (tick > std::numeric_limits<int32_t>::max()) {
            problem = "a key frame lies past the last tick";
            break;
          }
          keys.push_back(int32_t(tick));
        }
      }
    }
    if (problem) {
      zuLogError("<zuTake::load()> curve %lld (%s) is refused: %s", static_cast<long long>(index),
                 target.length() ? target.str() : "", problem);
      return false;
    }
    if (type == 1) {
      std::vector<float> v(static_cast<size_t>(keyCount));
      values.copyTo(v.data(), 0, int(keyCount));
      if (!allFinite(v)) {
        zuLogError("<zuTake::load()> curve %lld (%s) is refused: a value is not a finite number",
                   static_cast<long long>(index), target.str());
        return false;
      }
      curves_.push_back(std::make_unique<zuTakeFloatCurve>(target, std::move(keys), std::move(v), interpolation));
    } else {
      std::vector<int32_t> v(static_cast<size_t>(keyCount));
      values.copyTo(v.data(), 0, int(keyCount));
      curves_.push_back(std::make_unique<zuTakeIntCurve>(target, std::move(keys), std::move(v), interpolation));
    }
  }
  if (!curves_.empty()) mergeRotations_();
  loaded_ = true;
  return true;
}

void zuTake::mergeRotations_() {
  struct Slots {
    zuInternedString node;
    std::unique_ptr<zuTakeFloatCurve> axis[3];
  };
  std::map<uint32_t, Slots> joints;
  const uint32_t joint = zuCrc32("joint", 5);
  std::vector<std::unique_ptr<zuTakeCurve>> kept;
  kept.reserve(curves_.size());
  for (std::unique_ptr<zuTakeCurve>& c : curves_) {
    const char* property = c->propertyName().str();
    if (c->valueType() != 1 || takeCrcOf(c->pieceName()) != joint || strncasecmp(property, "rotate.", 7) != 0) {
      kept.push_back(std::move(c));
      continue;
    }
    int slot = -1;
    if (endsWithNoCase(property, ".x")) slot = 0;
    else if (endsWithNoCase(property, ".y")) slot = 1;
    else if (endsWithNoCase(property, ".z")) slot = 2;
    if (slot < 0) {
      zuLogWarn("<zuTake::load()> プロパティ名 '%s' は怪しい", property);
      kept.push_back(std::move(c));
      continue;
    }
    Slots& s = joints[takeCrcOf(c->nodeName())];
    s.node = c->nodeName();
    s.axis[slot].reset(static_cast<zuTakeFloatCurve*>(c.release()));
  }
  curves_ = std::move(kept);
  for (auto& [crc, s] : joints) {
    if (s.axis[0] && s.axis[1] && s.axis[2]) {
      const zuInternedString target = zuInternedString::concat(s.node, ":joint.rotate");
      curves_.push_back(std::make_unique<zuTakeRotationCurve>(target, std::move(s.axis[0]), std::move(s.axis[1]),
                                                              std::move(s.axis[2])));
    } else {
      for (auto& a : s.axis)
        if (a) curves_.push_back(std::move(a));
    }
  }
}

int zuTake::findCurve_(const zuInternedString& target) const {
  const uint32_t crc = takeCrcOf(target);
  for (size_t i = 0; i < curves_.size(); ++i)
    if (curves_[i]->targetCrc() == crc) return int(i);
  return -1;
}

bool zuTake::hasCurve(const zuInternedString& target) const { return findCurve_(target) >= 0; }

std::unique_ptr<zuTakeCurve> zuTake::curveFromValues_(const zuInternedString& target, const zuPackVar& values,
                                                      const char* operation) {
  if (!zuTakeCurve::parseTarget(target.str(), nullptr, nullptr, nullptr)) {
    zuLogWarn("[zuTake::%s] the target <%s> is not \"node:piece.property\"", operation, target.str());
    return nullptr;
  }
  const int64_t count = values.isArray() || values.isList() ? values.size() : 0;
  if (count <= 0 || count > std::numeric_limits<int32_t>::max() / kTicksPerFrame) {
    zuLogWarn("[zuTake::%s] no values for <%s>", operation, target.str());
    return nullptr;
  }
  std::vector<int32_t> keys(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) keys[size_t(i)] = int32_t(i) * kTicksPerFrame;
  std::vector<float> v(static_cast<size_t>(count));
  values.copyTo(v.data(), 0, int(count));
  if (!allFinite(v)) {
    zuLogWarn("[zuTake::%s] a value for <%s> is not a finite number", operation, target.str());
    return nullptr;
  }
  return std::make_unique<zuTakeFloatCurve>(target, std::move(keys), std::move(v), 0);
}

bool zuTake::createCurveData(const zuInternedString& target, const zuPackVar& values) {
  if (hasCurve(target)) {
    zuLogWarn("[zuTake::createCurveData] 既に同じカーブが存在しています %s", target.str());
    return false;
  }
  std::unique_ptr<zuTakeCurve> curve = curveFromValues_(target, values, "createCurveData");
  if (!curve) return false;
  curves_.push_back(std::move(curve));
  return true;
}

bool zuTake::updateCurveData(const zuInternedString& target, const zuPackVar& values) {
  const int i = findCurve_(target);
  if (i < 0) {
    zuLogWarn("[zuTake::updateCurveData] 指定のカーブが見つかりません %s", target.str());
    return false;
  }
  std::unique_ptr<zuTakeCurve> curve = curveFromValues_(target, values, "updateCurveData");
  if (!curve) return false;
  curves_[size_t(i)] = std::move(curve);
  return true;
}

bool zuTake::destroyCurveData(const zuInternedString& target) {
  const int i = findCurve_(target);
  if (i < 0) {
    zuLogWarn("[zuTake::destroyCurveData] 指定のカーブが見つかりません %s", target.str());
    return false;
  }
  curves_.erase(curves_.begin() + i);
  return true;
}

}  // namespace zu::gfx::scene
