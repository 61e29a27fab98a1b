// The signing time of the signature dictionary's M: local time with its
// offset from UTC.
#include <cstdio>
#include <cstring>

#include "engine/signing/signature/signature.h"

namespace tavex {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian), so that two
// broken-down times of one instant can be subtracted across day, month and
// year ends.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

int64_t MinutesOf(const std::tm& time) {
  return DaysFromCivil(time.tm_year + 1900LL, time.tm_mon + 1, time.tm_mday) * 1440 +
         time.tm_hour * 60 + time.tm_min;
}

}  // namespace

void SigFormatTime(time_t instant, char text[kSigTimeLength + 1]) {
  std::tm local{};
  std::tm utc{};
  localtime_r(&instant, &local);
  gmtime_r(&instant, &utc);
  const int64_t offset = MinutesOf(local) - MinutesOf(utc);
  const int64_t magnitude = offset < 0 ? -offset : offset;
  const int hours = static_cast<int>(magnitude / 60 % 100);
  const int minutes = static_cast<int>(magnitude % 60);
  // Room for any field the runtime could give; the text is 23 characters
  // for every real date.
  char formatted[64];
  std::snprintf(formatted, sizeof formatted, "D:%4d%02d%02d%02d%02d%02d%c%02d'%02d'",
                (local.tm_year + 1900) % 10000, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec % 60, offset >= 0 ? '+' : '-', hours, minutes);
  std::memcpy(text, formatted, kSigTimeLength);
  text[kSigTimeLength] = '\0';
}

}  // namespace tavex
