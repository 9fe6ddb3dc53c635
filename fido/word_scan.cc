// Whitespace-separated numbers and words.
#include "fido/word_scan.h"

#include "common/ascii.h"

namespace fido {

namespace {

// Reads signed 16-bit numbers and words off a LineScan. Each call skips whitespace and then moves
// pos past what it read, so calls can be chained along one line.
void skip_space(LineScan* scan) {
  while (scan->pos < scan->text.size() && ascii::is_space(scan->text[scan->pos])) ++scan->pos;
}

}  // namespace

bool scan_number(LineScan* scan, std::int16_t* value) {
  skip_space(scan);
  std::size_t i = scan->pos;
  const std::string_view t = scan->text;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  // On false, the whitespace stays skipped but a sign does not.
  if (i >= t.size() || !ascii::is_digit(t[i])) return false;
  std::uint16_t v = 0;
  for (; i < t.size() && ascii::is_digit(t[i]); ++i) {
    v = static_cast<std::uint16_t>(v * 10 + static_cast<std::uint16_t>(t[i] - '0'));
  }
  // Wrapping is modulo 65536: "70000" gives 4464, and "-1" gives 65535, which is read back as -1.
  if (negative) v = static_cast<std::uint16_t>(0u - v);
  *value = static_cast<std::int16_t>(v);
  scan->pos = i;
  return true;
}

bool scan_word(LineScan* scan, std::string_view* word) {
  skip_space(scan);
  std::size_t start = scan->pos;
  while (scan->pos < scan->text.size() && !ascii::is_space(scan->text[scan->pos])) ++scan->pos;
  // At the end of the line, pos stays past the skipped whitespace; a word found is a view into
  // text.
  if (scan->pos == start) return false;
  *word = scan->text.substr(start, scan->pos - start);
  return true;
}

}  // namespace fido
