#pragma once

#include <cstdarg>

#include "zu/foundation/api.h"

// Engine log levels; 400 and above add a stack backtrace to the record.
enum zuLogLevel : int {
  zuLOG_DEBUG = 100,
  zuLOG_INFO = 200,
  zuLOG_NOTICE = 250,
  zuLOG_WARN = 300,
  zuLOG_ERROR = 400,
};

void zuLogV(int level, const char* format, va_list args);
void zuLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void zuLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zuLogWarn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zuLogNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zuLogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void zuLogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
