// Fixed-width text fields.
#include "common/bytes.h"

#include <cstring>

// A zero width holds nothing, so only a non-empty text counts as cut. Otherwise at most width-1
// bytes are copied and the last byte stays NUL: width 5 with "abcde" stores "abcd" and returns
// true.
bool put_text(std::uint8_t* field, std::size_t width, std::string_view text) {
  if (width == 0) return !text.empty();
  std::memset(field, 0, width);
  std::size_t n = text.size() < width - 1 ? text.size() : width - 1;
  if (n > 0) std::memcpy(field, text.data(), n);
  return n < text.size();
}

std::string get_text(const std::uint8_t* field, std::size_t width) {
  const void* nul = std::memchr(field, 0, width);
  std::size_t n = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field) : width;
  return std::string(reinterpret_cast<const char*>(field), n);
}
