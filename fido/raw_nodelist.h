// Raw nodelists as the network distributes them: lines, the header line with its CRC, and
// the comma-separated data lines.
//
// The standard form of a raw list: every line ended by CR LF, the file ended by one Ctrl-Z.
// Lists also come with LF alone, with CR CR LF, without the Ctrl-Z or with a UTF-8
// byte-order mark in front; all read the same. Lines have no length limit.
//
// Header (line 1): ";A FidoNet Nodelist for Friday, December 27, 1996 -- Day number 362 : 21696"
//   the day of the year is the number in front of the last colon, the CRC (five decimal
//   digits) follows it; the year is the last four-digit number in front of the day.
// CRC: CRC-16/XMODEM (polynomial 0x1021, initial value 0, bits not reflected, no final
//   XOR) over every line from the second on, each followed by CR LF; the Ctrl-Z is not
//   included. A copy with other line ends has the same CRC, since the lines are counted in
//   their standard form.
// Data line: keyword,number,name,location,sysop,phone,baud[,flag...]
//   keyword Zone, Region, Host, Hub, Pvt, Hold, Down (pointlists: Boss, Point) or empty;
//   underscores stand for blanks in the texts. A line starting with ";" is a comment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fido {

constexpr char kEndOfFileMark = 26;  // Ctrl-Z

// The lines of a raw file, without their line ends: views into the bytes given.
struct RawLines {
  std::vector<std::string_view> lines;
  bool byte_order_mark = false;   // a UTF-8 byte-order mark came first (and is not in the lines)
  bool end_mark = false;          // a Ctrl-Z ended the text
  bool bytes_after_end = false;   // something other than line ends followed the Ctrl-Z
};

// Splits a raw file: LF ends a line and CRs in front of it are dropped; a last line without
// a line end is a line; the first Ctrl-Z ends the text.
RawLines split_raw_lines(std::string_view bytes);

// CRC-16/XMODEM, continued over more bytes.
std::uint16_t crc16_xmodem(std::uint16_t crc, std::string_view bytes);

// The CRC of a list: over its lines from the second on, each followed by CR LF.
std::uint16_t nodelist_crc(const std::vector<std::string_view>& lines);

struct NodelistHeader {
  int day = 0;           // 1 to 366
  int year = 0;          // 0 when the line names none
  bool has_crc = false;
  std::uint16_t crc = 0;
};

// Reads a header line: a comment line with a day number, then optionally ":" and the CRC.
// False when the line is no header (no ";" in front, or no day number from 1 to 366).
bool parse_nodelist_header(std::string_view line, NodelistHeader* header);

// True when the header lines name the same list: equal but for blanks at their ends.
bool same_header_line(std::string_view a, std::string_view b);

// What a raw file is, told from its first two lines.
enum class RawKind { list, diff, neither };
RawKind raw_kind_of(const std::vector<std::string_view>& lines);

// Lines in the standard form: each followed by CR LF. A whole list ends with one
// kEndOfFileMark after its last line.
void append_standard_lines(std::span<const std::string_view> lines, std::string* out);

enum class RawKeyword { node, zone, region, host, hub, pvt, hold, down, boss, point, other };

// The fields of a data line, blanks around each taken off.
struct RawEntry {
  RawKeyword keyword = RawKeyword::node;
  std::string_view keyword_text;
  std::string_view number;
  std::string_view name;
  std::string_view location;
  std::string_view sysop;
  std::string_view phone;
  std::string_view baud;
  std::string_view flags;  // everything after the baud field, commas kept; may be empty
};

// Splits a data line; false when it has fewer than seven fields (the keyword is read all
// the same: a pointlist's Boss line has two). Keywords are matched without regard to
// letter case.
bool parse_data_line(std::string_view line, RawEntry* entry);

// A decimal number of digits only, from 0 to max; false otherwise.
bool raw_number(std::string_view text, std::int64_t max, std::int64_t* value);

}  // namespace fido
