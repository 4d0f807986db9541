#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace brisk::fl {

// The FL trace stream: a standard output stream whose every flush hands the buffered text to the
// framework log (one debug entry per line). Its put area is one 1008-byte block, so a message longer
// than 1007 characters without a flush reaches the log in pieces.
class __TraceOstream : public std::ostream {
public:
  class StreamBuff : public std::streambuf {
  public:
    StreamBuff();
    ~StreamBuff() override;  // drops what was not flushed

    std::mutex mutex;     // guards the put area while a flush takes it over
    std::mutex writers;   // held by a writer from the first character of a message to its flush
    uint64_t capacity = 1008;
    char* buffer = nullptr;

  protected:
    int_type overflow(int_type ch) override;
    int sync() override;
  };

  __TraceOstream();
  ~__TraceOstream() override = default;
  StreamBuff& streamBuff() { return buff_; }

private:
  StreamBuff buff_;
};

// A stream of the same shape that drops everything written to it.
class __FakeTraceOstream : public std::ostream {
public:
  class StreamBuff : public std::streambuf {};
  __FakeTraceOstream() : std::ostream(&buff_) {}

private:
  StreamBuff buff_;
};

// Builds the trace and discarding streams (destroying ones still present); the FL manager's creation
// calls it before the instance is built.
void fl_trace_create();
// Destroys both streams; the FL manager's disposal calls it after the instance is gone.
void fl_trace_destroy();

// The trace stream, or null while none exists. Writers on several threads go through fl_trace_line.
__TraceOstream* fl_trace_stream();

// Writes one whole message and a line end to the trace stream (nothing while it does not exist).
// Messages of several threads never mix.
void fl_trace_line(const std::string& message);

}  // namespace brisk::fl
