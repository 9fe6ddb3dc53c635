// The console's lines as the log gets them.
#include "common/console_log.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> g_lines;

void collect(std::string_view text) { g_lines.emplace_back(text); }

}  // namespace

// Each case feeds its pieces to one splitter, so a line cut across pieces comes out whole.
TEST(ConsoleLog, LinesInPiecesAndProgressLeftOut) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
  };
  // A text ended by a lone CR is dropped when the next byte is not LF; "\r\n\n" gives two empty
  // lines.
  const Case cases[] = {
      {{"Compiling\r", "\n", "Entries 5\r\n"}, {"Compiling", "Entries 5"}},
      {{"Network 100\rNetwork 200\r", "Entries 7\n"}, {"Entries 7"}},
      {{"NIMBxlat: a warn", "ing\n", "List: x\n"}, {"NIMBxlat: a warning", "List: x"}},
      {{"\r\n\n"}, {"", ""}},
  };
  for (const Case& c : cases) {
    g_lines.clear();
    runlog::LineSplitter splitter;
    for (const std::string& piece : c.pieces) runlog::split_lines(&splitter, piece, collect);
    EXPECT_EQ(g_lines, c.lines) << c.pieces[0];
  }
}
