// NIMBxlat in the weekly job, unattended: a week without a new diff ends with status 7 and
// leaves the outputs alone, its own outputs and control file among the inputs are passed over
// without a line, the outputs change together also when a run is killed at any file-changing
// call, what a stopped run left is cleared by the next, one run at a time (status 6), and the
// log of -l; and the set-up guide's weekly job, which names the step that failed and takes
// status 7 for a week without a new list.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/kill_points.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"

using Files = std::map<std::string, std::string>;

namespace {

const std::vector<std::string> kWeek9 = {
    ";S week 9",
    "Zone,2,Zone_2,Europe,Z,49-30-1,9600,CM",
    "Host,240,Net_240,Berlin,H,49-30-2,9600,CM",
    ",1,One,Berlin,S,49-30-3,9600,CM",
    ",2,Two,Berlin,S,49-30-4,9600,CM",
};
const std::vector<std::string> kWeek10 = {
    ";S week 10",
    "Zone,2,Zone_2,Europe,Z,49-30-1,9600,CM",
    "Host,240,Net_240,Berlin,H,49-30-2,9600,CM",
    ",1,One,Berlin,S,49-30-3,9600,CM",
    ",3,Three,Berlin,S,49-30-5,9600,CM",
};

std::string list(int day, const std::vector<std::string>& lines) {
  return encode::raw_nodelist(";A Little Nodelist -- Day number " + std::to_string(day), lines);
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\r')); }

// A diff that replaces every line of the old list by the new one's.
std::string diff(const std::string& old_list, std::size_t old_lines, const std::string& new_list,
                 std::size_t new_lines) {
  std::string text = first_line(old_list) + "\r\nD" + std::to_string(old_lines) + "\r\nA" +
                     std::to_string(new_lines) + "\r\n";
  return text + new_list.substr(0, new_list.size() - 1);  // its lines, without the Ctrl-Z
}

const std::string kList061 = list(61, kWeek9);
const std::string kList068 = list(68, kWeek10);
const std::string kDiff068 = diff(kList061, kWeek9.size() + 1, kList068, kWeek10.size() + 1);

// The node's nodelist directory "nl" with its control file, and the directory "in" where
// lists and diffs arrive.
struct Node {
  scratch::Dir dir;
  Node() {
    scratch::make_dir(dir / "nl");
    scratch::make_dir(dir / "in");
    scratch::write_file(dir / "nl/NIMBXLAT.CTL", "address 2:240/1\n");
  }
  // The weekly job's run: the arrivals and the nodelist directory are read, the outputs go
  // into the nodelist directory.
  e2e::RunResult week(std::vector<std::string> more = {}, std::vector<std::string> env = {}) const {
    std::vector<std::string> args = {"-onl", "-cnl/NIMBXLAT.CTL"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("in");
    args.push_back("nl");
    e2e::RunOptions options;
    options.cwd = dir.path;
    options.env = std::move(env);
    return e2e::run("NIMBxlat", args, options);
  }
  Files outputs() const { return scratch::contents(dir / "nl"); }
};

long ended_pid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return static_cast<long>(child);
}

struct timespec modified(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

TEST(NimbxlatWeekly, AWeekWithoutANewDiffEnds7AndLeavesTheOutputs) {
  Node n;
  scratch::write_file(n.dir / "in/NODELIST.061", kList061);
  e2e::RunResult r = n.week({"-lnodelist.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Written: NODELIST.BBS, nodelist.fon, NODELIST.061\n"), std::string::npos) << r.out;

  // The diff arrives: last week's list in the nodelist directory is its base. The outputs
  // and the control file there are passed over without a line.
  scratch::write_file(n.dir / "in/NODEDIFF.068", kDiff068);
  r = n.week({"-lnodelist.log"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "NIMBxlat: passed over: nl/NODELIST.061: the same list as in/NODELIST.061\n");
  EXPECT_EQ(scratch::read_file(n.dir / "nl/NODELIST.068"), kList068);
  const Files translated = n.outputs();
  const struct timespec bbs_time = modified(n.dir / "nl/NODELIST.BBS");

  // No new diff: status 7, and not a byte or a time of the outputs changes.
  r = n.week({"-lnodelist.log"});
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(r.out,
            "Nothing new: the list reached, '" + first_line(kList068) +
                "', is not newer than NODELIST.068, translated last time; the outputs are left as they are (-a "
                "translates it again).\n");
  EXPECT_EQ(n.outputs(), translated);
  EXPECT_TRUE(same_time(modified(n.dir / "nl/NODELIST.BBS"), bbs_time));
  const std::string log = scratch::read_file(n.dir / "nodelist.log");
  EXPECT_TRUE(log.ends_with("]: ended with status 7\n")) << log;
  EXPECT_NE(log.find("]: started: NIMBxlat -onl -cnl/NIMBXLAT.CTL -lnodelist.log in nl\n"), std::string::npos);

  // -a translates it again; so does a changed NODELIST.BBS, and a new list put there by hand.
  EXPECT_EQ(n.week({"-a"}).status, 0);
  EXPECT_EQ(n.outputs(), translated);
  scratch::write_file(n.dir / "nl/NODELIST.BBS", "edited\r\n");
  EXPECT_EQ(n.week().status, 0);
  EXPECT_EQ(n.outputs(), translated);
  scratch::write_file(n.dir / "nl/NODELIST.075", list(75, kWeek9));
  r = n.week();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Base: nl/NODELIST.075\n"), std::string::npos) << r.out;
}

TEST(NimbxlatWeekly, KilledAtAnyFileChangingCallTheOutputsAreOldOrNew) {
  if (kill_points::strace().empty()) GTEST_SKIP() << "strace is needed to stop the runs";
  Node n;
  scratch::write_file(n.dir / "in/NODELIST.061", kList061);
  ASSERT_EQ(n.week().status, 0);
  const Files old_outputs = n.outputs();
  scratch::write_file(n.dir / "in/NODEDIFF.068", kDiff068);
  ASSERT_EQ(n.week().status, 0);
  const Files new_outputs = n.outputs();
  auto reset = [&] {
    for (const std::string& name : scratch::list_dir(n.dir / "nl")) ::unlink((n.dir / "nl/" + name).c_str());
    for (const auto& [name, bytes] : old_outputs) scratch::write_file(n.dir / "nl/" + name, bytes);
  };
  e2e::RunOptions options;
  options.cwd = n.dir.path;
  const std::vector<std::string> args = {"-onl", "-cnl/NIMBXLAT.CTL", "in", "nl"};
  reset();
  const std::map<std::string, int> counts = kill_points::count_calls("NIMBxlat", args, options);
  ASSERT_GE(counts.at("rename"), 3);
  int old_seen = 0, new_seen = 0, stopped = 0;
  for (const auto& [call, count] : counts) {
    for (int k = 1; k <= count; ++k) {
      reset();
      if (kill_points::run_killed("NIMBxlat", args, options, call, k).status != 128 + SIGKILL) continue;
      ++stopped;
      // The next start, which stops at an input that is not there, finishes or undoes it.
      e2e::RunResult next = e2e::run("NIMBxlat", {"-onl", "-cnl/NIMBXLAT.CTL", "in/NOTHERE"}, options);
      EXPECT_EQ(next.status, 2) << call << " " << k << ": " << next.err;
      const Files after = n.outputs();
      EXPECT_TRUE(after == old_outputs || after == new_outputs)
          << "killed at " << call << " " << k << ": " << scratch::list_dir(n.dir / "nl").size() << " files";
      old_seen += after == old_outputs;
      new_seen += after == new_outputs;
    }
  }
  EXPECT_GT(stopped, 10);
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

TEST(NimbxlatWeekly, AStartClearsWhatStoppedRunsLeft) {
  Node n;
  scratch::write_file(n.dir / "in/NODELIST.061", kList061);
  const std::string dead = std::to_string(ended_pid());
  const std::string running = std::to_string(getpid());
  for (const std::string& name : {"NODELIST.BBS." + dead + ".tmp", "NODELIST.068." + dead + ".old",
                                  "nodelist.fon." + running + ".tmp", "NODELIST.SYS." + dead + ".tmp"}) {
    scratch::write_file(n.dir / "nl/" + name, "left");
  }
  e2e::RunResult r = n.week();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "NIMBxlat: removed NODELIST.068." + dead + ".old, left by a stopped run\n" +
                       "NIMBxlat: removed NODELIST.BBS." + dead + ".tmp, left by a stopped run\n");
  // The compiler's leftovers are the compiler's to clear, a running process's are its own.
  EXPECT_EQ(scratch::list_dir(n.dir / "nl"),
            (std::vector<std::string>{"NIMBXLAT.CTL", "NODELIST.061", "NODELIST.BBS", "NODELIST.SYS." + dead + ".tmp",
                                      "nodelist.fon", "nodelist.fon." + running + ".tmp"}));
}

TEST(NimbxlatWeekly, OneRunAtATime) {
  Node n;
  scratch::write_file(n.dir / "in/NODELIST.061", kList061);
  const int held = ::open((n.dir / "nl").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const Files before = n.outputs();
  e2e::RunResult r = n.week({}, {"NIMB_NODELIST_LOCK_WAIT=0"});
  EXPECT_EQ(r.status, 6);
  EXPECT_EQ(r.err, "NIMBxlat: another run is using the output directory nl - exiting; nothing was touched\n");
  EXPECT_EQ(n.outputs(), before);
  e2e::RunResult waited;
  std::thread waiting([&] { waited = n.week({}, {"NIMB_NODELIST_LOCK_WAIT=30"}); });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // long enough for it to start waiting
  ::close(held);
  waiting.join();
  EXPECT_EQ(waited.status, 0);
  EXPECT_EQ(waited.err, "NIMBxlat: another run is using the output directory; waiting up to 30 seconds\n");
  EXPECT_EQ(scratch::list_dir(n.dir / "nl"),
            (std::vector<std::string>{"NIMBXLAT.CTL", "NODELIST.061", "NODELIST.BBS", "nodelist.fon"}));
}

TEST(NimbxlatWeekly, TheGuidesWeeklyJobNamesTheStepThatFailed) {
  // The guide's script with its directories in a scratch tree.
  scratch::Dir root;
  std::string script = scratch::read_file(std::string(NIMB_SOURCE_DIR) + "/docs/node/nodelist-week.sh");
  ASSERT_FALSE(script.empty());
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"/srv/bbs", root / "bbs"}, {"/var/spool/ftn", root / "ftn"}, {"/var/log/nimb", root / "log"}}) {
    for (std::size_t at = 0; (at = script.find(from, at)) != std::string::npos; at += to.size()) {
      script.replace(at, from.size(), to);
    }
  }
  scratch::write_file(root / "nodelist-week.sh", script);
  for (const char* dir : {"bbs", "bbs/nodelist", "ftn", "ftn/nodelist", "log"}) scratch::make_dir(root / dir);
  scratch::write_file(root / "bbs/NIMBXLAT.CTL", "address 2:240/1\n");
  e2e::RunOptions options;
  options.env = {"PATH=" + e2e::program("") + ":/usr/bin:/bin"};
  auto week = [&] { return e2e::run("/bin/sh", {root / "nodelist-week.sh"}, options); };
  const std::string nl = root / "bbs/nodelist";
  const std::string log = root / "log/nodelist.log";

  scratch::write_file(root / "ftn/nodelist/NODELIST.061", kList061);
  e2e::RunResult r = week();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  scratch::write_file(root / "ftn/nodelist/NODEDIFF.068", kDiff068);
  r = week();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  const std::string compiled = scratch::read_file(nl + "/NODELIST.SYS");
  EXPECT_NE(scratch::read_file(log).find("NIMBnode["), std::string::npos);

  // No new diff: nothing said, status 0, the log has NIMBxlat's 7 and no NIMBnode run.
  const std::size_t before = scratch::read_file(log).size();
  r = week();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  const std::string this_week = scratch::read_file(log).substr(before);
  EXPECT_TRUE(this_week.ends_with("]: ended with status 7\n")) << this_week;
  EXPECT_EQ(this_week.find("NIMBnode["), std::string::npos) << this_week;

  // A compile that fails: the job names it. The week after, nothing new arrives, and the
  // job compiles what was translated (its compiled pair older than NODELIST.BBS).
  scratch::write_file(root / "ftn/nodelist/NODEDIFF.075", diff(kList068, kWeek10.size() + 1, list(75, kWeek9),
                                                               kWeek9.size() + 1));
  ASSERT_EQ(::unlink((nl + "/NODELIST.IDX").c_str()), 0);
  scratch::make_dir(nl + "/NODELIST.IDX");
  r = week();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "NIMBnode -f ended with status 1, see " + log + "\n");
  ASSERT_EQ(::rmdir((nl + "/NODELIST.IDX").c_str()), 0);
  // The files of the weeks before get times as far back as their weeks are.
  auto weeks_back = [&](const std::string& name, int weeks) {
    const struct timespec then[2] = {{time(nullptr) - weeks * 7 * 86400, 0}, {time(nullptr) - weeks * 7 * 86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (nl + "/" + name).c_str(), then, 0), 0);
  };
  weeks_back("NODELIST.SYS", 1);
  weeks_back("NODELIST.061", 3);
  weeks_back("NODELIST.068", 2);
  const std::size_t retry_from = scratch::read_file(log).size();
  r = week();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  const std::string retry = scratch::read_file(log).substr(retry_from);
  EXPECT_NE(retry.find("]: ended with status 7\n"), std::string::npos) << retry;
  EXPECT_NE(retry.find("NIMBnode["), std::string::npos) << retry;
  EXPECT_TRUE(scratch::file_exists(nl + "/NODELIST.IDX"));
  const std::string compiled075 = scratch::read_file(nl + "/NODELIST.SYS");
  EXPECT_NE(compiled075, compiled);

  // A diff that does not apply: the job names the step and ends with its status.
  const std::string list082 = list(82, kWeek10);
  scratch::write_file(root / "ftn/nodelist/NODEDIFF.082", first_line(list(75, kWeek9)) + "\r\nC2\r\nX1\r\n");
  r = week();
  EXPECT_EQ(r.status, 4) << scratch::read_file(log);
  EXPECT_EQ(r.out, "NIMBxlat ended with status 4, see " + log + "\n");
  EXPECT_EQ(scratch::read_file(nl + "/NODELIST.SYS"), compiled075);

  // The next good diff: only the two newest raw lists stay in the nodelist directory.
  EXPECT_EQ(scratch::list_dir(nl), (std::vector<std::string>{"NODELIST.068", "NODELIST.075", "NODELIST.BBS",
                                                              "NODELIST.IDX", "NODELIST.SYS", "nodelist.fon"}));
  weeks_back("NODELIST.068", 2);
  weeks_back("NODELIST.075", 1);
  scratch::write_file(root / "ftn/nodelist/NODEDIFF.082",
                      diff(list(75, kWeek9), kWeek9.size() + 1, list082, kWeek10.size() + 1));
  r = week();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(scratch::list_dir(nl), (std::vector<std::string>{"NODELIST.075", "NODELIST.082", "NODELIST.BBS",
                                                              "NODELIST.IDX", "NODELIST.SYS", "nodelist.fon"}));
}
