// Nodediffs: commands applied, and every malformed diff refused at its line.
#include "fido/nodediff.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fido {

namespace {

using Lines = std::vector<std::string_view>;

// The header counts as a line, so a diff's C and D commands must account for all six lines.
const Lines kOld = {";A old : 1", "a", "b", "c", "d", "e"};

}  // namespace

// Trace: D2 drops the header and "a", A2 adds the new header and "z", C1 copies "b", D1 drops "c"
// and C2 copies "d" and "e". That uses 2+1+1+2 = 6 old lines.
TEST(Nodediff, AddCopyAndDeleteMakeTheNewList) {
  // The example of the standard: delete the header and a line, add two, copy the rest.
  const Lines diff = {";A old : 1", "D2", "A2", ";A new : 2", "z", "C1", "D1", "C2"};
  Lines result;
  DiffFailure failure;
  ASSERT_TRUE(apply_nodediff(kOld, diff, &result, &failure));
  EXPECT_EQ(result, (Lines{";A new : 2", "z", "b", "d", "e"}));
  // The header matches with blanks at its end; added lines may look like commands.
  ASSERT_TRUE(apply_nodediff(kOld, {";A old : 1  ", "D6", "A2", ";A new", "C1"}, &result, &failure));
  EXPECT_EQ(result, (Lines{";A new", "C1"}));
}

TEST(Nodediff, MalformedDiffsNameTheirLine) {
  struct Case {
    Lines diff;
    DiffFault fault;
    std::size_t line;
    std::size_t left;
  };
  // line is the failing command's diff line (from 1) and left is lines_left. For C5 then D2, one
  // old line remains when D2 asks for two.
  const Case cases[] = {
      {{";A other : 1", "C6"}, DiffFault::not_for_this_list, 1, 0},
      {{";A old : 1", "C2", "X3"}, DiffFault::unknown_command, 3, 0},
      {{";A old : 1", "C2", "c3"}, DiffFault::unknown_command, 3, 0},
      {{";A old : 1", "C2", ""}, DiffFault::unknown_command, 3, 0},
      {{";A old : 1", "C2", "C 3"}, DiffFault::unknown_command, 3, 0},
      {{";A old : 1", "C0"}, DiffFault::zero_count, 2, 0},
      {{";A old : 1", "D32768"}, DiffFault::count_too_large, 2, 0},
      {{";A old : 1", "C99999999999999999999"}, DiffFault::count_too_large, 2, 0},
      {{";A old : 1", "C5", "D2"}, DiffFault::past_end_of_list, 3, 1},
      {{";A old : 1", "C7"}, DiffFault::past_end_of_list, 2, 6},
      {{";A old : 1", "D6", "A3", "x", "y"}, DiffFault::past_end_of_diff, 3, 2},
      {{";A old : 1", "C5"}, DiffFault::list_left_over, 2, 1},
      {{";A old : 1"}, DiffFault::list_left_over, 1, 6},
  };
  for (const Case& c : cases) {
    Lines result;
    DiffFailure failure;
    EXPECT_FALSE(apply_nodediff(kOld, c.diff, &result, &failure)) << c.diff.back();
    EXPECT_EQ(failure.fault, c.fault) << c.diff.back();
    EXPECT_EQ(failure.diff_line, c.line) << c.diff.back();
    EXPECT_EQ(failure.lines_left, c.left) << c.diff.back();
  }
}

TEST(Nodediff, CommandLines) {
  // A trailing blank or tab is accepted. A leading blank, a lower-case letter, missing digits or
  // trailing text are refused.
  for (const char* yes : {"A1", "C32767", "D10 ", "C3\t"}) EXPECT_TRUE(is_diff_command(yes)) << yes;
  for (const char* no : {"A", "B1", "a1", " C1", "C1x", "", ";A"}) EXPECT_FALSE(is_diff_command(no)) << no;
}

}  // namespace fido
