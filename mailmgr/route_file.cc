// Route control files: lines, schedule sections, command words and node lists.
#include "mailmgr/route_file.h"

#include <array>

#include "common/ascii.h"

namespace zarv {
namespace {

struct CommandEntry {
  std::string_view word;
  RouteCommand command;
};

// In the order of comparison. Each word is compared over its own length only, so "routeto"
// comes before "route", the one word that begins another.
constexpr std::array<CommandEntry, 16> kCommands = {{
    {"arcto", RouteCommand::kArcto},
    {"leave", RouteCommand::kLeave},
    {"send", RouteCommand::kSend},
    {"hold", RouteCommand::kHold},
    {"crash", RouteCommand::kCrash},
    {"poll", RouteCommand::kPoll},
    {"onehold", RouteCommand::kOnehold},
    {"docrash", RouteCommand::kDocrash},
    {"onecrash", RouteCommand::kOnecrash},
    {"routeto", RouteCommand::kRouteto},
    {"route", RouteCommand::kRoute},
    {"direct", RouteCommand::kDirect},
    {"normhold", RouteCommand::kNormhold},
    {"normcrash", RouteCommand::kNormcrash},
    {"unhold", RouteCommand::kUnhold},
    {"uncrash", RouteCommand::kUncrash},
}};

constexpr std::string_view kSchedWord = "sched";

using ascii::is_blank;
using ascii::is_digit;
using ascii::is_letter;

bool starts_with_at(std::string_view text, std::size_t pos, std::string_view word) {
  return text.substr(pos, word.size()) == word;
}

// Reads the decimal digits at pos as a 16-bit number (wrapping as a 16-bit store does).
std::int16_t read_number(std::string_view text, std::size_t& pos) {
  std::uint16_t value = 0;
  while (pos < text.size() && is_digit(text[pos])) {
    value = static_cast<std::uint16_t>(value * 10 + (text[pos] - '0'));
    ++pos;
  }
  return static_cast<std::int16_t>(value);
}

// Moves past "all" or "world" when one begins at pos.
bool take_all(std::string_view text, std::size_t& pos) {
  for (std::string_view word : {std::string_view("all"), std::string_view("world")}) {
    if (starts_with_at(text, pos, word)) {
      pos += word.size();
      return true;
    }
  }
  return false;
}

bool take_word(std::string_view text, std::size_t& pos, std::string_view word) {
  if (!starts_with_at(text, pos, word)) return false;
  pos += word.size();
  return true;
}

}  // namespace

const char* command_word(RouteCommand command) {
  for (const CommandEntry& entry : kCommands) {
    if (entry.command == command) return entry.word.data();
  }
  return "";
}

std::size_t parse_node_entry(std::string_view text, std::size_t pos, NodeSpec& entry, std::int16_t own_net) {
  while (pos < text.size() && is_blank(text[pos])) ++pos;
  if (pos < text.size() && is_digit(text[pos])) {
    std::int16_t number = read_number(text, pos);
    entry.zone = 0;
    // "Z:all": every node of zone Z.
    if (pos + 1 < text.size() && text[pos] == ':' && !is_digit(text[pos + 1])) {
      std::size_t word = pos + 1;
      if (take_all(text, word)) {
        entry.zone = number;
        entry.net = ALL;
        entry.node = ALL;
        return word;
      }
    }
    // "Z:N/...": a zone, then the net; never node Z of the own net.
    if (pos + 1 < text.size() && text[pos] == ':' && is_digit(text[pos + 1])) {
      ++pos;
      entry.zone = number;
      number = read_number(text, pos);
    }
    if (pos < text.size() && text[pos] == '/') {
      entry.net = number;
      ++pos;
      if (pos < text.size() && is_digit(text[pos])) {
        entry.node = read_number(text, pos);
      } else if (take_word(text, pos, "others")) {
        entry.node = OTHERS;
      } else if (take_all(text, pos)) {
        entry.node = ALL;
      }
    } else {
      entry.net = own_net;
      entry.node = number;
    }
    return pos;
  }
  // The words name nets of the own zone.
  entry.zone = 0;
  if (take_word(text, pos, "others")) {
    entry.net = OTHERS;
  } else if (take_word(text, pos, "ournet")) {
    entry.net = OURNET;
  } else if (take_all(text, pos)) {
    entry.net = ALL;
    entry.node = ALL;
  } else {
    // No entry: a word that is none of the above is passed over as a whole, then
    // everything up to the next letter or digit.
    while (pos < text.size() && is_letter(text[pos])) ++pos;
    while (pos < text.size() && !is_letter(text[pos]) && !is_digit(text[pos])) ++pos;
    entry.net = NONE;
    entry.node = NONE;
  }
  return pos;
}

void next_entry(RouteLine& line) { line.pos = parse_node_entry(line.list, line.pos, line.entry, line.own.net); }

bool read_route_piece(std::FILE* file, std::string& piece) {
  piece.clear();
  while (piece.size() < kRouteLinePiece) {
    int c = std::getc(file);
    if (c == EOF) break;
    piece.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !piece.empty();
}

std::string_view route_line_text(std::string& piece) {
  for (char& c : piece) c = ascii::lower(c);
  std::size_t start = 0;
  while (start < piece.size() && is_blank(piece[start])) ++start;
  std::size_t end = start;
  while (end < piece.size() && piece[end] != ';' && static_cast<unsigned char>(piece[end]) >= 32) ++end;
  return std::string_view(piece).substr(start, end - start);
}

void interpret_route_file(std::FILE* file, char tag, fido::NodeAddress own, const RouteActions& actions) {
  int number = 0;
  char section = 0;
  bool have_command = false;
  RouteCommand command = RouteCommand::kLeave;
  ArchiveTarget target;
  std::string piece;
  while (read_route_piece(file, piece)) {
    ++number;
    std::string_view text = route_line_text(piece);
    if (text.empty()) continue;
    if (text.substr(0, kSchedWord.size()) == kSchedWord) {
      std::size_t pos = 0;
      while (pos < text.size() && text[pos] != ' ') ++pos;
      while (pos < text.size() && text[pos] == ' ') ++pos;
      char found = pos < text.size() ? text[pos] : 0;
      found = ascii::upper(found);
      section = found == tag ? 0 : found;
      continue;
    }
    if (section != 0) continue;
    RouteLine line;
    line.number = number;
    line.own = own;
    line.entry = NodeSpec{own.net, own.node};
    bool matched = false;
    for (const CommandEntry& entry : kCommands) {
      if (text.substr(0, entry.word.size()) == entry.word) {
        command = entry.command;
        have_command = true;
        target = ArchiveTarget{};
        line.list = text.substr(entry.word.size());
        matched = true;
        break;
      }
    }
    if (!matched) {
      if (!have_command) {
        actions.not_understood(number);
        continue;
      }
      line.list = text;
      line.continuation = true;
    }
    line.command = command;
    actions.carry_out(line, target);
  }
}

}  // namespace zarv
