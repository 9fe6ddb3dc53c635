// The one log writer: the line's form, and whole lines from runs that share a log.
#include "common/log_file.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

// TZ is forced to UTC, with tzset so that localtime_r sees it, which makes the stamps fixed; the
// old value, or its absence, is put back at the end.
TEST(LogFile, LineCarriesTimeProgramAndProcess) {
  const char* old_tz = ::getenv("TZ");
  const std::string saved = old_tz != nullptr ? old_tz : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(runlog::format_line(1765609800, "Zarv", 4711, "Packing 3 messages"),
            "2025-12-13 07:10:00 Zarv[4711]: Packing 3 messages\n");
  // A line end inside the text ends the line.
  EXPECT_EQ(runlog::format_line(0, "ARCA", 1, "first\r\nsecond"), "1970-01-01 00:00:00 ARCA[1]: first\n");
  if (old_tz != nullptr) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST(LogFile, RunsSharingALogWriteWholeLines) {
  scratch::Dir d;
  const std::string log = d / "node.log";
  constexpr int kRuns = 4;
  constexpr int kLines = 200;
  for (int r = 0; r < kRuns; ++r) {
    // Each child opens the shared log itself and leaves with _exit, so it never runs the rest of
    // the test; a failed open exits with status 1.
    if (::fork() == 0) {
      const char* argv[] = {"NIMBnode", "-f", "NODELIST.BBS"};
      if (!runlog::open(log, "NIMBnode", 3, argv)) ::_exit(1);
      for (int i = 0; i < kLines; ++i) runlog::write(std::string(100, static_cast<char>('a' + r)));
      runlog::close(2);
      ::_exit(0);
    }
  }
  for (int r = 0; r < kRuns; ++r) {
    int status = 0;
    ::wait(&status);
    // wait's raw status is 0 only for a child that exited normally with 0.
    EXPECT_EQ(status, 0);
  }
  const std::string text = scratch::read_file(log);
  int started = 0, ended = 0, lines = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    ++lines;
    const std::size_t colon = line.find("]: ");
    ASSERT_NE(colon, std::string::npos) << line;
    // Offset 20 is just past the stamp (19 characters of date and time, then a space), which is
    // where the program name must begin.
    ASSERT_EQ(line.compare(20, 9, "NIMBnode["), 0) << line;
    const std::string said = line.substr(colon + 3);
    if (said == "started: NIMBnode -f NODELIST.BBS") ++started;
    else if (said == "ended with status 2") ++ended;
    else EXPECT_TRUE(said == std::string(100, said[0]) && said[0] >= 'a' && said[0] < 'a' + kRuns) << line;
  }
  EXPECT_EQ(started, kRuns);
  EXPECT_EQ(ended, kRuns);
  // Each run adds its started line, 200 text lines and its ended line: 4 × 202 = 808 whole lines.
  EXPECT_EQ(lines, kRuns * (kLines + 2));
}
