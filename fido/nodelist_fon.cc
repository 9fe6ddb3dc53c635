// nodelist.fon lines: address, dropped fields and the flag list.
#include "fido/nodelist_fon.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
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

// A line being built in place: no line is longer than the reader takes.
struct LineText {
  std::array<char, kFonLineMax + 8> bytes;  // not cleared: only the first size bytes count
  std::size_t size = 0;
  void push(char c) { bytes[size++] = c; }
  void append(std::string_view text) {
    std::memcpy(bytes.data() + size, text.data(), text.size());
    size += text.size();
  }
};

void append_number(std::int16_t value, LineText* text) {
  char* end = std::to_chars(text->bytes.data() + text->size, text->bytes.data() + text->bytes.size(), value).ptr;
  text->size = static_cast<std::size_t>(end - text->bytes.data());
}

// Whether a flag sets bits. Every token that does is two characters long, so a longer
// flag must hold a separator (the caller knows whether it does).
bool sets_bits(std::string_view flag, bool has_separator) {
  if (flag.size() > 2 && !has_separator) return false;
  return flag_list_bits(flag) != 0;
}

// Appends one flag to the list when it fits in max characters, blanks inside as "_".
void add_flag(std::string_view flag, std::size_t max, LineText* list) {
  if (flag.empty()) return;
  const std::size_t separator = list->size == 0 ? 0 : 1;
  if (list->size + separator + flag.size() > max) return;
  if (separator != 0) list->push(',');
  for (char c : flag) list->push(is_blank(c) ? '_' : c);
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
  LineText text;
  for (std::int16_t number : {line.net, line.node, line.zone, line.cost, line.baud}) {
    append_number(number, &text);
    text.push(' ');
  }
  // What is left for "name flags": the name takes at least one character.
  const std::size_t room = kFonLineMax - text.size;
  const std::size_t list_max = std::min(kFonFlagListMax, room - 2);
  // One scan of the flags: those that set bits go into the list at once, the others are
  // kept for after them (no more of them than could fit).
  LineText list;
  list.size = 0;
  std::array<std::string_view, kFonFlagListMax / 2 + 1> others;
  std::size_t other_count = 0;
  const std::string_view flags = line.flags;
  for (std::size_t pos = 0; pos <= flags.size(); ++pos) {
    std::size_t start = pos;
    bool has_separator = false;
    for (; pos < flags.size() && flags[pos] != ','; ++pos) {
      has_separator = has_separator || is_flag_separator(flags[pos]);
    }
    std::size_t end = pos;
    while (start < end && is_blank(flags[start])) ++start;
    while (end > start && is_blank(flags[end - 1])) --end;
    const std::string_view flag = flags.substr(start, end - start);
    if (flag.empty()) continue;
    if (sets_bits(flag, has_separator)) {
      add_flag(flag, list_max, &list);
    } else if (other_count < others.size()) {
      others[other_count++] = flag;
    }
  }
  for (std::size_t i = 0; i < other_count; ++i) add_flag(others[i], list_max, &list);
  const std::size_t name_max = std::min(kFonNameMax, room - (list.size == 0 ? 0 : list.size + 1));
  const std::string_view name = line.name.substr(0, name_max);
  if (name.empty()) text.push('_');
  for (char c : name) text.push(static_cast<unsigned char>(c) <= ' ' || c == 0x7F ? '_' : c);
  if (list.size != 0) {
    text.push(' ');
    text.append(std::string_view(list.bytes.data(), list.size));
  }
  text.append("\r\n");
  out->append(text.bytes.data(), text.size);
}

}  // namespace fido
