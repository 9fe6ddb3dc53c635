// Date texts of stored and packed messages.
#include "fido/date_text.h"

#include <cstdio>
#include <cstring>

#include "common/ascii.h"
#include "fido/stored_message.h"

namespace fido {

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::size_t kStandardDateLength = 19;
// The marker sits in the field's last byte, which a converted field's NUL later overwrites.
constexpr std::size_t kNumericMarkerOffset = kDateWidth - 1;
constexpr std::uint8_t kNumericMarker = 0xFF;

using ascii::is_space;

// Reads one "%d" at *pos as formatted input does: blanks, an optional sign, at least one digit.
bool read_number(const std::string& text, std::size_t* pos, int* value) {
  std::size_t i = *pos;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::size_t digits = i;
  long long v = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Digits past 100000000 are read but not added, so v cannot overflow. The value is then too
    // wide for the 19-character form, and standard_date rejects it.
    if (v < 100000000) v = v * 10 + (text[i] - '0');
    ++i;
  }
  // A lone sign or blanks without a digit fail, and *pos is then left unmoved.
  if (i == digits) return false;
  *value = static_cast<int>(negative ? -v : v);
  *pos = i;
  return true;
}

bool read_literal(const std::string& text, std::size_t* pos, char c) {
  if (*pos >= text.size() || text[*pos] != c) return false;
  ++*pos;
  return true;
}

}  // namespace

const char* month_abbreviation(int month) { return month >= 1 && month <= 12 ? kMonths[month - 1] : nullptr; }

std::string standard_date(int day, int month, int year, int hour, int minute, int second) {
  const char* name = month_abbreviation(month);
  if (!name) return "";
  char text[64];
  int n = std::snprintf(text, sizeof text, "%02d %s %02d  %02d:%02d:%02d", day, name, year, hour, minute, second);
  // snprintf returns the length it would have written, and only 19 is accepted. A four-digit year
  // gives 21 and so "". Day 15, month 3, year 88, 14:05:09 gives "15 Mar 88  14:05:09".
  if (n != static_cast<int>(kStandardDateLength)) return "";
  return text;
}

bool convert_date(std::uint8_t* field) {
  if (field[kNumericMarkerOffset] != kNumericMarker) return false;
  // The NUL search stays within the field, so an unended field is read only within its bytes.
  // Bytes after the sixth number are not checked.
  const void* nul = std::memchr(field, 0, kDateWidth);
  std::size_t length = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field) : kDateWidth;
  std::string text(reinterpret_cast<const char*>(field), length);
  // "%d-%d-%d %d:%d:%d": month, day, year, hour, minute, second.
  int n[6];
  std::size_t pos = 0;
  const char separators[6] = {0, '-', '-', ' ', ':', ':'};
  // The first number has no separator, a blank means any run of white space, possibly none, and
  // the others must match literally. read_number also skips blanks, which is how " 12-  1-+9"
  // reads.
  for (int k = 0; k < 6; ++k) {
    if (separators[k] == ' ') {
      while (pos < text.size() && is_space(text[pos])) ++pos;
    } else if (separators[k] && !read_literal(text, &pos, separators[k])) {
      return false;
    }
    if (!read_number(text, &pos, &n[k])) return false;
  }
  // The numbers are read month first, so n[1] (day) and n[0] (month) are swapped into
  // standard_date's order.
  std::string standard = standard_date(n[1], n[0], n[2], n[3], n[4], n[5]);
  if (standard.empty()) return false;
  std::memcpy(field, standard.data(), standard.size());
  // The NUL lands in the marker byte, so a converted field no longer carries the marker and is not
  // converted again.
  field[standard.size()] = 0;
  return true;
}

}  // namespace fido
