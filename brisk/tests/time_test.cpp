/*
 * Checks date formatting and time zone biases against tables of expected values. A DateTime is
 * given a time in milliseconds since the epoch and an offset, normalize() works out its calendar
 * fields or rejects it, and format() prints them by a numeric code. The bias tests switch the
 * process's TZ variable for the length of one test and ask Time for the standard and the local
 * bias. Offsets and biases are minutes west of UTC throughout, so their sign is opposite to the
 * printed one.
 */
#include "brisk/fw/time/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace brisk::fw {
namespace {

struct FormatCase {
  int64_t time;
  int32_t offset;
  int code;
  const char* text;
};

// 1700000000123 ms is Tue 2023-11-14 22:13:20.123 UTC, so Wed 07:13:20.123 at offset -540.
constexpr int64_t kPoint = 1700000000123;

// Local time is the time minus the offset: at 300, 22:13:20 UTC prints as 17:13:20 -0500. The
// AM/PM codes print the hour modulo 12, so 17 becomes 05 and noon becomes 00, not 12. Codes
// without a format give an empty string for a valid value.
const FormatCase kFormatCases[] = {
    {kPoint, -540, 0, "20231115071320123"},
    {kPoint, -540, 1, "20231115071320"},
    {kPoint, -540, 2, "202311150713"},
    {kPoint, -540, 3, "20231115"},
    {kPoint, -540, 4, "071320"},
    {kPoint, -540, 5, "0713"},
    {kPoint, -540, 6, "2023/11/15 07:13:20.123"},
    {kPoint, -540, 7, "2023/11/15 07:13:20.123 +0900"},
    {kPoint, -540, 8, "2023/11/15 07:13:20.123 GMT+0900"},
    {kPoint, -540, 9, "2023/11/15 07:13:20.123 +0900"},
    {kPoint, -540, 10, "2023/11/15 07:13:20"},
    {kPoint, -540, 11, "2023/11/15 07:13:20 +0900"},
    {kPoint, -540, 12, "2023/11/15 07:13:20 GMT+0900"},
    {kPoint, -540, 13, "2023/11/15 07:13:20 UTC+0900"},
    {kPoint, -540, 14, "2023/11/15 07:13"},
    {kPoint, -540, 15, "2023/11/15"},
    {kPoint, -540, 16, "07:13:20.123"},
    {kPoint, -540, 17, "07:13:20.123 +0900"},
    {kPoint, -540, 18, "07:13:20.123 GMT+0900"},
    {kPoint, -540, 19, "07:13:20.123 UTC+0900"},
    {kPoint, -540, 20, "07:13:20"},
    {kPoint, -540, 21, "07:13"},
    {kPoint, -540, 22, "07:13:20 AM"},
    {kPoint, -540, 23, "07:13:AM"},
    {kPoint, -540, 24, "07:13:20 UTC+0900"},
    {kPoint, -540, 25, "07:13:20"},
    {kPoint, -540, 26, "07:13:20"},
    {kPoint, -540, 27, "Wed Nov 15 2023 07:13:20 AM"},
    {kPoint, -540, 28, "Wed Nov 15 2023 07:13:AM"},
    {kPoint, -540, 29, "Wed Nov 15 07:13:20 +0900 2023"},
    {kPoint, -540, 30, "Wed Nov 15 07:13:20 GMT+0900 2023"},
    {kPoint, -540, 31, "Wed Nov 15 07:13:20 UTC+0900 2023"},
    {kPoint, -540, 32, "Wed Nov 15 2023"},
    {kPoint, -540, 33, "Tue Nov 14 22:13:20 2023 UTC"},
    {kPoint, -540, 34, "Tue, 14 Nov 2023 22:13:20 GMT"},
    {kPoint, -540, 35, "Wed, 15 Nov 2023 07:13:20 +0900"},
    {kPoint, -540, 36, "Wed, 15 Nov 2023 07:13:20 GMT+0900"},
    {kPoint, -540, 37, "Wed, 15 Nov 2023 07:13:20 UTC+0900"},
    {kPoint, -540, 38, ""},
    {kPoint, -540, -1, ""},
    // West of UTC, afternoon hours, odd minutes in the offset.
    {kPoint, 300, 11, "2023/11/14 17:13:20 -0500"},
    {kPoint, 300, 22, "05:13:20 PM"},
    {kPoint, 345, 7, "2023/11/14 16:28:20.123 -0545"},
    {kPoint, 0, 13, "2023/11/14 22:13:20 UTC+0000"},
    // The epoch, noon and midnight.
    {0, 0, 10, "1970/01/01 00:00:00"},
    {0, 0, 22, "00:00:00 AM"},
    {12 * 3600 * 1000, 0, 22, "00:00:00 PM"},
    {12 * 3600 * 1000 + 61000, 0, 28, "Thu Jan 1 1970 00:01:PM"},
    // Invalid values print "invalid" whatever the code, even an unknown one.
    {-86400000, 0, 10, "invalid"},
    {-1, 0, 38, "invalid"},
    {-500, 0, 16, "invalid"},
    {0, 60, 10, "invalid"},  // 1969 at that offset
    {int64_t(1) << 62, 0, 10, "invalid"},
};

class DateTimeFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DateTimeFormat, PrintsTheFieldsAtTheOffset) {
  const FormatCase& c = GetParam();
  DateTime value;
  value.time = c.time;
  value.offset = c.offset;
  // The fields are filled here from time and offset, so this must come before format().
  bool valid = value.normalize();
  EXPECT_EQ(valid, std::string(c.text) != "invalid");
  EXPECT_EQ(value.isValid(), valid);
  EXPECT_EQ(value.format(c.code), c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, DateTimeFormat, ::testing::ValuesIn(kFormatCases));

TEST(DateTime, InvalidValueClearsEveryField) {
  DateTime value;
  value.time = -86400000;
  // Nonzero values are put in first, so that the zeros checked below show that a failed
  // normalize() clears the fields.
  value.hour = 5;
  value.millisecond = 7;
  EXPECT_FALSE(value.normalize());
  EXPECT_EQ(value.time, DateTime::kInvalid);
  EXPECT_EQ(value.hour, 0);
  EXPECT_EQ(value.millisecond, 0);
}

TEST(DateTime, NowCarriesItsOffset) {
  DateTime utc = DateTime::now();
  DateTime tokyo = DateTime::now(-540);
  ASSERT_TRUE(utc.isValid());
  ASSERT_TRUE(tokyo.isValid());
  EXPECT_EQ(utc.offset, 0);
  EXPECT_EQ(tokyo.offset, -540);
  // The offset changes the fields, not the instant: both times count from the same epoch, and the
  // second is taken a moment later. The one-minute margin allows for a slow machine.
  EXPECT_GE(tokyo.time, utc.time);
  EXPECT_LT(tokyo.time - utc.time, 60000);
  // The same instant is read again at offset 0, because comparing with utc could fail when a
  // minute or hour turns between the two now() calls.
  DateTime sameAtUtc = tokyo;
  sameAtUtc.offset = 0;
  ASSERT_TRUE(sameAtUtc.normalize());
  // Adding 24 handles a date change between the zones: 07 in Tokyo and 22 in UTC give (7 - 22 +
  // 24) % 24 = 9.
  EXPECT_EQ((tokyo.hour - sameAtUtc.hour + 24) % 24, 9);
  EXPECT_EQ(tokyo.minute, sameAtUtc.minute);
}

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // The value is copied because setenv may invalidate the pointer getenv returned. An empty
    // optional means TZ was not set, which the destructor restores by unsetting it, not by setting
    // an empty string.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
  }
  ~ScopedTimeZone() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // Makes the C library take up the restored zone now, so later tests don't run with this one's.
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

struct BiasCase {
  const char* zone;
  int64_t pointMs;
  int standardBias;
  int localBias;
};

// 2023-07-01 and 2023-01-15, both at noon UTC.
constexpr int64_t kSummer = 1688212800000;
constexpr int64_t kWinter = 1673784000000;

// POSIX zone strings also count west as positive: EST5 is 5 * 60 = 300 and JST-9 is -540. Daylight
// saving takes 60 off, so in July EST5EDT goes from 300 to 240 and CET from -60 to -120.
const BiasCase kBiasCases[] = {
    {"UTC0", kSummer, 0, 0},
    {"JST-9", kSummer, -540, -540},
    {"EST5", kWinter, 300, 300},
    {"IST-5:30", kWinter, -330, -330},
    {"CET-1CEST,M3.5.0,M10.5.0/3", kSummer, -60, -120},
    {"CET-1CEST,M3.5.0,M10.5.0/3", kWinter, -60, -60},
    {"EST5EDT,M3.2.0,M11.1.0", kSummer, 300, 240},
    {"EST5EDT,M3.2.0,M11.1.0", kWinter, 300, 300},
};

class TimeZoneBias : public ::testing::TestWithParam<BiasCase> {};

TEST_P(TimeZoneBias, StandardBiasLeavesDaylightSavingOut) {
  const BiasCase& c = GetParam();
  ScopedTimeZone zone(c.zone);
  // This call takes no point in time, so it must give the standard bias whatever the season in
  // which the test runs.
  EXPECT_EQ(Time::getTimeZoneBias(), c.standardBias);
  EXPECT_EQ(Time::getLocalBias(c.pointMs), c.localBias);
}

INSTANTIATE_TEST_SUITE_P(Table, TimeZoneBias, ::testing::ValuesIn(kBiasCases));

}  // namespace
}  // namespace brisk::fw
