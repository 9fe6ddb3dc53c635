// Whitespace-separated numbers and words read from a line, as a scan format reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fido {

// A line and how far it has been read.
struct LineScan {
  std::string_view text;
  std::size_t pos = 0;
};

// Skips whitespace, then reads a decimal number with an optional sign, wrapping in 16 bits.
// Returns false (and leaves *value) when no digit follows.
bool scan_number(LineScan* scan, std::int16_t* value);

// Skips whitespace, then reads a word (a run of non-whitespace). False at the end.
bool scan_word(LineScan* scan, std::string_view* word);

}  // namespace fido
