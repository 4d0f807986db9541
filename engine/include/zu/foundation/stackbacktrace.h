#pragma once

#include <cstddef>
#include <cstdint>

// Stack backtraces for log records, allocation records and crash reports.
class zuStackBacktrace {
 public:
  // Stores up to `count` return addresses of the calling thread, leaving out the `skip` innermost
  // frames; returns how many were stored.
  static int capture(uint64_t* addresses, int count, int skip);

  // One line per non-zero address: "file(line) : 0xaddress function + 0xdisplacement", without a
  // source line "0xaddress function + 0xdisplacement", without a symbol "0xaddress". Leading allocator
  // frames are left out so the text starts at the code that asked for memory. A text that does not
  // fit ends with "...\n" as far as it fits; the buffer's last byte is always the terminator.
  static void format(const uint64_t* addresses, int count, char* buffer, size_t size);
};

// snprintf that reports truncation: the number of characters written, or -1 when the text did not
// fit (the buffer then holds as much as fits, terminated).
int zuFormatTruncate(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
