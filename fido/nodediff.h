// Nodediffs: the weekly editing scripts that turn one raw nodelist into the next.
//
// Line 1 is a copy of the header line of the list the diff applies to; every further line
// is a command alone on its line, or a line that an A command adds:
//   Ann  add the next nn lines of the diff to the new list
//   Cnn  copy the next nn lines of the old list to the new list
//   Dnn  delete (pass over) the next nn lines of the old list
// nn is a decimal number from 1 to 32767. The commands use up the old list from its first
// line (its header) to its last; the first line added is the new list's header.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace fido {

constexpr long kDiffCountMax = 32767;

// True for a line "A", "C" or "D" followed by decimal digits (blanks after them allowed).
bool is_diff_command(std::string_view line);

enum class DiffFault {
  none,
  not_for_this_list,  // line 1 is not the list's header line
  unknown_command,    // a line that is no command where a command belongs
  zero_count,         // A0, C0 or D0
  count_too_large,    // more than 32767
  past_end_of_list,   // C or D beyond the old list's last line
  past_end_of_diff,   // A beyond the diff's last line
  list_left_over,     // the commands ended before the old list did
};

struct DiffFailure {
  DiffFault fault = DiffFault::none;
  std::size_t diff_line = 0;  // the diff's line (from 1) of the failing command
  long count = 0;             // the command's count
  std::size_t lines_left = 0; // past_end_of_*: lines that were left; list_left_over: lines not used
};

// Applies the diff to the list, giving the new list's lines: views into the lines of both
// (so both must outlive them). False with the failure when the diff does not apply.
bool apply_nodediff(const std::vector<std::string_view>& list, const std::vector<std::string_view>& diff,
                    std::vector<std::string_view>* result, DiffFailure* failure);

}  // namespace fido
