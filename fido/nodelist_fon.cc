// nodelist.fon lines: address, dropped fields and the flag list.
#include "fido/nodelist_fon.h"

#include <algorithm>
#include <charconv>
#include <string>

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

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void append_number(std::int16_t value, std::string* out) {
  char text[8];
  char* end = std::to_chars(text, text + sizeof text, value).ptr;
  out->append(text, static_cast<std::size_t>(end - text));
}

// The next flag of a comma-separated list from pos on, blanks around it dropped.
bool next_flag(std::string_view flags, std::size_t* pos, std::string_view* flag) {
  if (*pos > flags.size()) return false;
  std::size_t comma = flags.find(',', *pos);
  if (comma == std::string_view::npos) comma = flags.size();
  std::string_view f = flags.substr(*pos, comma - *pos);
  while (!f.empty() && is_blank(f.front())) f.remove_prefix(1);
  while (!f.empty() && is_blank(f.back())) f.remove_suffix(1);
  *flag = f;
  *pos = comma + 1;
  return true;
}

// Appends one flag to the list when it fits in max characters, blanks inside as "_".
void add_flag(std::string_view flag, std::size_t max, std::string* list) {
  if (flag.empty()) return;
  const std::size_t separator = list->empty() ? 0 : 1;
  if (list->size() + separator + flag.size() > max) return;
  if (separator != 0) list->push_back(',');
  for (char c : flag) list->push_back(is_blank(c) ? '_' : c);
}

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

void append_flag_line(const FlagLine& line, std::string* out) {
  std::string text;
  for (std::int16_t number : {line.net, line.node, line.zone, line.cost, line.baud}) {
    append_number(number, &text);
    text.push_back(' ');
  }
  // What is left for "name flags": the name takes at least one character.
  const std::size_t room = kFonLineMax - text.size();
  const std::size_t list_max = std::min(kFonFlagListMax, room - 2);
  std::string list;
  for (bool with_bits : {true, false}) {
    std::size_t pos = 0;
    std::string_view flag;
    while (next_flag(line.flags, &pos, &flag)) {
      if ((flag_list_bits(flag) != 0) == with_bits) add_flag(flag, list_max, &list);
    }
  }
  std::size_t name_max = std::min(kFonNameMax, room - (list.empty() ? 0 : list.size() + 1));
  std::string_view name = line.name.substr(0, name_max);
  if (name.empty()) {
    text.push_back('_');
  } else {
    for (char c : name) text.push_back(static_cast<unsigned char>(c) <= ' ' || c == 0x7F ? '_' : c);
  }
  if (!list.empty()) {
    text.push_back(' ');
    text.append(list);
  }
  out->append(text);
  out->append("\r\n");
}

}  // namespace fido
