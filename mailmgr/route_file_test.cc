// Route files: node-list entries, line pieces, sections and command words.
#include "mailmgr/route_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zarv {

using namespace fido;

namespace {

// The own address 100/5 that the parse and interpreter tests start from; the expected entries
// below use its net and node where an entry leaves a part unset.
constexpr std::int16_t kOwnNet = 100;
constexpr std::int16_t kOwnNode = 5;

// Parses a whole node list the way a command's action walks one: the same entry is passed to every
// call, so each result starts from the one before it, and each entry is recorded even when it is
// NONE/NONE, as for a word that is not understood.
std::vector<NodeSpec> parse_all(std::string_view text) {
  std::vector<NodeSpec> out;
  // Starting from the own address is what gives "7" net 100 and "200/" node 5.
  NodeSpec entry{kOwnNet, kOwnNode};
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = parse_node_entry(text, pos, entry, kOwnNet);
    // A call that does not advance would loop forever; the expectation reports it and the break
    // ends the loop.
    EXPECT_GT(next, pos) << "no progress in '" << text << "' at " << pos;
    if (next <= pos) break;
    pos = next;
    out.push_back(entry);
  }
  return out;
}

TEST(ParseNodeEntry, EveryForm) {
  struct Case {
    const char* text;
    std::vector<NodeSpec> want;
  };
  // Worked cases: in "300/9 200/x" the second entry keeps node 9 from the first; "65535/65536"
  // gives -1/0 and "32768/70000" gives -32768/4464 (70000 - 65536), so numbers are kept to 16
  // bits.
  const Case cases[] = {
      {"7", {{kOwnNet, 7}}},
      {" 200/1", {{200, 1}}},
      {"200/1 2", {{200, 1}, {kOwnNet, 2}}},
      {"200/all", {{200, ALL}}},
      {"200/world", {{200, ALL}}},
      {"200/others", {{200, OTHERS}}},
      {"200/", {{200, kOwnNode}}},
      {"300/9 200/x", {{300, 9}, {200, 9}, {NONE, NONE}}},
      {"all", {{ALL, ALL}}},
      {"world", {{ALL, ALL}}},
      {"others", {{OTHERS, kOwnNode}}},
      {"300/9 others", {{300, 9}, {OTHERS, 9}}},
      {"ournet", {{OURNET, kOwnNode}}},
      {"allx", {{ALL, ALL}, {NONE, NONE}}},
      {"fred 200/1", {{NONE, NONE}, {200, 1}}},
      {"fred200/1", {{NONE, NONE}, {200, 1}}},
      {"-/ 3", {{NONE, NONE}, {kOwnNet, 3}}},
      {"200/1   ", {{200, 1}, {NONE, NONE}}},
      {"65535/65536", {{-1, 0}}},
      {"32768/70000", {{-32768, 4464}}},
      // A zone part is a zone, never node Z of the own net.
      {"1:261/20", {{261, 20, 1}}},
      {"2:5020/all 3", {{5020, ALL, 2}, {kOwnNet, 3}}},
      {"2:5020/others", {{5020, OTHERS, 2}}},
      {"1:", {{kOwnNet, 1}, {NONE, NONE}}},
      {"2:all", {{ALL, ALL, 2}}},
      {"3:world 2:5020/1", {{ALL, ALL, 3}, {5020, 1, 2}}},
      // The words name nets of the own zone.
      {"2:5020/1 all", {{5020, 1, 2}, {ALL, ALL}}},
      {"2:5020/1 others", {{5020, 1, 2}, {OTHERS, 1}}},
      {"2:x", {{kOwnNet, 2}, {NONE, NONE}, {NONE, NONE}}},
  };
  for (const Case& c : cases) {
    std::vector<NodeSpec> got = parse_all(c.text);
    // ASSERT ends the whole test on a count mismatch, so the loop below never indexes past either
    // vector.
    ASSERT_EQ(got.size(), c.want.size()) << c.text;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].net, c.want[i].net) << c.text << " entry " << i;
      EXPECT_EQ(got[i].node, c.want[i].node) << c.text << " entry " << i;
      EXPECT_EQ(got[i].zone, c.want[i].zone) << c.text << " entry " << i;
    }
  }
}

// Shows that a tab is skipped only among the leading blanks and cuts the line anywhere after,
// while a byte above 127 such as 0xe9 stays.
TEST(RouteLineText, LowerCasesSkipsBlanksAndCuts) {
  struct Case {
    const char* piece;
    const char* want;
  };
  const Case cases[] = {
      {"SEND 100/1\r\n", "send 100/1"},
      {"  \t leave all ; comment\n", "leave all "},
      {"send\t100/1\n", "send"},
      {"; only a comment\n", ""},
      {"     \n", ""},
      {"Hold 1\x01 2", "hold 1"},
      {"poll \xe9 3", "poll \xe9 3"},
  };
  for (const Case& c : cases) {
    // route_line_text takes a mutable string and returns a view of it, so each case is copied into
    // a string that outlives the comparison.
    std::string piece = c.piece;
    EXPECT_EQ(route_line_text(piece), c.want) << c.piece;
  }
}

// A 150-character line comes out as 99 characters with no line feed, then the other 51 with it; a
// last line without a line feed is still returned.
TEST(ReadRoutePiece, SplitsLongLinesAt99) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::string line(150, 'x');
  std::fputs((line + "\nshort\nlast").c_str(), f);
  std::rewind(f);
  std::string piece;
  std::vector<std::string> pieces;
  while (read_route_piece(f, piece)) pieces.push_back(piece);
  std::fclose(f);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0], std::string(99, 'x'));
  EXPECT_EQ(pieces[1], std::string(51, 'x') + "\n");
  EXPECT_EQ(pieces[2], "short\n");
  EXPECT_EQ(pieces[3], "last");
}

// One call of carry_out as seen from outside; target_set is read before record changes the target.
struct Seen {
  std::string word;
  std::string list;
  int number;
  bool continuation;
  bool target_set;
};

// Stands in for an archive action: the first "hold" line sets the target, so the test can see the
// interpreter keep it on continuations and clear it at the next command word.
void record(std::vector<Seen>* seen, RouteLine& line, ArchiveTarget& target) {
  seen->push_back({command_word(line.command), std::string(line.list), line.number, line.continuation, target.set});
  // An archive command sets its target from the first entry; the interpreter keeps it.
  if (line.command == RouteCommand::kHold && !target.set) {
    target.set = true;
    target.address = NodeAddress{1, 1};
  }
}

std::vector<Seen> interpret(const std::string& text, char tag, std::string* out = nullptr) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  std::vector<Seen> seen;
  std::string printed;
  RouteActions actions;
  actions.carry_out = [&seen](RouteLine& line, ArchiveTarget& target) { record(&seen, line, target); };
  actions.not_understood = [&printed](int number) { printed += "not understood #" + std::to_string(number) + "\n"; };
  interpret_route_file(f, tag, NodeAddress{kOwnNet, kOwnNode}, actions);
  if (out) *out = printed;
  std::fclose(f);
  return seen;
}

TEST(InterpretRouteFile, CommandsContinuationsAndLineNumbers) {
  std::string out;
  std::vector<Seen> seen = interpret(
      "100/1\n"
      "; comment\n"
      "\n"
      "SEND 100/1\n"
      "  100/2 100/3\n"
      "sendall\n"
      "docrash 100/1\n"
      "hold 1/1\n"
      "2/2\n"
      "crash 3/3\n",
      0, &out);
  EXPECT_EQ(out, "not understood #1\n");
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[0].word, "send");
  EXPECT_EQ(seen[0].list, " 100/1");
  EXPECT_EQ(seen[0].number, 4);
  EXPECT_FALSE(seen[0].continuation);
  EXPECT_EQ(seen[1].word, "send");
  EXPECT_EQ(seen[1].list, "100/2 100/3");
  EXPECT_EQ(seen[1].number, 5);
  EXPECT_TRUE(seen[1].continuation);
  EXPECT_EQ(seen[2].list, "all");
  EXPECT_EQ(seen[3].word, "docrash");
  EXPECT_EQ(seen[4].word, "hold");
  EXPECT_FALSE(seen[4].target_set);
  EXPECT_TRUE(seen[5].target_set);  // kept on the continuation line
  EXPECT_EQ(seen[6].word, "crash");
  EXPECT_FALSE(seen[6].target_set);  // a command word clears it
}

TEST(InterpretRouteFile, Sections) {
  const std::string text =
      "leave 1/1\n"
      "sched a\n"
      "send 2/2\n"
      "3/3\n"
      "schedule B\n"
      "direct 4/4\n"
      "sched\n"
      "5/5\n";
  auto words = [](const std::vector<Seen>& seen) {
    std::string all;
    for (const Seen& s : seen) all += s.word + ":" + s.list + "@" + std::to_string(s.number) + " ";
    return all;
  };
  EXPECT_EQ(words(interpret(text, 'A')), "leave: 1/1@1 send: 2/2@3 send:3/3@4 send:5/5@8 ");
  EXPECT_EQ(words(interpret(text, 'B')), "leave: 1/1@1 direct: 4/4@6 direct:5/5@8 ");
  EXPECT_EQ(words(interpret(text, 0)), "leave: 1/1@1 leave:5/5@8 ");
}

TEST(InterpretRouteFile, LongLineContinuesItsCommand) {
  std::string first = "leave" + std::string(94, ' ');
  std::string seen_text = first + std::string(40, ' ') + "100/7\n";
  std::vector<Seen> seen = interpret(seen_text, 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].number, 2);
  EXPECT_TRUE(seen[1].continuation);
  EXPECT_EQ(seen[1].list, "100/7");
}

}  // namespace

}  // namespace zarv
