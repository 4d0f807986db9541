#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <set>

namespace brisk::game {

class ScenarioCommand;

// The payload of the animation tracks: the animation commands that run from a key on, ordered by
// address. Keys own their set; the commands belong to the script engine.
using AdvCommandSet = std::set<ScenarioCommand*>;

// One key of a track: the payload is fully reached at tick (lane milliseconds), after a transition
// of span milliseconds that ends there (0 or less: no transition of its own). loop marks a key made
// by a looping frame.
template <typename T>
struct AdvKey {
  int32_t tick = 0;
  int32_t span = 0;
  uint8_t loop = 0;
  T payload{};
};

// What an evaluation hands out: the payload shown before the running transition (previous), the one
// after it (next) and their outer neighbours. A slot without a key holds the empty payload (0.0, a
// null pointer, an empty set).
template <typename T>
struct AdvKeyWindow {
  T beforePrevious{};
  T previous{};
  T next{};
  T afterNext{};
};

// A key-frame track: keys ordered by tick (never decreasing from front to back). Positions are
// indexes into the keys; endPos() means none. A looping tail of keys (the keys from the first one
// with the loop mark on) wraps around the loop period when the last key carries the mark.
//
// Evaluating a float or pointer track allocates nothing; a set track copies up to four sets into
// the caller's window.
template <typename T>
class AdvKeyTrack {
 public:
  using Key = AdvKey<T>;
  using Window = AdvKeyWindow<T>;

  // Adds a key in tick order. Earlier keys at the same tick without a transition are replaced; one
  // with a transition moves a millisecond earlier, its span shortened as much, and stays in front.
  void insertKey(int32_t tick, int32_t span, bool loop, const T& payload) {
    size_t i = 0;
    while (i < keys_.size()) {
      Key& k = keys_[i];
      if (k.tick > tick) break;
      if (k.tick == tick) {
        if (k.span > 0) {
          // Looked at again: the tick is now below the new one (or, at the lowest tick, the span
          // runs out and the key goes).
          if (k.tick > std::numeric_limits<int32_t>::min()) --k.tick;
          --k.span;
        } else {
          keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        continue;
      }
      ++i;
    }
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(i), Key{tick, span, static_cast<uint8_t>(loop), payload});
  }
  // A key whose payload is empty (an empty set for the animation tracks).
  void insertEmptyKey(int32_t tick, int32_t span, bool loop) { insertKey(tick, span, loop, T{}); }

  // Fills the window for lane tick t and returns the blend factor in [0, 1] between its previous
  // (0) and next (1) payloads. loopEnd and loopStart are the lane's loop bounds; loopCount, when
  // given, receives the number of whole loop periods passed (only when the track loops at t).
  float evaluate(int32_t t, int32_t loopEnd, int32_t loopStart, Window& window, int32_t* loopCount = nullptr) const {
    const size_t end = endPos();
    if (keys_.empty()) {
      fill(window, end, end, end, end);
      return 1.0f;
    }
    if (keys_.size() == 1) {
      fill(window, end, 0, 0, end);
      return 1.0f;
    }

    // The first key whose tick is not below t is next (the first key itself is never compared).
    size_t beforePrevious = end, previous = 0, next = 1;
    while (next != end && keys_[next].tick < t) {
      beforePrevious = previous;
      previous = next;
      next = next + 1 < keys_.size() ? next + 1 : end;
    }
    const size_t afterNext = next != end && next + 1 < keys_.size() ? next + 1 : end;

    const size_t firstLoop = firstLoopKey();
    if (keys_.back().loop && firstLoop != end && t >= keys_[firstLoop].tick) {
      return evaluateLoop(t, loopEnd, loopStart, firstLoop, window, loopCount);
    }

    fill(window, beforePrevious, previous, next, afterNext);
    if (next == end) {
      window.previous = keys_.back().payload;
      window.next = keys_.back().payload;
      return 1.0f;
    }
    const Key& n = keys_[next];
    if (n.span > 0) {
      return ratio(int64_t{t} - (int64_t{n.tick} - n.span), n.span);
    }
    const int64_t gap = int64_t{n.tick} - keys_[previous].tick;
    if (gap <= 0) return 1.0f;
    return ratio(int64_t{t} - keys_[previous].tick, gap);
  }

  // ---- positions
  size_t endPos() const { return keys_.size(); }
  size_t firstLoopKey() const {
    for (size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i].loop) return i;
    }
    return endPos();
  }
  size_t lastLoopKey() const {
    for (size_t i = keys_.size(); i > 0; --i) {
      if (keys_[i - 1].loop) return i - 1;
    }
    return endPos();
  }
  // Where a loop carries on after its last key.
  size_t loopResumeKey() const {
    const size_t first = firstLoopKey();
    bool anyClear = false;
    for (const Key& k : keys_) {
      if (!k.loop) {
        anyClear = true;
        break;
      }
    }
    if (!anyClear || first == lastLoopKey()) return first;
    return first + 1;
  }
  size_t nextKey(size_t position) const {
    if (position >= keys_.size()) return endPos();
    if (position + 1 == keys_.size()) return loopResumeKey();
    return position + 1;
  }
  size_t prevKey(size_t position) const {
    if (position >= keys_.size()) return endPos();
    if (position == 0 || position == firstLoopKey()) return keys_.size() - 1;
    return position - 1;
  }

  // ---- the keys
  bool empty() const { return keys_.empty(); }
  size_t size() const { return keys_.size(); }
  void clear() { keys_.clear(); }
  const Key& operator[](size_t position) const { return keys_[position]; }
  Key& operator[](size_t position) { return keys_[position]; }
  const Key& back() const { return keys_.back(); }
  Key& back() { return keys_.back(); }
  const std::deque<Key>& keys() const { return keys_; }

 private:
  // (a / b) in single precision, held to [0, 1].
  static float ratio(int64_t a, int64_t b) {
    const float value = static_cast<float>(a) / static_cast<float>(b);
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  }

  void fill(Window& window, size_t beforePrevious, size_t previous, size_t next, size_t afterNext) const {
    assign(window.beforePrevious, beforePrevious);
    assign(window.previous, previous);
    assign(window.next, next);
    assign(window.afterNext, afterNext);
  }
  void assign(T& slot, size_t position) const {
    if (position < keys_.size()) {
      slot = keys_[position].payload;
    } else {
      slot = T{};
    }
  }

  // The track loops at t: t is wrapped into [loopStart, loopEnd] and the key at or after the wrapped
  // tick found from the first loop key on.
  float evaluateLoop(int32_t t, int32_t loopEnd, int32_t loopStart, size_t firstLoop, Window& window,
                     int32_t* loopCount) const {
    const int64_t period = (loopEnd > loopStart ? int64_t{loopEnd} - loopStart : 0) + 1;
    const int64_t wrapped = loopStart + (int64_t{t} - loopStart) % period;
    if (loopCount) *loopCount = static_cast<int32_t>((int64_t{t} - keys_[firstLoop].tick) / period);

    size_t k = firstLoop;
    while (k < keys_.size() && keys_[k].tick < wrapped) ++k;
    if (k < keys_.size()) {
      fillAround(window, k);
      const Key& key = keys_[k];
      if (key.span <= 0) return 0.0f;
      return ratio(wrapped - (int64_t{key.tick} - key.span), key.span);
    }

    // Past the last key: the transition into the resume key ends at the loop seam (loopEnd + 1), so
    // the period starts again with that key fully shown.
    k = loopResumeKey();
    fillAround(window, k);
    const Key& key = keys_[k];
    if (key.span <= 0) return 0.0f;
    return ratio(wrapped - (int64_t{loopEnd} + 1 - key.span), key.span);
  }

  void fillAround(Window& window, size_t k) const {
    const size_t previous = prevKey(k);
    fill(window, prevKey(previous), previous, k, nextKey(k));
  }

  std::deque<Key> keys_;
};

}  // namespace brisk::game
