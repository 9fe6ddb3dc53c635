// Applying a nodediff.
#include "fido/nodediff.h"

#include "common/ascii.h"
#include "fido/raw_nodelist.h"

namespace fido {

namespace {

// Holds one parsed command line: its letter and its count.
struct Command {
  char letter = 0;
  long count = 0;  // kDiffCountMax + 1 stands for any larger count
};

// Only trailing blanks and tabs are trimmed, so " C1" is refused. The command needs a letter and
// at least one digit, and only upper case A, C or D is accepted.
bool read_command(std::string_view line, Command* command) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.size() < 2 || (line[0] != 'A' && line[0] != 'C' && line[0] != 'D')) return false;
  long count = 0;
  for (std::size_t i = 1; i < line.size(); ++i) {
    if (!ascii::is_digit(line[i])) return false;
    // Digits stop accumulating once the count passes kDiffCountMax, so any length of input stays
    // within a long. For "C99999999999999999999" the value stops at 99999, is stored as 32768, and
    // is then refused as too large.
    if (count <= kDiffCountMax) count = count * 10 + (line[i] - '0');
  }
  command->letter = line[0];
  command->count = count > kDiffCountMax ? kDiffCountMax + 1 : count;
  return true;
}

// The 0-based index is turned into a diff line counted from 1.
bool fail(DiffFailure* failure, DiffFault fault, std::size_t index, long count, std::size_t left) {
  *failure = DiffFailure{fault, index + 1, count, left};
  return false;
}

}  // namespace

bool is_diff_command(std::string_view line) {
  Command command;
  return read_command(line, &command);
}

bool apply_nodediff(const std::vector<std::string_view>& list, const std::vector<std::string_view>& diff,
                    std::vector<std::string_view>* result, DiffFailure* failure) {
  result->clear();
  *failure = DiffFailure{};
  if (diff.empty() || list.empty() || !same_header_line(diff[0], list[0])) {
    return fail(failure, DiffFault::not_for_this_list, 0, 0, 0);
  }
  // The result holds views into both inputs and owns no text.
  result->reserve(list.size() + diff.size());
  std::size_t in = 0;  // next line of the old list
  std::size_t at = 1;  // next line of the diff
  while (at < diff.size()) {
    // command_at is kept for error reports. at moves on at once, so for an A command it points at
    // the first added line.
    const std::size_t command_at = at++;
    Command command;
    if (!read_command(diff[command_at], &command)) return fail(failure, DiffFault::unknown_command, command_at, 0, 0);
    const long count = command.count;
    if (count == 0) return fail(failure, DiffFault::zero_count, command_at, count, 0);
    if (count > kDiffCountMax) return fail(failure, DiffFault::count_too_large, command_at, count, 0);
    const std::size_t n = static_cast<std::size_t>(count);
    if (command.letter == 'A') {
      if (n > diff.size() - at) return fail(failure, DiffFault::past_end_of_diff, command_at, count, diff.size() - at);
      // Added lines are taken as they are and never read as commands, so an added "C1" stays plain
      // text.
      result->insert(result->end(), diff.begin() + static_cast<std::ptrdiff_t>(at),
                     diff.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
    } else {
      // C and D both use up old lines, but only C copies them. D just moves past them.
      if (n > list.size() - in) return fail(failure, DiffFault::past_end_of_list, command_at, count, list.size() - in);
      if (command.letter == 'C') {
        result->insert(result->end(), list.begin() + static_cast<std::ptrdiff_t>(in),
                       list.begin() + static_cast<std::ptrdiff_t>(in + n));
      }
      in += n;
    }
  }
  if (in < list.size()) return fail(failure, DiffFault::list_left_over, diff.size() - 1, 0, list.size() - in);
  return true;
}

}  // namespace fido
