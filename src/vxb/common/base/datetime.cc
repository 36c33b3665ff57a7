// Calendar date and time-of-day values: validity, compact numbers and texts.
#include "vxb/common/base/datetime.h"

#include <chrono>

#include <cstdarg>
#include <cstdio>

#include "vxb/common/base/circular.h"
#include "vxb/common/base/types.h"

namespace VXB::Types {

namespace {

// Longest text of one date or time, with its terminator.
constexpr unsigned TEXT_SIZE = 50;
// Longest "<date> <time>" text, with its terminator.
constexpr unsigned PAIR_SIZE = 101;

// Each thread's rotating pool for the texts handed out without ownership.
CircularChars<PAIR_SIZE, 10>& Pool() {
  // One pool per thread, built on first use in that thread, so texts handed out on different
  // threads never share a slot.
  thread_local CircularChars<PAIR_SIZE, 10> pool;
  return pool;
}

// Bounded, always terminated formatting into Buffer (Size > 0).
void Format(char* Buffer, unsigned Size, const char* Fmt, ...) VXB_PRINTF_FORMAT(3, 4);
// vsnprintf cuts the text to Size - 1 characters and terminates it when Size is above zero, so a
// short Buffer truncates rather than overruns; the length it returns is ignored.
void Format(char* Buffer, unsigned Size, const char* Fmt, ...) {
  va_list args;
  va_start(args, Fmt);
  std::vsnprintf(Buffer, Size, Fmt, args);
  va_end(args);
}

// The decimal text of High followed by Low in at least two digits, read back
// as a number (the digits of Low never overlap those of High).
std::uint64_t Join(std::uint64_t High, unsigned Low) {
  // scale starts at 100 so Low always takes two digits: Join(124, 3) is 12403. A wider Low widens
  // the scale: Join(5, 123) is 5 * 1000 + 123 = 5123.
  std::uint64_t scale = 100;
  while (Low >= scale) scale *= 10;
  return High * scale + Low;
}

// Two-digit year: years before 2000 count from 1900, later ones from 2000.
unsigned ShortYear(unsigned Year) { return Year < 2000 ? Year - 1900 : Year - 2000; }

}  // namespace

// Read by Date::ToString whenever a call passes DEFAULT, so assigning it changes the text of every
// such call in the program.
Date::Formats Date::DefaultFormat = Date::MMMDDYYYY;
Time::Formats Time::DefaultFormat = Time::HHHMMMSSS;

// Index 0 is empty so a month number 1..12 indexes its name directly; ToString reads it only after
// IsInvalid has checked the month.
const char* const MonthNames[13] = {
    "",      "Enero",  "Febrero",    "Marzo",   "Abril",     "Mayo",      "Junio",
    "Julio", "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre",
};

// All fields zero: year 0 is below MIN_YEAR, so IsInvalid holds.
const Date INVALID_DATE{};
// Every field is out of range; Invalidate writes 24:00:00 instead, which IsInvalid also rejects
// but which does not compare equal to this constant.
const Time INVALID_TIME{24, 60, 60};
const Date DEFAULT_DATE{2012, 1, 1};
const Time DEFAULT_TIME{12, 0, 0};

// ---------------------------------------------------------------- Date

Date::Date(unsigned year, unsigned month, unsigned day)
    : Year(year < 100 ? year + 2000 : year), Mon(month), Day(day) {}

Date::Date(std::uint32_t Compact) {
  // Exactly seven digits when written with leading zeros: YYYMMDD, with YYY
  // the years since 1900. Zero and anything longer are not dates.
  if (Compact == 0 || Compact > 9999999u) {
    Invalidate();
    return;
  }
  // 1240315 gives Year 124 + 1900 = 2024, Mon 3, Day 15. Nothing is range-checked here: 9999999
  // gives year 2899, which only IsInvalid rejects.
  Year = Compact / 10000 + 1900;
  Mon = (Compact / 100) % 100;
  Day = Compact % 100;
}

std::uint32_t Date::GetBinaryRepresentation() const {
  if (IsInvalid()) return 0;
  // Inverse of the compact constructor: 2024-03-15 gives Join(124, 3) = 12403, then Join(12403,
  // 15) = 1240315. The earliest valid date, 1900-01-01, gives 101, so 0 stays free for invalid
  // dates.
  return static_cast<std::uint32_t>(Join(Join(Year - 1900, Mon), Day));
}

bool Date::IsLeapYear(unsigned year) {
  // 2024 and 2000 are leap years; 1900 and 2100 are not.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned Date::GetMonthDays(unsigned year, unsigned month) {
  // Index 0 is unused so months index directly; February's 28 is raised to 29 below in leap years.
  static constexpr unsigned kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // An out-of-range month has no days, so no Day fits it.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month];
}

bool Date::IsInvalid() const {
  // Valid means year 1900..2100, month 1..12 and a day inside that month: 2023-02-29 fails,
  // 2024-02-29 passes.
  if (Year < MIN_YEAR || Year > MAX_YEAR) return true;
  if (Mon < 1 || Mon > 12) return true;
  return Day < 1 || Day > GetMonthDays(Year, Mon);
}

// Year 0 puts the date below MIN_YEAR, so it equals INVALID_DATE and its compact number is 0.
void Date::Invalidate() { Year = Mon = Day = 0; }

char* Date::ToString(char* Buffer, unsigned Size, Formats Fmt) const {
  if (Buffer == nullptr || Size == 0) return Buffer;
  // Terminated before any check so an invalid date or an unknown format leaves the empty text.
  Buffer[0] = '\0';
  if (IsInvalid()) return Buffer;
  // Two levels of default: the call's DEFAULT takes DefaultFormat, and a DefaultFormat itself set
  // to DEFAULT falls back to MMMDDYYYY so the switch always gets a named format.
  if (Fmt == DEFAULT) Fmt = DefaultFormat == DEFAULT ? MMMDDYYYY : DefaultFormat;
  const char* month = MonthNames[Mon];
  // Two-digit year for the short formats: 1999 gives 99 and 2005 gives 5, printed "05" by %02u.
  const unsigned yy = ShortYear(Year);
  switch (Fmt) {
    case YYMMDD:
      Format(Buffer, Size, "%02u%02u%02u", yy, Mon, Day);
      break;
    case YYYYMMDD:
      Format(Buffer, Size, "%04u%02u%02u", Year, Mon, Day);
      break;
    case MMMDDYYYY:
      // 2024-03-05 prints as "Marzo 5, 2024": day unpadded, year in four digits.
      Format(Buffer, Size, "%s %u, %04u", month, Day, Year);
      break;
    case DDMMMYYYY:
      Format(Buffer, Size, "%u %s, %04u", Day, month, Year);
      break;
    case DDMMYY:
      Format(Buffer, Size, "%02u/%02u/%02u", Day, Mon, yy);
      break;
    case DDDMMMYYY:
      // The same digits as DDMMYY without separators: 2024-03-05 gives "050324".
      Format(Buffer, Size, "%02u%02u%02u", Day, Mon, yy);
      break;
    case DDMMYYYY:
      Format(Buffer, Size, "%02u/%02u/%04u", Day, Mon, Year);
      break;
    case DD_MM_YYYY:
      Format(Buffer, Size, "%02u-%02u-%04u", Day, Mon, Year);
      break;
    case MMDDYY:
      Format(Buffer, Size, "%02u/%02u/%02u", Mon, Day, yy);
      break;
    case MMDDYYYY:
      Format(Buffer, Size, "%02u/%02u/%04u", Mon, Day, Year);
      break;
    case YYYYMMMDD:
      Format(Buffer, Size, "%04u, %s %u", Year, month, Day);
      break;
    case YYYYMMM:
      Format(Buffer, Size, "%04u, %s", Year, month);
      break;
    case YYYY_MM_DD:
      Format(Buffer, Size, "%04u-%02u-%02u", Year, Mon, Day);
      break;
    default:  // unknown formats write nothing
      break;
  }
  return Buffer;
}

const char* Date::ToString(Formats Fmt) const {
  // The result lives in a TEXT_SIZE slot of the calling thread's pool, not in storage the caller
  // owns.
  return ToString(Pool().GetBuf(TEXT_SIZE), TEXT_SIZE, Fmt);
}

bool Date::operator==(const Date& o) const {
  // Field by field, so two invalid dates with different fields are unequal.
  return Year == o.Year && Mon == o.Mon && Day == o.Day;
}

bool Date::operator<(const Date& o) const {
  // Year first, then month, then day, which orders valid dates by calendar.
  if (Year != o.Year) return Year < o.Year;
  if (Mon != o.Mon) return Mon < o.Mon;
  return Day < o.Day;
}

// ---------------------------------------------------------------- Time

Time::Time(unsigned hour, unsigned minute, unsigned second)
    : Hour(hour), Min(minute), Sec(second) {}

Time::Time(std::uint32_t Compact) {
  // Exactly six digits when written with leading zeros: HHMMSS.
  if (Compact > 999999u) {
    Invalidate();
    return;
  }
  // 120503 gives 12:05:03; 235960 splits into 23:59:60, which only IsInvalid rejects.
  Hour = Compact / 10000;
  Min = (Compact / 100) % 100;
  Sec = Compact % 100;
}

std::uint32_t Time::GetBinaryRepresentation() const {
  // 12:05:03 gives Join(12, 5) = 1205, then Join(1205, 3) = 120503. There is no validity check:
  // the invalidated 24:00:00 gives 240000, which Time(240000) reads back as the same invalid
  // value.
  return static_cast<std::uint32_t>(Join(Join(Hour, Min), Sec));
}

// The fields are unsigned, so only the upper bounds need checking.
bool Time::IsInvalid() const { return Hour > 23 || Min > 59 || Sec > 59; }

void Time::Invalidate() {
  // Hour 24 alone is enough to make IsInvalid true.
  Hour = 24;
  Min = 0;
  Sec = 0;
}

char* Time::ToString(char* Buffer, unsigned Size, Formats Fmt) const {
  if (Buffer == nullptr || Size == 0) return Buffer;
  Buffer[0] = '\0';
  if (IsInvalid()) return Buffer;
  // A DefaultFormat set to DEFAULT reaches the default case below and prints HH:MM:SS.
  if (Fmt == DEFAULT) Fmt = DefaultFormat;
  switch (Fmt) {
    case HHMMSS:
      Format(Buffer, Size, "%02u%02u%02u", Hour, Min, Sec);
      break;
    case HHHMMM:
      Format(Buffer, Size, "%02u:%02u", Hour, Min);
      break;
    case HHMM:
      Format(Buffer, Size, "%02u%02u", Hour, Min);
      break;
    default:  // HHHMMMSSS and any unknown format
      Format(Buffer, Size, "%02u:%02u:%02u", Hour, Min, Sec);
      break;
  }
  return Buffer;
}

const char* Time::ToString(Formats Fmt) const {
  return ToString(Pool().GetBuf(TEXT_SIZE), TEXT_SIZE, Fmt);
}

bool Time::operator==(const Time& o) const {
  return Hour == o.Hour && Min == o.Min && Sec == o.Sec;
}

bool Time::operator<(const Time& o) const {
  if (Hour != o.Hour) return Hour < o.Hour;
  if (Min != o.Min) return Min < o.Min;
  return Sec < o.Sec;
}

// ---------------------------------------------------------------- Both

const char* ToString(const Date& date, const Time& time) {
  // Each half is formatted on the stack in its default format, so the pair takes a single pool
  // slot; an invalid half leaves an empty text beside the space.
  char d[TEXT_SIZE];
  char t[TEXT_SIZE];
  date.ToString(d, sizeof d);
  time.ToString(t, sizeof t);
  char* out = Pool().GetBuf(PAIR_SIZE);
  // Two texts of at most 49 characters, the space and the terminator need 100 bytes, inside
  // PAIR_SIZE.
  Format(out, PAIR_SIZE, "%s %s", d, t);
  return out;
}

CivilTime CivilFromUnix(std::int64_t Seconds) {
  using namespace std::chrono;  // NOLINT(google-build-using-namespace): calendar types
  const sys_seconds time{seconds{Seconds}};
  // floor rounds toward earlier days, so negative counts work: -1 gives day -1 (1969-12-31) and
  // time - days = 86399 seconds, 23:59:59, where truncation would give day 0 and a negative time
  // of day.
  const sys_days days = floor<std::chrono::days>(time);
  const year_month_day date{days};
  const hh_mm_ss<seconds> clock{time - days};
  CivilTime c;
  c.Year = static_cast<int>(date.year());
  c.Month = static_cast<unsigned>(date.month());
  c.Day = static_cast<unsigned>(date.day());
  c.Hour = static_cast<unsigned>(clock.hours().count());
  c.Minute = static_cast<unsigned>(clock.minutes().count());
  c.Second = static_cast<unsigned>(clock.seconds().count());
  // c_encoding numbers Sunday as 0, the same as CivilTime.Weekday.
  c.Weekday = weekday{days}.c_encoding();
  return c;
}

std::int64_t UnixFromCivil(const CivilTime& Time) {
  using namespace std::chrono;  // NOLINT(google-build-using-namespace): calendar types
  // Days from the epoch for the calendar date alone; Weekday is not read.
  const sys_days days{year{Time.Year} / month{Time.Month} / day{Time.Day}};
  // 1970-01-02 00:00:01 gives 1 * 86400 + 0 + 0 + 1 = 86401.
  return days.time_since_epoch().count() * 86400 + std::int64_t{Time.Hour} * 3600 +
         std::int64_t{Time.Minute} * 60 + Time.Second;
}

std::string IsoUtc(std::int64_t Seconds) {
  const CivilTime c = CivilFromUnix(Seconds);
  char text[40];
  // A four-digit year gives 20 characters, inside the 40-byte buffer; the text is copied into the
  // returned std::string.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02uZ", c.Year, c.Month, c.Day, c.Hour,
                c.Minute, c.Second);
  return text;
}

}  // namespace VXB::Types
