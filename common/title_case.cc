// Title-casing of names and paths.
#include "common/title_case.h"

namespace {

// Only ASCII letters count; the locale has no say.
bool is_alpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_alnum(unsigned char c) { return is_alpha(c) || (c >= '0' && c <= '9'); }

void title_case_bytes(char* p, std::size_t n) {
  bool after_word = false;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (is_alpha(c)) {
      if (after_word) {
        if (c >= 'A' && c <= 'Z') p[i] = static_cast<char>(c - 'A' + 'a');
      } else {
        if (c >= 'a' && c <= 'z') p[i] = static_cast<char>(c - 'a' + 'A');
      }
    }
    // after_word comes from the byte as it was read, so a digit also continues a word ("2nd" keeps
    // its n lower), and any other byte, bytes above 127 included, starts a new one.
    after_word = is_alnum(c);
  }
}

}  // namespace

void title_case(char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  title_case_bytes(text, n);
}

void title_case(std::string& text) { title_case_bytes(text.data(), text.size()); }
