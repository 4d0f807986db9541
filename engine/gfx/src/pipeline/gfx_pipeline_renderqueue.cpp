#include "zu/gfx/renderqueue.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/foundation/memory.h"
#include "zu/gfx/drawcontext.h"

// ---- zuRenderQueue ------------------------------------------------------------------------------

zuRenderQueue::zuRenderQueue(uint32_t capacity) {
  if (capacity == 0) return;
  // The engine allocator refuses a block beyond its 32-bit size field; the queue then stays empty.
  const size_t bytes = size_t(capacity) * sizeof(Item);
  if (bytes > UINT32_MAX) {
    zuLogError("<zuRenderQueue> %u items (%zu bytes) cannot be allocated.", capacity, bytes);
    return;
  }
  void* block = zuMemoryAllocate(bytes, alignof(Item));
  if (!block) return;
  items_ = static_cast<Item*>(block);
  for (uint32_t i = 0; i < capacity; ++i) new (&items_[i]) Item{};
  maxCount_ = capacity;
}

zuRenderQueue::~zuRenderQueue() {
  if (items_) zuMemoryRelease(items_);
}

void zuRenderQueue::push(const zuDrawItem& entry, float sortValue) {
  if (!std::isfinite(sortValue)) {
    zuLogError("<DEBUG_ASSERT> !std::isnan(sortValue) && !std::isinf(sortValue)");
    // A NaN compares false with everything, which would walk the sort's partition scans out of the
    // array; the extremes keep the order total.
    sortValue = (std::isnan(sortValue) || sortValue > 0) ? FLT_MAX : -FLT_MAX;
  }
  if (!zuDEBUG_ASSERT(registeredCount_ < maxCount_)) return;
  items_[registeredCount_] = {entry, sortValue};
  ++registeredCount_;
}

namespace {

// Quicksort with the middle element's value as pivot. Every value is finite (push stores extremes for
// the others), so the scans stop at the pivot or at an element swapped behind them and never leave
// lo..hi. The smaller side is sorted by recursion and the larger one by the loop, so the depth stays
// logarithmic whatever the keys.
void sortItems(zuRenderQueue::Item* items, int64_t lo, int64_t hi) {
  while (lo < hi) {
    const float pivot = items[(lo + hi) / 2].sortValue;
    int64_t i = lo, j = hi;
    for (;;) {
      while (pivot > items[i].sortValue) ++i;
      while (!(pivot >= items[j].sortValue)) --j;
      if (i >= j) break;
      const zuRenderQueue::Item t = items[i];
      items[i] = items[j];
      items[j] = t;
      ++i;
      --j;
    }
    // Left: lo .. i - 1; right: j + 1 .. hi.
    if (i - 1 - lo < hi - (j + 1)) {
      if (lo < i - 1) sortItems(items, lo, i - 1);
      lo = j + 1;
    } else {
      if (j + 1 < hi) sortItems(items, j + 1, hi);
      hi = i - 1;
    }
  }
}

}  // namespace

void zuRenderQueue::sort() {
  if (registeredCount_ > 1) sortItems(items_, 0, int64_t(registeredCount_) - 1);
}

void zuRenderQueue::drawItem(zuDrawContext* context, uint32_t index) const {
  const zuDrawItem& entry = items_[index].entry;
  if (entry.callback) entry.callback(context, &entry);
}

void zuRenderQueue::draw(zuDrawContext* context, bool clear) {
  if (reverse_) {
    for (uint32_t n = registeredCount_; n > 0; --n) drawItem(context, n - 1);
  } else {
    for (uint32_t i = 0; i < registeredCount_; ++i) drawItem(context, i);
  }
  if (clear) registeredCount_ = 0;
}

void zuRenderQueue::drawRange(zuDrawContext* context, uint32_t begin, uint32_t end, bool clear) {
  const uint32_t n = registeredCount_;
  if (n == 0) return;
  if (end > n) end = n;
  for (uint32_t p = begin; p < end; ++p) drawItem(context, reverse_ ? n - 1 - p : p);
  if (clear) registeredCount_ = 0;
}

// ---- zuRenderQueueSet ---------------------------------------------------------------------------

zuRenderQueueSet::zuRenderQueueSet(uint32_t capacity)
    : queues_{zuRenderQueue{capacity}, zuRenderQueue{capacity}, zuRenderQueue{capacity}, zuRenderQueue{capacity},
              zuRenderQueue{capacity}, zuRenderQueue{capacity}, zuRenderQueue{capacity}, zuRenderQueue{capacity},
              zuRenderQueue{capacity}, zuRenderQueue{capacity}, zuRenderQueue{capacity}} {}

void zuRenderQueueSet::push(const zuDrawItem& entry, uint32_t index, float sortValue) {
  if (!zuDEBUG_ASSERT(index < kQueueCount)) return;
  queues_[index].push(entry, sortValue);
}

void zuRenderQueueSet::sortAll() {
  for (zuRenderQueue& q : queues_)
    if (q.count() > 0) q.sort();
}

void zuRenderQueueSet::clearCounts() {
  for (zuRenderQueue& q : queues_) q.clearCount();
}

void zuRenderQueueSet::setReverse(bool value) {
  for (zuRenderQueue& q : queues_) q.setReverse(value);
}

void zuRenderQueueSet::drawMasked(zuDrawContext* context, uint32_t mask, bool clear) {
  for (uint32_t i = 0; i < kQueueCount; ++i)
    if (mask & (1u << i)) queues_[i].draw(context, clear);
}

void zuRenderQueueSet::drawRangeMasked(zuDrawContext* context, uint32_t mask, uint32_t begin, uint32_t end,
                                       bool clear) {
  uint32_t s = 0;   // items of the masked queues before queue i
  for (uint32_t i = 0; i < kQueueCount && s < end; ++i) {
    if (!(mask & (1u << i))) continue;
    zuRenderQueue& q = queues_[i];
    const uint32_t n = q.count();
    const uint32_t first = begin > s ? begin - s : 0;
    if (first < n) {
      const uint32_t last = end - s < n ? end - s : n;
      if (last > first) q.drawRange(context, first, last, clear);
    }
    s += n;
  }
}

uint32_t zuRenderQueueSet::countMasked(uint32_t mask) const {
  uint32_t n = 0;
  for (uint32_t i = 0; i < kQueueCount; ++i)
    if (mask & (1u << i)) n += queues_[i].count();
  return n;
}

// ---- Queue choice and phase names ---------------------------------------------------------------

uint32_t zuSelectRenderQueueIndex(bool alphaTest, bool opaque, bool geometryCache, bool staticObject, bool skinned,
                                  bool instanced) {
  if (geometryCache) return 10;
  if (opaque) return staticObject ? 3 : 9;
  if (alphaTest) return staticObject ? 2 : 8;
  if (skinned) return instanced ? 7 : 5;
  if (staticObject) return instanced ? 1 : 0;
  return instanced ? 6 : 4;
}

const char* zuRenderPhaseName(uint32_t phase) {
  static const char* const kNames[] = {
      "COLLECTING", "OCCLUSION_QUERY", "ZPREPASS", "RENDER_TO_SINGLE_SHADOWMAP_0", "RENDER_TO_SINGLE_SHADOWMAP_1",
      "RENDER_TO_SINGLE_SHADOWMAP_2", "RENDER_TO_SINGLE_SHADOWMAP_3", "RENDER_TO_GBUFFER", "RENDER_TO_FORWARD",
      "RENDER_TO_ABUFFER", "RENDER_TO_SKY", "RENDER_TO_SKY_SEPARATE", "RENDER_TO_LOCALCUBE", "RENDER_TO_HUDBUFFER",
      "RENDER_TO_REFRACTIONBUFFER", "RENDER_LIGHTWEIGHT", "RENDER_TO_DECALTEXTURE_SETUP",
      "RENDER_TO_DECALTEXTURE_ZPREPASS", "RENDER_TO_DECALTEXTURE_DRAW", "CLEAR_DECALTEXTURE",
      "CLEAR_SKYDOMEPOSITION", "SETUP", "UPDATE_BUFFER", "USERDEFINE_START"};
  return phase < sizeof(kNames) / sizeof(kNames[0]) ? kNames[phase] : "(UNDEFINED)";
}
