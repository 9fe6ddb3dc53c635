// The flag file nodelist.fon: one line per node, giving the flag bits of a revision-6
// compiled nodelist.
//
// The file is text: carriage returns are dropped and a Ctrl-Z byte ends it. Each line:
//   FIELD  CONTENT
//     1    net: a decimal number with an optional sign, kept in 16 bits (wrapping)
//     2    node: the same; a host, region or country is listed under node 0
//   3-5    three numbers, read and dropped
//     6    a word, read and dropped
//     7    the flag list: tokens separated by ",", "#", "!" or ":"; only its first 41
//          characters are read
// Fields are separated by white space (blank, tab, vertical tab, form feed). The tokens
// CM, 09, 02, 18 and 19 (letter case as shown) set flag bits; other tokens set none. A
// field that cannot be read leaves it and the fields after it 0.
// A reader takes at most 78 characters of a line before its line feed; the rest of a
// longer line is read as a line of its own. At most 4000 lines are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fido {

constexpr std::size_t kFonLineMax = 78;
constexpr std::size_t kFonLinesMax = 4000;
constexpr std::size_t kFonFlagListMax = 41;

// One line of the file.
struct FlagEntry {
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::uint16_t flags = 0;  // NODE_CM, NODE_09, NODE_02, NODE_18_19 of nodelist_record.h
};

// The flag bits of a flag list: the tokens between ",", "#", "!" and ":".
std::uint16_t flag_list_bits(std::string_view list);

// Reads one line (its line feed may be included) into an entry.
FlagEntry parse_flag_line(std::string_view line);

}  // namespace fido
