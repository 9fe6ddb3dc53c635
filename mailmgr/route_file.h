// Route control files: lines, schedule sections, command words and node lists.
//
// A route file is read in pieces of at most 99 characters (a longer line goes on as the next
// line), lower-cased, stripped of leading blanks and cut at the first semicolon or control
// character. "sched X" lines begin a section carried out only in a pass with tag X; a line
// that starts with a command word begins that command, any other line continues the last
// command carried out. Each command line and continuation line is handed to an action with
// its node list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "fido/node_address.h"

namespace zarv {

// Markers of a node-list entry. Their values differ from every 16-bit net and node number.
constexpr std::int32_t ALL = 0x10000;
constexpr std::int32_t OTHERS = 0x10001;
constexpr std::int32_t OURNET = 0x10002;
constexpr std::int32_t NONE = 0x10003;

// One entry of a node list: a net part and a node part, each a number or a marker, and the
// zone the entry names ("Z:N/M", "Z:N/all", "Z:all"; 0 where it names none, which is the own
// zone). An entry acts on its zone's outbound. Until a zone of this system is known the
// holding area is the only outbound, and an entry with a zone acts on its net and node there.
struct NodeSpec {
  std::int32_t net = NONE;
  std::int32_t node = NONE;
  std::int16_t zone = 0;
  friend bool operator==(const NodeSpec&, const NodeSpec&) = default;
};

// True when the part is a number rather than a marker.
inline bool is_number(std::int32_t part) { return part >= -32768 && part <= 32767; }

enum class RouteCommand : std::uint8_t {
  kArcto,
  kLeave,
  kSend,
  kHold,
  kCrash,
  kPoll,
  kOnehold,
  kDocrash,
  kOnecrash,
  kRoute,
  kDirect,
  kNormhold,
  kNormcrash,
  kUnhold,
  kUncrash,
  kRouteto,
};

// The command word as written in route files ("arcto", "leave", ...).
const char* command_word(RouteCommand command);

// A line of at most this many characters is read at a time.
constexpr std::size_t kRouteLinePiece = 99;

// One command line or continuation line, as handed to a command's action.
struct RouteLine {
  RouteCommand command = RouteCommand::kLeave;
  std::string_view list;      // the node list: after the command word, or the whole line
  std::size_t pos = 0;        // where the next entry of the list begins
  int number = 0;             // line number, counted from 1 over every line of the file
  bool continuation = false;  // the line continues the command of an earlier line
  fido::NodeAddress own;      // the own (primary) address
  NodeSpec entry;             // the current entry; the own address at the start of a line
};

// Parses one node-list entry of text from pos into entry; returns the position after it.
// Parts that the entry does not set keep their value (the entry before it on the line).
std::size_t parse_node_entry(std::string_view text, std::size_t pos, NodeSpec& entry, std::int16_t own_net);

// True while the line's node list has text left.
inline bool entries_left(const RouteLine& line) { return line.pos < line.list.size(); }

// Parses the next entry of the line's node list into line.entry.
void next_entry(RouteLine& line);

// The archive target of "arcto", "hold" and "crash": set by the first entry after the
// command word, kept across continuation lines, cleared by every command word.
struct ArchiveTarget {
  bool set = false;
  fido::NodeAddress address;
};

// What the interpreter hands each line to. It prints nothing itself.
struct RouteActions {
  // Each command line and continuation line that is carried out.
  std::function<void(RouteLine& line, ArchiveTarget& target)> carry_out;
  // A line that begins with no command word before any command was met (its line number).
  std::function<void(int number)> not_understood;
};

// Reads the next piece of a line: up to 99 characters, through the line feed when it comes
// within them. False at the end of the file.
bool read_route_piece(std::FILE* file, std::string& piece);

// The part of a piece that is carried out: lower-cased, leading blanks and tabs skipped, cut
// at the first semicolon or control character.
std::string_view route_line_text(std::string& piece);

// One pass over an open route file with the schedule tag (0 for none).
void interpret_route_file(std::FILE* file, char tag, fido::NodeAddress own, const RouteActions& actions);

}  // namespace zarv
