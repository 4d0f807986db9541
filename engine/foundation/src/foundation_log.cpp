#include <cstdio>

#include "zu/foundation/log.h"

void zuLogV(int level, const char* format, va_list args) {
  std::fprintf(stderr, "[%d] ", level);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

#define ZU_LOG_AT(name, level)            \
  void name(const char* format, ...) {    \
    va_list args;                         \
    va_start(args, format);               \
    zuLogV(level, format, args);          \
    va_end(args);                         \
  }
ZU_LOG_AT(zuLogError, zuLOG_ERROR)
ZU_LOG_AT(zuLogWarn, zuLOG_WARN)
ZU_LOG_AT(zuLogNotice, zuLOG_NOTICE)
ZU_LOG_AT(zuLogInfo, zuLOG_INFO)
ZU_LOG_AT(zuLogDebug, zuLOG_DEBUG)
#undef ZU_LOG_AT

void zuLog(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  zuLogV(level, format, args);
  va_end(args);
}
