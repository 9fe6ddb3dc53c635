// nodelist.fon lines: address, dropped fields and the flag list.
#include "fido/nodelist_fon.h"

#include "fido/nodelist_record.h"
#include "fido/word_scan.h"

namespace fido {

namespace {

struct FlagToken {
  std::string_view text;
  std::uint16_t bit;
};

constexpr FlagToken kFlagTokens[] = {
    {"CM", NODE_CM}, {"09", NODE_09}, {"02", NODE_02}, {"18", NODE_18_19}, {"19", NODE_18_19},
};

bool is_flag_separator(char c) { return c == ',' || c == '#' || c == '!' || c == ':'; }

}  // namespace

std::uint16_t flag_list_bits(std::string_view list) {
  std::uint16_t bits = 0;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = start;
    while (end < list.size() && !is_flag_separator(list[end])) ++end;
    std::string_view token = list.substr(start, end - start);
    for (const FlagToken& t : kFlagTokens) {
      if (token == t.text) bits = static_cast<std::uint16_t>(bits | t.bit);
    }
    start = end + 1;
  }
  return bits;
}

FlagEntry parse_flag_line(std::string_view line) {
  FlagEntry entry;
  LineScan scan{line};
  std::int16_t dropped = 0;
  std::string_view word;
  if (!scan_number(&scan, &entry.net) || !scan_number(&scan, &entry.node)) return entry;
  for (int i = 0; i < 3; ++i) {
    if (!scan_number(&scan, &dropped)) return entry;
  }
  // The sixth word is dropped whatever its length; a flag list longer than its width is
  // cut there, so that its tokens past the cut give nothing.
  if (!scan_word(&scan, &word)) return entry;
  if (!scan_word(&scan, &word)) return entry;
  entry.flags = flag_list_bits(word.substr(0, kFonFlagListMax));
  return entry;
}

}  // namespace fido
