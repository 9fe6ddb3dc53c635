// Reading whitespace-separated numbers and words from a line, as a scan format would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nimbnode {

// Space, tab, line feed, vertical tab, form feed, carriage return.
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct LineScan {
  std::string_view text;
  std::size_t pos = 0;
};

// Skips whitespace, then reads a decimal number with an optional sign, wrapping in 16 bits.
// Returns false (and leaves *value) when no digit follows.
bool scan_number(LineScan* scan, std::int16_t* value);

// Skips whitespace, then reads a word (a run of non-whitespace). False at the end.
bool scan_word(LineScan* scan, std::string_view* word);

}  // namespace nimbnode
