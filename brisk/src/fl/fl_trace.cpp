/*
 * Buffers text written to the trace stream and hands it to the framework log on a flush or when
 * the buffer fills. fl_trace_create builds both streams in static storage and fl_trace_destroy
 * takes them down; outside that span fl_trace_line does nothing.
 */
#include "brisk/src/fl/fl_trace.h"

#include <cstring>
#include <new>

#include "brisk/src/flcore/fl_services.h"
#include "zu/foundation/memory.h"

namespace brisk::fl {

__TraceOstream::StreamBuff::StreamBuff() {
  buffer = static_cast<char*>(zuMemoryAllocate_OverrideNew(capacity, 0));
  setp(buffer, buffer + capacity - 1);  // the last byte keeps room for the terminator
}

__TraceOstream::StreamBuff::~StreamBuff() { zuMemoryRelease_OverrideNew(buffer); }

__TraceOstream::StreamBuff::int_type __TraceOstream::StreamBuff::overflow(int_type ch) {
  // Character 1008 of an unflushed message lands here: the first 1007 go to the log, then it
  // becomes the first in the emptied buffer.
  sync();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

int __TraceOstream::StreamBuff::sync() {
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mutex);
    *pptr() = '\0';
    text.assign(buffer, std::strlen(buffer));
    setp(buffer, buffer + capacity - 1);
  }
  // The log writer takes its own lock; the two are never held together.
  flcore::fl_write_log_lines(text.c_str());
  return 0;
}

// The base is built before buff_, so the buffer is attached only here; rdbuf also clears the bad
// state a null buffer sets.
__TraceOstream::__TraceOstream() : std::ostream(nullptr) { rdbuf(&buff_); }

namespace {

// Process-wide holders: the streams live in static storage, built and destroyed in place.
template <class Stream>
struct StreamHolder {
  alignas(Stream) unsigned char storage[sizeof(Stream)];
  Stream* stream = nullptr;

  void build() {
    destroy();
    stream = ::new (storage) Stream();
  }
  void destroy() {
    Stream* old = stream;
    stream = nullptr;
    if (old) old->~Stream();
  }
  ~StreamHolder() { destroy(); }
};

StreamHolder<__TraceOstream> sTrace;
StreamHolder<__FakeTraceOstream> sFakeTrace;

}  // namespace

void fl_trace_create() {
  sTrace.build();
  sFakeTrace.build();
}

void fl_trace_destroy() {
  sTrace.destroy();
  sFakeTrace.destroy();
}

__TraceOstream* fl_trace_stream() { return sTrace.stream; }

void fl_trace_line(const std::string& message) {
  __TraceOstream* stream = sTrace.stream;
  if (!stream) return;
  // Held through std::endl, whose flush locks the other mutex in sync, so the two do not deadlock.
  std::lock_guard<std::mutex> lock(stream->streamBuff().writers);
  *stream << message << std::endl;
}

}  // namespace brisk::fl
