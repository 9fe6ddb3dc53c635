// ASCII character classes and letter case, independent of the C locale.
#pragma once

#include <string>
#include <string_view>

namespace ascii {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
inline bool is_letter(char c) { return is_upper(c) || is_lower(c); }
// Blank and tab.
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
// Blank, tab, line feed, vertical tab, form feed, carriage return.
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline char upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
inline char lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// The value of a hexadecimal digit, or -1.
inline int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  c = upper(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline std::string upper_of(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = upper(c);
  return u;
}

inline std::string lower_of(std::string_view s) {
  std::string l(s);
  for (char& c : l) c = lower(c);
  return l;
}

// True when the texts are equal without regard to ASCII letter case.
inline bool same_letters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace ascii
