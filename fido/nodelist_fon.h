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
//
// Lines written here: "net node zone cost baud name flags" ended by CR LF, where net and
// node are the address as the compiler looks it up (a zone, region or net under node 0),
// zone, cost and baud are the entry's, the name is the system's (blanks as "_"), and the
// flags are the nodelist's flags joined by commas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fido {

constexpr std::size_t kFonLineMax = 78;
constexpr std::size_t kFonLinesMax = 4000;
constexpr std::size_t kFonFlagListMax = 41;
constexpr std::size_t kFonNameMax = 39;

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

// What a written line holds.
struct FlagLine {
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::int16_t zone = 0;
  std::int16_t cost = 0;
  std::int16_t baud = 0;
  std::string_view name;
  std::string_view flags;  // the nodelist's flag fields, separated by commas
};

// Appends the line, at most kFonLineMax characters before its CR LF. The flags that set
// bits come first in the flag list and the others follow while the list stays within
// kFonFlagListMax characters and the line within its length; blanks around a flag are
// dropped and blanks inside it become "_". The name takes the room that is left (at
// least "_", at most kFonNameMax characters).
void append_flag_line(const FlagLine& line, std::string* out);

}  // namespace fido
