// Via lines: reading them in either form, and making the line a packer adds.
#include "fido/via_line.h"

#include <cstdio>
#include <vector>

#include "common/ascii.h"

namespace fido {
namespace {

// Splits a Via line into blank-separated words. It accepts the line as the current form only for
// four or five words, the first an address with a zone and the second a stamp whose fields are all
// in range. Otherwise only the text after the tag is kept. make_via_line writes the same form from
// a UTC time, without a serial.
constexpr std::string_view kViaTag = "\x01Via ";
// "@YYYYMMDD.HHMMSS": the at sign, eight digits, a period, six digits.
constexpr std::size_t kStampDateDigits = 8;
constexpr std::size_t kStampTimeDigits = 6;
// 1 + 8 + 1 + 6 = 16 characters, the shortest stamp; anything after them is the optional precise
// and zone parts.
constexpr std::size_t kStampSize = 1 + kStampDateDigits + 1 + kStampTimeDigits;
constexpr std::size_t kLeastWords = 4;  // address, stamp, program, version
constexpr std::size_t kMostWords = 5;   // and a serial number

std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && ascii::is_blank(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !ascii::is_blank(text[at])) ++at;
    if (at > start) words.push_back(text.substr(start, at - start));
  }
  return words;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!ascii::is_digit(c)) return false;
  }
  return true;
}

bool all_letters(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!ascii::is_letter(c)) return false;
  }
  return true;
}

int number_of(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Z:N/F[.P][@domain]
bool is_via_address(std::string_view word) {
  const std::size_t at = word.find('@');
  // An '@' with nothing after it is an empty domain and is refused; whatever follows a nonempty
  // '@' is not checked here.
  if (at != std::string_view::npos && at + 1 == word.size()) return false;
  NodeAddress address;
  // With no '@', find gives npos and substr takes the whole word; an address with zone 0 is
  // refused as well.
  return parse_address(word.substr(0, at), &address) && address.zone != 0;
}

// @YYYYMMDD.HHMMSS[.precise][.zone]: a precise part is digits, a zone letters.
bool read_stamp(std::string_view word, ViaLine* via) {
  if (word.size() < kStampSize || word[0] != '@' || word[1 + kStampDateDigits] != '.') return false;
  const std::string_view date = word.substr(1, kStampDateDigits);
  const std::string_view time = word.substr(2 + kStampDateDigits, kStampTimeDigits);
  if (!all_digits(date) || !all_digits(time)) return false;
  via->year = number_of(date.substr(0, 4));
  via->month = number_of(date.substr(4, 2));
  via->day = number_of(date.substr(6, 2));
  via->hour = number_of(time.substr(0, 2));
  via->minute = number_of(time.substr(2, 2));
  via->second = number_of(time.substr(4, 2));
  // The day is checked only against 1 to 31, not against the month, and the year may be any four
  // digits.
  if (via->month < 1 || via->month > 12 || via->day < 1 || via->day > 31 || via->hour > 23 || via->minute > 59 ||
      via->second > 59) {
    return false;
  }
  std::string_view rest = word.substr(kStampSize);
  // For example, ".25.UTC" gives precise "25" and leaves ".UTC" for the zone, while ".UTC" has no
  // digits, so it stays whole and becomes the zone.
  if (!rest.empty() && rest[0] == '.') {
    const std::size_t end = rest.find('.', 1);
    const std::string_view part = rest.substr(1, end == std::string_view::npos ? rest.size() - 1 : end - 1);
    if (all_digits(part)) {
      via->precise = part;
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
  }
  if (!rest.empty()) {
    // A lone "." or a zone such as "UTC+1" fails here, and that refuses the whole line.
    if (rest[0] != '.' || !all_letters(rest.substr(1))) return false;
    via->zone = rest.substr(1);
  }
  return true;
}

}  // namespace

bool is_via_line(std::string_view line) { return line.substr(0, kViaTag.size()) == kViaTag; }

ViaLine read_via_line(std::string_view line) {
  ViaLine via;
  if (is_via_line(line)) line.remove_prefix(kViaTag.size());
  via.given = line;
  const std::vector<std::string_view> words = words_of(line);
  if (words.size() < kLeastWords || words.size() > kMostWords || !is_via_address(words[0])) return via;
  // The stamp is read into a copy, so fields set before a failure are dropped and the value
  // returned holds only given.
  ViaLine read = via;
  if (!read_stamp(words[1], &read)) return via;
  read.address = words[0];
  read.program = words[2];
  read.version = words[3];
  if (words.size() == kMostWords) read.serial = words[4];
  read.standard = true;
  return read;
}

std::string make_via_line(NodeAddress address, std::time_t when, std::string_view program, std::string_view version) {
  std::tm utc{};
  // gmtime_r gives UTC whatever the local zone; tm_year counts from 1900 and tm_mon from 0, hence
  // the additions in the format call.
  gmtime_r(&when, &utc);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "@%04d%02d%02d.%02d%02d%02d.UTC", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  std::string line(kViaTag);
  line += address_text(address);
  line += ' ';
  line += stamp;
  line += ' ';
  line += program;
  line += ' ';
  line += version;
  line += '\r';
  return line;
}

}  // namespace fido
