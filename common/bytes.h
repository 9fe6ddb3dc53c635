// Little-endian numbers and fixed-width text fields in byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline std::uint16_t get_u16le(const std::uint8_t* p) {
  std::uint16_t v = p[0];
  v = static_cast<std::uint16_t>(v | (p[1] << 8));
  return v;
}

inline void put_u16le(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v & 0xff);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline std::int16_t get_i16le(const std::uint8_t* p) {
  return static_cast<std::int16_t>(get_u16le(p));
}

inline void put_i16le(std::uint8_t* p, std::int16_t v) {
  put_u16le(p, static_cast<std::uint16_t>(v));
}

// Copies at most width-1 bytes of text into the field and zero-fills the rest.
// Returns true when the text had to be cut.
bool put_text(std::uint8_t* field, std::size_t width, std::string_view text);

// The text of a field: up to its first NUL, or the whole width when it has none.
std::string get_text(const std::uint8_t* field, std::size_t width);
