// Every program answers --version with its own version and the package's on one line, and
// --help with its usage on standard output and status 0, changing nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/version.h"
#include "tests/support/e2e.h"
#include "tests/support/scratch.h"

namespace {

TEST(NimbPrograms, VersionAndHelpOfEveryProgram) {
  struct Case {
    const char* program;
    const char* own;
    const char* usage;  // a text the usage holds
  };
  const Case cases[] = {
      {"Zarv", "1.04", "USAGE:Zarv -iINFOPATH"},
      {"NIMBnode", "1.4.4", "Options:    -f ... fix the SYS/IDX files."},
      {"NIMBxlat", "1.0", "Usage: NIMBxlat [-cCONTROL] [-oDIR]"},
      {"Vorl", "1.0", "Usage: Vorl firstname lastname password"},
      {"ARCA", "1.0", "usage: ARCA ARCHIVE \" NAME NAME ...\" [/D]"},
      {"NIMBdump", "1.0", "usage: NIMBdump [--json]"},
      {"NIMBpost", "1.0", "Usage: NIMBpost -iINFOFILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    scratch::Dir dir;
    e2e::RunResult r = e2e::run_in(dir.path, c.program, {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(c.program) + " " + c.own + " (Nimb node tools " + nimb::kPackageVersion + ")\n");
    EXPECT_EQ(r.err, "");
    r = e2e::run_in(dir.path, c.program, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(c.usage), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(scratch::list_dir(dir.path), std::vector<std::string>{});
  }
  // NIMBnode keeps its rule: any other letter after '-' shows the usage and ends with 1.
  scratch::Dir dir;
  e2e::RunResult r = e2e::run_in(dir.path, "NIMBnode", {"-x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Options:"), std::string::npos);
}

}  // namespace
