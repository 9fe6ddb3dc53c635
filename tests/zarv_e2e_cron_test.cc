// Zarv from cron and the shell: a closed output (Zarv ... | head) stops neither the run nor
// its log, and a relative holding area is warned about on standard error alone.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"
#include "tests/zarv_e2e.h"

namespace {

// Runs Zarv in the directory with its standard output a pipe that nobody reads any more;
// its exit status, or 128 plus the signal that ended it.
int run_into_closed_pipe(const std::string& dir, const std::vector<std::string>& args) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  close(ends[0]);
  const std::string zarv = e2e::program("Zarv");
  std::vector<std::string> all = {zarv};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    if (dup2(ends[1], 1) < 0 || dup2(quiet, 2) < 0 || chdir(dir.c_str()) != 0) _exit(126);
    execv(zarv.c_str(), argv.data());
    _exit(127);
  }
  close(ends[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ZarvCron, AClosedOutputStopsNeitherTheRunNorItsLog) {
  zarv_e2e::Node n({{100, 5}});
  for (int k = 1; k <= 3; ++k) {
    encode::Message m;
    m.orig = {100, 5};
    m.dest = {100, 10 + k};
    m.attributes = encode::kLocal;
    n.message(k, m);
  }
  const int status = run_into_closed_pipe(n.dir.path, {"-inode.prm", "-mnet", "-h" + n.dir / "out", "-lzarv.log"});
  EXPECT_EQ(status, 0);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NE(encode::stored_attributes(n.msg(k)) & encode::kSent, 0) << k;
  }
  EXPECT_EQ(scratch::list_dir(n.dir / "out"), (std::vector<std::string>{"0064000b.OUT", "0064000c.OUT", "0064000d.OUT"}));
  const std::string log = scratch::read_file(n.dir / "zarv.log");
  EXPECT_NE(log.find("]: Packed "), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.size() - 20), "ended with status 0\n") << log;
}

// The warning goes to standard error; standard output is what it is with an absolute path.
TEST(ZarvCron, ARelativeHoldingAreaIsWarnedAbout) {
  zarv_e2e::Node n;
  e2e::RunResult relative = n.run();
  EXPECT_EQ(relative.status, 0);
  EXPECT_EQ(relative.out, n.head() + "No messages (Net/)");
  EXPECT_EQ(relative.err,
            "Zarv: the holding area Out/ is a relative path: the mailer reads the paths in attach lists from its own "
            "directory and will not find them; give -h an absolute path\n");
  e2e::RunResult absolute = e2e::run_in(n.dir.path, "Zarv", {"-inode.prm", "-mnet", "-h" + n.dir / "out"});
  EXPECT_EQ(absolute.status, 0);
  EXPECT_EQ(absolute.err, "");
}

}  // namespace
