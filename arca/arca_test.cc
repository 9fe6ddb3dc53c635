// ARCA's argument reading and the names arc can store.
#include "arca/arca.h"

#include <gtest/gtest.h>

namespace arca {

// Blanks and tabs before, between and after the names all separate, and the empty words between
// them are dropped, so two names come out. "/d" passes because the option is compared without
// regard to letter case. With two arguments, remove is set back to false even though r kept true
// from the call before.
TEST(ArcaArgs, ReadsArchiveNamesAndRemoveOption) {
  ArcaRequest r;
  std::string reason;
  ASSERT_TRUE(parse_arca_args({"hold/00000004.MO1", " 0A0B0C0D.PKT\t 0A0B0C0E.PKT ", "/D"}, &r, &reason));
  EXPECT_EQ(r.archive, "hold/00000004.MO1");
  EXPECT_EQ(r.names, (std::vector<std::string>{"0A0B0C0D.PKT", "0A0B0C0E.PKT"}));
  EXPECT_TRUE(r.remove);
  ASSERT_TRUE(parse_arca_args({"A.MO1", "X.PKT", "/d"}, &r, &reason));
  EXPECT_TRUE(r.remove);
  ASSERT_TRUE(parse_arca_args({"A.MO1", "X.PKT"}, &r, &reason));
  EXPECT_FALSE(r.remove);
}

TEST(ArcaArgs, RefusesBadArguments) {
  // Each list breaks one rule: too few or too many arguments, an option other than /D, a name list
  // of blanks only, or an archive whose last component has no dot, ends in a dot, or is empty
  // after a trailing slash.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"A.MO1"},
      {"A.MO1", "X.PKT", "/D", "more"},
      {"A.MO1", "X.PKT", "/X"},
      {"A.MO1", "   ", "/D"},
      {"hold/ARCHIVE", "X.PKT", "/D"},  // arc would add ".arc"
      {"hold.d/ARCHIVE.", "X.PKT", "/D"},
      {"hold/", "X.PKT", "/D"},
  };
  for (const auto& args : bad) {
    ArcaRequest r;
    std::string reason;
    EXPECT_FALSE(parse_arca_args(args, &r, &reason)) << args.size();
    EXPECT_FALSE(reason.empty());
  }
}

// "abcdefghi.pk" is exactly 12 characters, the limit, and passes; "abcdefghij.pk" is 13 and is
// refused. Only * and ? count as wildcards.
TEST(ArcaNames, TwelveCharactersAtMostAndNoWildcards) {
  EXPECT_EQ(archive_name_problem("0A0B0C0D.PKT"), "");
  EXPECT_EQ(archive_name_problem("abcdefghi.pk"), "");
  EXPECT_NE(archive_name_problem("abcdefghij.pk"), "");
  EXPECT_NE(archive_name_problem("A*.PKT"), "");
  EXPECT_NE(archive_name_problem("A?.PKT"), "");
  EXPECT_NE(archive_name_problem(""), "");
}

}  // namespace arca
