#include "brisk/fw/time/time.h"

#include <time.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace brisk::fw {

namespace {

// Calendar conversions cover the years 1970 to 3000, as on the platform the save files come from.
constexpr int kLastYear = 3000 - 1900;

int64_t currentMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Each format as a pattern: '%' and a letter stand for a field, everything else is copied.
// %Y year, %M month, %D day, %d day without zeros, %H hour, %h hour mod 12, %I minutes, %S seconds,
// %m milliseconds, %p AM/PM, %w weekday, %b month name, %z offset (+0900), %g "GMT" + offset,
// %u "UTC" + offset.
struct FormatPattern {
  const char* pattern;
  bool atUtc;  // printed for the same point in time at offset 0
};

constexpr std::array<FormatPattern, 38> kFormats = {{
    {"%Y%M%D%H%I%S%m", false},
    {"%Y%M%D%H%I%S", false},
    {"%Y%M%D%H%I", false},
    {"%Y%M%D", false},
    {"%H%I%S", false},
    {"%H%I", false},
    {"%Y/%M/%D %H:%I:%S.%m", false},
    {"%Y/%M/%D %H:%I:%S.%m %z", false},
    {"%Y/%M/%D %H:%I:%S.%m %g", false},
    {"%Y/%M/%D %H:%I:%S.%m %z", false},
    {"%Y/%M/%D %H:%I:%S", false},
    {"%Y/%M/%D %H:%I:%S %z", false},
    {"%Y/%M/%D %H:%I:%S %g", false},
    {"%Y/%M/%D %H:%I:%S %u", false},
    {"%Y/%M/%D %H:%I", false},
    {"%Y/%M/%D", false},
    {"%H:%I:%S.%m", false},
    {"%H:%I:%S.%m %z", false},
    {"%H:%I:%S.%m %g", false},
    {"%H:%I:%S.%m %u", false},
    {"%H:%I:%S", false},
    {"%H:%I", false},
    {"%h:%I:%S %p", false},
    {"%h:%I:%p", false},
    {"%H:%I:%S %u", false},
    {"%H:%I:%S", false},
    {"%H:%I:%S", false},
    {"%w %b %d %Y %h:%I:%S %p", false},
    {"%w %b %d %Y %h:%I:%p", false},
    {"%w %b %d %H:%I:%S %z %Y", false},
    {"%w %b %d %H:%I:%S %g %Y", false},
    {"%w %b %d %H:%I:%S %u %Y", false},
    {"%w %b %d %Y", false},
    {"%w %b %d %H:%I:%S %Y UTC", true},
    {"%w, %d %b %Y %H:%I:%S GMT", true},
    {"%w, %d %b %Y %H:%I:%S %z", false},
    {"%w, %d %b %Y %H:%I:%S %g", false},
    {"%w, %d %b %Y %H:%I:%S %u", false},
}};

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void appendNumber(std::string& out, long value, int width) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*ld", width, value);
  out += text;
}

void appendOffset(std::string& out, int32_t offset) {
  out += offset <= 0 ? '+' : '-';
  long magnitude = std::labs(long(offset));
  appendNumber(out, magnitude / 60, 2);
  appendNumber(out, magnitude % 60, 2);
}

void appendField(std::string& out, const DateTime& v, char field) {
  switch (field) {
    case 'Y': appendNumber(out, v.year + 1900L, 4); break;
    case 'M': appendNumber(out, v.month + 1, 2); break;
    case 'D': appendNumber(out, v.day, 2); break;
    case 'd': appendNumber(out, v.day, 1); break;
    case 'H': appendNumber(out, v.hour, 2); break;
    case 'h': appendNumber(out, v.hour % 12, 2); break;
    case 'I': appendNumber(out, v.minute, 2); break;
    case 'S': appendNumber(out, v.second, 2); break;
    case 'm': appendNumber(out, v.millisecond, 3); break;
    case 'p': out += v.hour < 12 ? "AM" : "PM"; break;
    case 'w': out += kWeekdays[unsigned(v.weekday) % 7]; break;
    case 'b': out += kMonths[unsigned(v.month) % 12]; break;
    case 'z': appendOffset(out, v.offset); break;
    case 'g': out += "GMT"; appendOffset(out, v.offset); break;
    case 'u': out += "UTC"; appendOffset(out, v.offset); break;
    default: break;
  }
}

}  // namespace

DateTime DateTime::now() { return now(0); }

DateTime DateTime::now(int32_t offset) {
  DateTime value;
  value.time = currentMilliseconds();
  value.offset = offset;
  value.normalize();
  return value;
}

bool DateTime::normalize() {
  const int32_t keepOffset = offset;
  tm fields{};
  // A negative point lies before 1970 (and -1 is the invalid mark): it would otherwise print a 1970
  // date with negative milliseconds.
  bool ok = time >= 0;
  if (ok) {
    const time_t seconds = time_t(time / 1000 - int64_t(offset) * 60);
    ok = gmtime_r(&seconds, &fields) != nullptr && fields.tm_year >= 70 && fields.tm_year <= kLastYear;
  }
  if (!ok) {
    *this = DateTime{};
    offset = keepOffset;
    return false;
  }
  second = fields.tm_sec;
  minute = fields.tm_min;
  hour = fields.tm_hour;
  day = fields.tm_mday;
  month = fields.tm_mon;
  year = fields.tm_year;
  weekday = fields.tm_wday;
  yearDay = fields.tm_yday;
  daylight = fields.tm_isdst;
  millisecond = int(time % 1000);
  return true;
}

std::string DateTime::format(int code) const {
  if (!isValid()) return "invalid";
  if (code < 0 || size_t(code) >= kFormats.size()) return "";
  const FormatPattern& entry = kFormats[size_t(code)];
  DateTime shown = *this;
  if (entry.atUtc && offset != 0) {
    shown.offset = 0;
    shown.normalize();
  }
  std::string out;
  for (const char* p = entry.pattern; *p != '\0'; ++p) {
    if (*p == '%' && p[1] != '\0') {
      appendField(out, shown, *++p);
    } else {
      out += *p;
    }
  }
  return out;
}

namespace Time {

int getTimeZoneBias() {
  tzset();
  return int(timezone / 60);
}

int getLocalBias(int64_t pointMs) {
  tzset();
  const time_t seconds = time_t(pointMs / 1000);
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return getTimeZoneBias();
  return int(-local.tm_gmtoff / 60);
}

}  // namespace Time

}  // namespace brisk::fw
