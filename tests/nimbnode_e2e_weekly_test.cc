// NIMBnode in the weekly job, unattended: a wrong or short input keeps the previous
// NODELIST.SYS and NODELIST.IDX (status 2, -k takes it), the pair stays a pair when the index
// cannot be replaced and when a run is killed at any file-changing call, what a stopped run
// left is cleared by the next, one run at a time (status 3), and the log of -l.
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/kill_points.h"
#include "tests/nimbnode_e2e.h"
#include "tests/support/e2e.h"
#include "tests/support/scratch.h"

using nimbnode_e2e::kBanner;
using nimbnode_e2e::nimbnode;
using Files = std::map<std::string, std::string>;

namespace {

const std::string kAnnounce = kBanner + "Compiling version 5 nodelist\r\n";

// A translated list of one net: its host and the nodes, entries = nodes + 1.
std::string nodelist(int nodes, const std::string& city = "Dallas") {
  std::string text = "HOST 100 0 9600 Net_Host 214-555-1000 " + city + "\r\n";
  for (int i = 1; i <= nodes; ++i) {
    text += std::to_string(i) + " 0 9600 Node_" + std::to_string(i) + " 214-555-" + std::to_string(1000 + i % 9000) +
            " " + city + "\r\n";
  }
  return text;
}

// The compiled pair of a list, as a run in a fresh directory writes it.
Files compiled(const std::string& text, int revision = 5) {
  scratch::Dir dir;
  scratch::write_file(dir / "NODELIST.BBS", text);
  EXPECT_EQ(nimbnode(dir, {"-f"}, revision).status, 0);
  return {{"NODELIST.IDX", scratch::read_file(dir / "NODELIST.IDX")},
          {"NODELIST.SYS", scratch::read_file(dir / "NODELIST.SYS")}};
}

// The directory's files but NODELIST.BBS.
Files pair_in(const scratch::Dir& dir) {
  Files files = scratch::contents(dir.path);
  files.erase("NODELIST.BBS");
  return files;
}

void put(const scratch::Dir& dir, const Files& files) {
  for (const auto& [name, bytes] : files) scratch::write_file(dir / name, bytes);
}

std::string kept_line(int entries, int previous) {
  return "NODELIST.BBS gives " + std::to_string(entries) + " entries and NODELIST.SYS holds " +
         std::to_string(previous) + ": the previous NODELIST.SYS and NODELIST.IDX are kept (-k takes the new list).\r\n";
}

// The process id of a process that has ended.
long ended_pid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return static_cast<long>(child);
}

}  // namespace

TEST(NimbnodeWeekly, AWrongOrShortListKeepsThePreviousPair) {
  const std::string raw =
      ";A Test Nodelist for Friday, March 1, 2024 -- Day number 061 : 12345\r\n"
      "Zone,1,North_America,Dallas,Sysop,1-214-555-0001,9600,CM\r\n"
      "Host,100,Net_100,Dallas,Sysop,1-214-555-1000,9600,CM\r\n"
      ",1,Node_1,Dallas,Sysop,1-214-555-1001,9600,CM\r\n";
  struct Case {
    const char* what;
    int previous_revision;
    std::string previous;  // the list the previous pair was compiled from
    std::string text;      // this week's NODELIST.BBS
    std::vector<std::string> args;
    int status;
    int entries, previous_entries;  // of the line, when the previous pair is kept
  };
  const Case cases[] = {
      {"the untranslated raw list", 5, nodelist(29), raw, {"-f"}, 2, 0, 30},
      {"comments only", 5, nodelist(29), ";S nothing but comments\r\n;S here\r\n", {"-f"}, 2, 0, 30},
      {"a third of the entries", 5, nodelist(29), nodelist(9), {"-f"}, 2, 10, 30},
      {"a third with -k", 5, nodelist(29), nodelist(9), {"-f", "-k"}, 0, 0, 0},
      {"comments only with -K", 5, nodelist(29), ";S x\r\n", {"-f", "-K"}, 0, 0, 0},
      {"exactly half", 5, nodelist(29), nodelist(14), {"-f"}, 0, 0, 0},
      {"one short of half", 5, nodelist(29), nodelist(13), {"-f"}, 2, 14, 30},
      // 30 entries in 128-byte records: counted in their own revision, not as 35 of 108 bytes.
      {"the previous pair of revision 6", 6, nodelist(29), nodelist(15), {"-f"}, 0, 0, 0},
      {"no previous pair", 0, "", ";S x\r\n", {"-f"}, 0, 0, 0},
      // More entries than the 16-bit counter of the statistics holds.
      {"40,000 entries", 5, nodelist(39999), nodelist(39999, "Plano"), {"-f"}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    scratch::Dir dir;
    const Files previous = c.previous_revision == 0 ? Files{} : compiled(c.previous, c.previous_revision);
    put(dir, previous);
    scratch::write_file(dir / "NODELIST.BBS", c.text);
    e2e::RunResult r = nimbnode(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
    if (c.status == 2) {
      EXPECT_TRUE(r.out.ends_with(kept_line(c.entries, c.previous_entries))) << c.what << "\n" << r.out;
      EXPECT_EQ(pair_in(dir), previous) << c.what;
    } else {
      EXPECT_EQ(pair_in(dir), compiled(c.text)) << c.what;
    }
  }
}

TEST(NimbnodeWeekly, AnIndexThatCannotBeReplacedLeavesThePreviousPair) {
  const Files previous = compiled(nodelist(29));
  {
    // A directory where the index goes: the new record file is not put in place either.
    scratch::Dir dir;
    scratch::write_file(dir / "NODELIST.SYS", previous.at("NODELIST.SYS"));
    scratch::make_dir(dir / "NODELIST.IDX");
    scratch::write_file(dir / "NODELIST.BBS", nodelist(40));
    e2e::RunResult r = nimbnode(dir, {"-f"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("Can't write your files.\r\n")) << r.out;
    EXPECT_TRUE(r.err.starts_with("Can't replace NODELIST.SYS and NODELIST.IDX: ")) << r.err;
    EXPECT_EQ(pair_in(dir), (Files{{"NODELIST.IDX", "<dir>"}, {"NODELIST.SYS", previous.at("NODELIST.SYS")}}));
  }
  if (!kill_points::strace().empty()) {
    // The record file is in place and the index's rename fails: the record file is put back.
    scratch::Dir dir;
    put(dir, previous);
    scratch::write_file(dir / "NODELIST.BBS", nodelist(40));
    e2e::RunOptions options;
    options.cwd = dir.path;
    e2e::RunResult r = kill_points::run_failing("NIMBnode", {"-f"}, options, "rename", 2, "EACCES");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Can't replace NODELIST.SYS and NODELIST.IDX: Permission denied\n");
    EXPECT_EQ(pair_in(dir), previous);
  }
  if (geteuid() != 0) GTEST_SKIP() << "files of two owners need root";
  {
    // A sticky directory where the index belongs to another user.
    scratch::Dir dir;
    put(dir, previous);
    scratch::write_file(dir / "NODELIST.BBS", nodelist(40));
    ASSERT_EQ(chmod(dir.path.c_str(), 01777), 0);
    ASSERT_EQ(chown((dir / "NODELIST.SYS").c_str(), 65534, 65534), 0);
    e2e::RunResult r = nimbnode(dir, {"-f"}, 5, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Can't replace NODELIST.SYS and NODELIST.IDX: Operation not permitted\n");
    EXPECT_EQ(pair_in(dir), previous);
  }
}

TEST(NimbnodeWeekly, KilledAtAnyFileChangingCallThePairIsOldOrNew) {
  if (kill_points::strace().empty()) GTEST_SKIP() << "strace is needed to stop the runs";
  const std::string old_text = nodelist(300);
  const std::string new_text = nodelist(320, "Plano");
  const Files old_pair = compiled(old_text);
  const Files new_pair = compiled(new_text);
  scratch::Dir dir;
  e2e::RunOptions options;
  options.cwd = dir.path;
  auto reset = [&] {
    for (const std::string& name : scratch::list_dir(dir.path)) ::unlink((dir / name).c_str());
    put(dir, old_pair);
    scratch::write_file(dir / "NODELIST.BBS", new_text);
  };
  reset();
  const std::map<std::string, int> counts = kill_points::count_calls("NIMBnode", {"-f"}, options);
  ASSERT_GE(counts.at("rename"), 2);
  int old_seen = 0, new_seen = 0, stopped = 0;
  for (const auto& [call, count] : counts) {
    for (int n = 1; n <= count; ++n) {
      reset();
      e2e::RunResult killed = kill_points::run_killed("NIMBnode", {"-f"}, options, call, n);
      if (killed.status != 128 + SIGKILL) continue;  // the call was not made in this run
      ++stopped;
      // The next start (one that has no list to compile) finishes or undoes the stopped run.
      ::unlink((dir / "NODELIST.BBS").c_str());
      e2e::RunResult next = e2e::run("NIMBnode", {"-f"}, options);
      EXPECT_EQ(next.status, 1) << call << " " << n;
      const Files after = pair_in(dir);
      EXPECT_TRUE(after == old_pair || after == new_pair) << "killed at " << call << " " << n << ": "
                                                           << scratch::list_dir(dir.path).size() << " files";
      old_seen += after == old_pair;
      new_seen += after == new_pair;
    }
  }
  EXPECT_GT(stopped, 10);
  EXPECT_GT(old_seen, 0);
  EXPECT_GT(new_seen, 0);
}

TEST(NimbnodeWeekly, AStartClearsWhatStoppedRunsLeft) {
  scratch::Dir dir;
  const long dead = ended_pid();
  const std::string running = std::to_string(getpid());
  const Files left = {{"NODELIST.SYS." + std::to_string(dead) + ".tmp", "part of a list"},
                      {"OVERSEAS.IDX." + std::to_string(dead) + ".old", "a second name"},
                      {"NODELIST.IDX." + running + ".tmp", "a run that still runs"},
                      {"NOTES." + std::to_string(dead) + ".tmp", "not the compiler's"}};
  put(dir, left);
  scratch::write_file(dir / "NODELIST.BBS", nodelist(3));
  e2e::RunResult r = nimbnode(dir, {"-f"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Removed NODELIST.SYS." + std::to_string(dead) + ".tmp, left by a stopped run.\r\n" +
                       "Removed OVERSEAS.IDX." + std::to_string(dead) + ".old, left by a stopped run.\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(scratch::list_dir(dir.path),
            (std::vector<std::string>{"NODELIST.BBS", "NODELIST.IDX", "NODELIST.IDX." + running + ".tmp", "NODELIST.SYS",
                                      "NOTES." + std::to_string(dead) + ".tmp"}));
}

TEST(NimbnodeWeekly, OneRunAtATime) {
  scratch::Dir dir;
  scratch::write_file(dir / "NODELIST.BBS", nodelist(50));
  const int held = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  // No wait: the run stops at once, having touched nothing.
  e2e::RunOptions options;
  options.cwd = dir.path;
  options.env = {"NIMB_NODELIST_LOCK_WAIT=0"};
  e2e::RunResult r = e2e::run("NIMBnode", {"-f"}, options);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, kAnnounce + "Another run is using this nodelist directory - exiting.\r\n");
  EXPECT_EQ(scratch::list_dir(dir.path), std::vector<std::string>{"NODELIST.BBS"});
  // A run that waits says so once and goes on when the lock is given up.
  options.env = {"NIMB_NODELIST_LOCK_WAIT=30"};
  e2e::RunResult waited;
  std::thread waiting([&] { waited = e2e::run("NIMBnode", {"-f"}, options); });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // long enough for it to start waiting
  ::close(held);
  waiting.join();
  EXPECT_EQ(waited.status, 0);
  EXPECT_TRUE(waited.out.starts_with(kAnnounce +
                                     "Another run is using this nodelist directory; waiting up to 30 seconds.\r\n"))
      << waited.out;
  // Two runs started together: both go through, one after the other, and the pair is whole.
  const Files expected = compiled(nodelist(50));
  std::vector<e2e::RunResult> both(2);
  std::thread first([&] { both[0] = e2e::run("NIMBnode", {"-f"}, options); });
  std::thread second([&] { both[1] = e2e::run("NIMBnode", {"-f"}, options); });
  first.join();
  second.join();
  EXPECT_EQ(both[0].status, 0);
  EXPECT_EQ(both[1].status, 0);
  EXPECT_EQ(pair_in(dir), expected);
}

TEST(NimbnodeWeekly, TheLogHasEveryLineDatedFromTheArgumentsToTheStatus) {
  scratch::Dir dir;
  put(dir, compiled(nodelist(29)));
  scratch::write_file(dir / "NODELIST.BBS", ";S comments only\r\n");
  e2e::RunResult r = nimbnode(dir, {"-f", "-lnodelist.log"});
  EXPECT_EQ(r.status, 2);
  const std::string log = scratch::read_file(dir / "nodelist.log");
  ASSERT_TRUE(log.ends_with("\n")) << log;
  const std::regex dated(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d NIMBnode\[\d+\]: (.+))");
  std::vector<std::string> said;
  for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
    std::smatch m;
    const std::string line = log.substr(at, end - at);
    ASSERT_TRUE(std::regex_match(line, m, dated)) << line;
    said.push_back(m[1]);
  }
  ASSERT_GE(said.size(), 4u) << log;
  EXPECT_EQ(said.front(), "started: NIMBnode -f -lnodelist.log");
  EXPECT_EQ(said[1], "Compiling version 5 nodelist");
  const std::string kept = kept_line(0, 30);
  EXPECT_EQ(said[said.size() - 2], kept.substr(0, kept.size() - 2));
  EXPECT_EQ(said.back(), "ended with status 2");
}
