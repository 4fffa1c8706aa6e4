#include "windows/system_clock.hpp"

#include <windows.h>

#include <ctime>

namespace quillet::win32 {

namespace {

// FILETIME counts 100-nanosecond ticks from 1601-01-01, the system clock from 1970-01-01.
constexpr std::int64_t kTicksFrom1601To1970 = 116444736000000000;
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

FILETIME file_time(std::chrono::system_clock::time_point moment) {
  const std::int64_t ticks =
      std::chrono::duration_cast<Ticks>(moment.time_since_epoch()).count() + kTicksFrom1601To1970;
  return {static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

std::chrono::system_clock::time_point SystemClock::now() const { return std::chrono::system_clock::now(); }

std::string SystemClock::local_time_text(std::chrono::system_clock::time_point moment) const {
  const FILETIME utc_file = file_time(moment);
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  // The zone is read on every call (a null zone means the current one), so a change of the
  // system's zone shows in the next record, as it does on the desktop's clock. Both calls
  // fail only for moments before 1601 or after 30827, which no system clock reaches.
  if (!::FileTimeToSystemTime(&utc_file, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return {};
  }
  std::tm fields{};
  fields.tm_year = local.wYear - 1900;
  fields.tm_mon = local.wMonth - 1;
  fields.tm_mday = local.wDay;
  fields.tm_hour = local.wHour;
  fields.tm_min = local.wMinute;
  fields.tm_sec = local.wSecond;
  fields.tm_wday = local.wDayOfWeek;
  char text[64] = {};
  const std::size_t length = std::strftime(text, sizeof text, platform::kTimeFormat, &fields);
  return std::string(text, length);
}

}  // namespace quillet::win32
