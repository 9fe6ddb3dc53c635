// The translation matrix: each raw keyword under each policy of the control file.
#include "nodexlat/translate.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/output.h"

namespace nodexlat {
namespace {

// NODELIST.BBS of a list of zone 1, net 100 and the line, with the policies.
std::string translated(const std::string& line, Policy hold, Policy down, Policy ip_only, Counts* counts) {
  Control control;
  control.own = {100, 1, 1, 0};
  control.unpublished_cost = 200;
  control.hold = hold;
  control.down = down;
  control.ip_only = ip_only;
  const std::vector<std::string> texts = {";A Test nodelist for Friday, January 1, 2027 -- Day number 001 : 00000",
                                          "Zone,1,Zone_One,Place,Sysop,1-555-1000,300,CM",
                                          "Host,100,Net_100,Place,Sysop,1-555-1001,300,CM", line};
  const std::vector<std::string_view> lines(texts.begin(), texts.end());
  std::string bbs, fon;
  output::capture([&] { translate_list(control, lines, &bbs, &fon, counts); });
  return bbs;
}

}  // namespace

// The node line NODELIST.BBS gets for each kind of raw line under each policy ("" where
// the line is dropped), and which count tells it.
TEST(Translate, EachKeywordUnderEachPolicy) {
  const std::string kept = "5 0 300 Node_Five 1-555-1005 Place\r\n";
  const std::string unpublished = "5 200 300 Node_Five -Unpublished- Place\r\n";
  const std::string hold = "Hold,5,Node_Five,Place,Sysop,1-555-1005,300,CM";
  const std::string down = "Down,5,Node_Five,Place,Sysop,1-555-1005,300,CM";
  const std::string ip_only = ",5,Node_Five,Place,Sysop,000-0-0-0-0,300,CM,IBN";
  const std::string pvt = "Pvt,5,Node_Five,Place,Sysop,-Unpublished-,300,CM";
  const std::string plain = ",5,Node_Five,Place,Sysop,1-555-1005,300,CM";
  constexpr Policy U = Policy::unpublished, K = Policy::keep, D = Policy::drop;
  struct Case {
    const std::string* line;
    Policy hold, down, ip_only;
    std::string node;  // the node's line, or "" when dropped
    std::size_t Counts::*counted;
  };
  const Case cases[] = {
      {&hold, U, D, U, unpublished, &Counts::hold},
      {&hold, K, D, U, kept, &Counts::nodes},
      {&hold, D, K, K, "", &Counts::hold_dropped},
      {&down, U, U, D, unpublished, &Counts::unpublished},
      {&down, D, K, D, kept, &Counts::nodes},
      {&down, U, D, U, "", &Counts::down_dropped},
      {&ip_only, D, D, U, unpublished, &Counts::ip_only},
      // Kept, its phone is at the unpublished cost: no dial rule prices it.
      {&ip_only, U, U, K, "5 200 300 Node_Five 000-0-0-0-0 Place\r\n", &Counts::ip_only},
      {&ip_only, U, U, D, "", &Counts::ip_only_dropped},
      {&pvt, D, D, D, unpublished, &Counts::pvt},
      {&plain, D, D, D, kept, &Counts::nodes},
  };
  const std::string above = "COUNTRY 1 0 300 Zone_One 1-555-1000 Place\r\nHOST 100 0 300 Net_100 1-555-1001 Place\r\n";
  for (const Case& c : cases) {
    Counts counts;
    const std::string bbs = translated(*c.line, c.hold, c.down, c.ip_only, &counts);
    const std::string policies = *c.line + " hold " + std::to_string(static_cast<int>(c.hold)) + " down " +
                                 std::to_string(static_cast<int>(c.down)) + " ip " +
                                 std::to_string(static_cast<int>(c.ip_only));
    EXPECT_EQ(bbs, above + c.node) << policies;
    EXPECT_EQ(counts.*c.counted, 1u) << policies;
  }
}

}  // namespace nodexlat
