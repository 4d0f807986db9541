#pragma once

#include <cstdint>
#include <string>

namespace brisk::fw {

// A point in time (milliseconds since 1970-01-01 00:00 UTC) with a minute offset and the calendar
// fields the point has at that offset. The offset has the sense of a time-zone bias:
// UTC = local time + offset, so an offset of -540 shows the time nine hours ahead of UTC.
struct DateTime {
  // Calendar fields as the C library's broken-down time has them.
  int second = 0;
  int minute = 0;
  int hour = 0;
  int day = 0;    // 1-31
  int month = 0;  // 0-11
  int year = 0;   // years since 1900
  int weekday = 0;  // 0 = Sunday
  int yearDay = 0;
  int daylight = 0;
  int millisecond = 0;

  int64_t time = kInvalid;
  int32_t offset = 0;

  static constexpr int64_t kInvalid = -1;

  // The current UTC time, offset 0.
  static DateTime now();
  // The current point in time shown at the offset.
  static DateTime now(int32_t offset);

  // Rebuilds the calendar fields from the point in time and the offset. A point that does not
  // convert, or lies before 1970 at the offset, makes the value invalid and returns false.
  bool normalize();
  bool isValid() const { return time >= 0; }

  // The value in one of the framework's formats 0-37; "invalid" for an invalid value, "" for an
  // unknown code.
  std::string format(int code) const;
};

namespace Time {

// The standard local offset in minutes (UTC = local + bias), daylight saving not included.
int getTimeZoneBias();

// The local offset in force at the point in time, daylight saving included: the offset to show a
// player the local time of that point.
int getLocalBias(int64_t pointMs);

}  // namespace Time

}  // namespace brisk::fw
