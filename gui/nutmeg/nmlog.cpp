/*
 * Formats log lines and passes them to up to four registered sinks. The level functions wrap their
 * arguments in a va_list for NmLogV, which drops lines below the threshold, builds the text once
 * and calls the sinks in the order NmLogAddSlot stored them; NmLogEmit hands over a ready line
 * directly.
 */
#include "gui/nutmeg/nmlog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nutmeg {

int32_t NmLogLevelThreshold = NmLogLevelDebug;

namespace {

constexpr int kMaxSlots = 4;

struct SlotList {
  // A line logged after the list went (by a later static object's destructor) reaches no slot.
  ~SlotList() { count = 0; }
  NmRefCounted<NmSlot> slots[kMaxSlots];
  int count = 0;
};

SlotList& slotList() {
  static SlotList list;
  return list;
}

}  // namespace

bool NmLogAddSlot(const NmRefCounted<NmSlot>& slot) {
  SlotList& list = slotList();
  if (slot.get() == nullptr) return false;
  if (list.count >= kMaxSlots) {
    NmLogWarn("NmLogAddSlot: slot list is full (%d slots); slot not added", kMaxSlots);
    return false;
  }
  list.slots[list.count++].assign(slot.get());
  return true;
}

void NmLogEmit(NmLogLevel level, const char* line) {
  SlotList& list = slotList();
  for (int i = 0; i < list.count; ++i) list.slots[i]->invoke(level, line);
}

void NmLogV(NmLogLevel level, const char* format, va_list arguments) {
  if (level < NmLogLevelThreshold) return;
  SlotList& list = slotList();
  // The measuring pass uses up its va_list, so it works on a copy and leaves arguments intact for
  // the formatting pass.
  va_list measure;
  va_copy(measure, arguments);
  int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  char stackLine[256];
  char* line = stackLine;
  // A line whose formatting fails still goes out, as a bare line feed.
  if (n < 0) {
    n = 0;
    stackLine[0] = 0;
  } else if (size_t(n) + 2 > sizeof stackLine) {
    // The two extra bytes hold the line feed and the terminator: 254 characters just fit the
    // 256-byte array, 255 go to the heap.
    line = static_cast<char*>(std::malloc(size_t(n) + 2));
    if (line == nullptr) return;
  }
  if (n > 0) std::vsnprintf(line, size_t(n) + 1, format, arguments);
  line[n] = '\n';
  line[n + 1] = 0;
  for (int i = 0; i < list.count; ++i) list.slots[i]->invoke(level, line);
  if (line != stackLine) std::free(line);
}

#define NM_LOG_AT(name, level)          \
  void name(const char* format, ...) {  \
    va_list arguments;                  \
    va_start(arguments, format);        \
    NmLogV(level, format, arguments);   \
    va_end(arguments);                  \
  }

NM_LOG_AT(NmLogDebug, NmLogLevelDebug)
NM_LOG_AT(NmLogInfo, NmLogLevelInfo)
NM_LOG_AT(NmLogWarn, NmLogLevelWarn)
NM_LOG_AT(NmLogError, NmLogLevelError)

#undef NM_LOG_AT

}  // namespace nutmeg
