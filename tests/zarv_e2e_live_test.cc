// Zarv run unattended beside other runs, with real concurrent processes: one run at a time
// per holding area (a second one stops with status 3 or waits, ZARV_LOCK_WAIT), a run stopped
// by a signal leaves no busy flag behind, the log of -l, and the exit statuses that the set-up
// guide's cron line reports.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/interop/peers.h"
#include "tests/support/e2e.h"
#include "tests/support/encoders.h"
#include "tests/support/scratch.h"
#include "tests/zarv_e2e.h"
#include "tests/zarv_e2e_live.h"

namespace {

using zarv_e2e::holding_shown;
using zarv_live::busy_line;
using zarv_live::count;
using zarv_live::Files;
using zarv_live::flag_name;
using zarv_live::Node;

using Clock = std::chrono::steady_clock;

// A run in a thread of its own, so that the test goes on while it runs.
struct Background {
  e2e::RunResult result;
  std::atomic<bool> done{false};
  std::thread thread;
  template <typename Start>
  explicit Background(Start start) : thread([this, start] {
      result = start();
      done = true;
    }) {}
  const e2e::RunResult& join() {
    thread.join();
    return result;
  }
};

// A node whose run is held in its middle: an archive command whose archiver waits for the
// test's word, with the archive target's busy flag held.
constexpr char kHeldRoute[] = "hold 100/1 100/7\n";

TEST(ZarvLive, ASecondRunStopsWithStatus3OrWaitsForTheFirst) {
  Node n(true);
  n.put("00640007.OUT", encode::packet(encode::filler_header('p')));
  Background first([&] { return n.run(kHeldRoute); });
  ASSERT_GT(n.held_run(), 0) << "the first run did not reach its archiver";

  // The second run gives up after the time it is given, touching nothing.
  n.message(1, 100, 2, "for the second run");
  const std::string message_before = n.msg(1);
  const std::map<std::string, std::string> holding_before = scratch::contents(n.dir / "out");
  const Clock::time_point start = Clock::now();
  e2e::RunResult second = n.run("poll 100/9\n", {}, false, {"ZARV_LOCK_WAIT=1"});
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_EQ(second.status, 3);
  EXPECT_EQ(second.err, "");
  // It says once that it waits, and for which holding area.
  EXPECT_EQ(zarv_e2e::shown(second), "Waiting up to 1 second for another run of Zarv using '" + holding_shown(second) +
                                         "'\r\nAnother run of Zarv is using '" + holding_shown(second) +
                                         "' - exiting\r\n");
  EXPECT_GE(waited, 1000);
  EXPECT_EQ(n.msg(1), message_before);
  EXPECT_EQ(scratch::contents(n.dir / "out"), holding_before);

  // A third run that may wait long enough goes on once the first has ended.
  Background third([&] { return n.run("poll 100/9\n", {}, false, {"ZARV_LOCK_WAIT=30"}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(third.done) << "the third run did not wait";
  EXPECT_EQ(n.msg(1), message_before);
  n.let_go();
  EXPECT_EQ(first.join().status, 0) << first.result.out << first.result.err;
  const e2e::RunResult& after = third.join();
  EXPECT_EQ(after.status, 0) << after.out << after.err;
  EXPECT_TRUE(n.sent(1));
  EXPECT_EQ(n.files(), (Files{"00000004.MO1", "00640001.HLO", "00640002.OUT", "00640009.OUT"}));
}

// Two runs started together on the same messages, as two cron jobs that meet: every message
// goes into its packet exactly once and every packet ends at its end marker. (One waits for
// the other; the busy flags alone would keep them apart node by node as well.)
TEST(ZarvLive, TwoRunsStartedTogetherPackEveryMessageOnce) {
  Node n;
  constexpr int kMessages = 400, kNodes = 8;
  for (int k = 1; k <= kMessages; ++k) n.message(k, 100, 10 + k % kNodes, "number " + std::to_string(k) + ".");
  Background one([&] { return n.run(""); });
  Background two([&] { return n.run(""); });
  const e2e::RunResult& a = one.join();
  const e2e::RunResult& b = two.join();
  EXPECT_EQ(a.status, 0) << a.out << a.err;
  EXPECT_EQ(b.status, 0) << b.out << b.err;
  std::string all;
  for (const std::string& name : n.files()) {
    const std::string packet = n.get(name);
    EXPECT_EQ(encode::messages_end(packet) + 2, packet.size()) << name << " does not end at its end marker";
    all += packet;
  }
  EXPECT_EQ(n.files().size(), static_cast<std::size_t>(kNodes));
  for (int k = 1; k <= kMessages; ++k) {
    EXPECT_EQ(count(all, "number " + std::to_string(k) + "." + std::string(1, '\0')), 1u) << k;
    EXPECT_TRUE(n.sent(k)) << k;
  }
}

// A run stopped by a signal while it holds a busy flag removes the flag; the system gives
// its lock back at once, though the archiver it started still runs.
TEST(ZarvLive, ARunStoppedByASignalLeavesNoBusyFlag) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    Node n(true);
    n.put("00640007.OUT", encode::packet(encode::filler_header('p')));
    Background held([&] { return n.run(kHeldRoute); });
    const pid_t run = n.held_run();
    ASSERT_GT(run, 0) << "the run did not reach its archiver";
    // The archive target's flag, spelled as the mailer does, with the run's process id.
    EXPECT_EQ(n.get(flag_name(100, 1)), std::to_string(run) + " Zarv\n");
    kill(run, signal_number);
    for (int i = 0; i < 500 && kill(run, 0) == 0 && scratch::file_exists(n.out_path(flag_name(100, 1))); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(scratch::file_exists(n.out_path(flag_name(100, 1))));
    e2e::RunResult next = n.run("", {}, false, {"ZARV_LOCK_WAIT=0"});
    EXPECT_EQ(next.status, 0) << next.out;
    n.let_go();
    EXPECT_EQ(held.join().status, 128 + signal_number);
    for (const std::string& name : n.files()) EXPECT_EQ(name.find(".bsy"), std::string::npos) << name;
  }
}

// A log's lines: each "YYYY-MM-DD hh:mm:ss Zarv[PID]: TEXT" ended by LF, without CR; the
// texts, and the process ids in the order they first appear.
struct LogLines {
  std::vector<std::string> texts;
  std::vector<std::string> pids;
};

LogLines log_lines(const std::string& log) {
  const std::regex form("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d Zarv\\[(\\d+)\\]: (.*)");
  LogLines lines;
  std::size_t start = 0;
  for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = log.substr(start, end - start);
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, form)) << line;
    if (m.empty()) continue;
    lines.texts.push_back(m[2]);
    if (std::find(lines.pids.begin(), lines.pids.end(), m[1].str()) == lines.pids.end()) lines.pids.push_back(m[1]);
  }
  EXPECT_EQ(start, log.size()) << "the last line is not ended";
  return lines;
}

// The log of -l: every action, deferral and failure of the run, how it began and ended, each
// line with the run's process id, paths spelled as on disk (the console shows them
// title-cased); the console says the same as without -l.
TEST(ZarvLive, TheLogHoldsEveryActionDeferralAndFailureOfEachRun) {
  auto prepare = [](const Node& n) {
    n.message(1, 100, 2, "packed");
    n.message(2, 100, 3, "deferred");
    n.plant_flag(100, 3);
  };
  Node logged, plain;
  prepare(logged);
  prepare(plain);
  const std::string log_path = logged.dir / "zarv.log";
  const std::vector<std::string> options = {"-pmissing.ctl", "-l" + log_path};
  auto run_in_node = [](const Node& n, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"-i../node.prm", "-m../net", "-h../out", "-c../route.ctl"};
    args.insert(args.end(), extra.begin(), extra.end());
    scratch::write_file(n.dir / "route.ctl", "leave 100/all\n");
    return e2e::run_in(n.dir / "work", "Zarv", args);
  };
  e2e::RunResult r = run_in_node(logged, options);
  e2e::RunResult p = run_in_node(plain, {"-pmissing.ctl"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, p.out);
  EXPECT_EQ(r.err, p.err);

  const std::string log = scratch::read_file(log_path);
  const LogLines first = log_lines(log);
  EXPECT_EQ(first.pids.size(), 1u) << log;
  const std::vector<std::string> want = {
      "started: Zarv -i../node.prm -m../net -h../out -c../route.ctl -pmissing.ctl -l" + log_path,
      "Info file:     ../node.prm",
      "Message path:  ../net/",
      "Holding area:  ../out/",
      "Control file:  ../route.ctl",
      "Zarv will convert dates to Fido<tm> format",
      "Zarv will not normalize the holding area first",
      "Zarv will forward messages for other systems",
      "Zarv: the holding area ../out/ is a relative path: the mailer reads the paths in attach lists from its own "
      "directory and will not find them; give -h an absolute path",
      "Can't open route file (Missing.Ctl)",
      "Scanning...",
      "Node 100/3 is busy, left for the next run",
      "Packed ../net/1.MSG for 100/2",
      "1     ... To:  100/2",
      "LEAVE    100/2",
      "ended with status 2",
  };
  EXPECT_EQ(first.texts, want) << log;

  // The next run adds its lines after the first run's, each with its own process id.
  unlink(logged.out_path(flag_name(100, 3)).c_str());
  r = run_in_node(logged, {"-l" + log_path});
  EXPECT_EQ(r.status, 0);
  const std::string both = scratch::read_file(log_path);
  EXPECT_EQ(both.substr(0, log.size()), log);
  const LogLines all = log_lines(both);
  EXPECT_EQ(all.pids.size(), 2u) << both;
  EXPECT_EQ(count(both, "]: started: Zarv "), 2u);
  EXPECT_NE(both.find("]: Packed ../net/2.MSG for 100/3\n"), std::string::npos) << both;
  EXPECT_EQ(all.texts.back(), "ended with status 0");

  // A log that cannot be opened stops the run before it does anything.
  Node unopenable;
  prepare(unopenable);
  r = unopenable.run("", {"-l" + unopenable.dir.path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Can't open log " + unopenable.dir.path + ": Is a directory\n");
  EXPECT_FALSE(unopenable.sent(1));
}

// The route actions leave their lines in the log: each packet route and routeto append, each
// step of a mail archive with the archiver's own lines and how it ended; the console shows
// the archiver's lines as before. Directories of the holding area in another letter case
// than typed are logged as they are on disk.
TEST(ZarvLive, TheLogHoldsEveryRouteAction) {
  Node n;
  scratch::write_file(n.dir / "fake/ARCA", "#!/bin/sh\necho \"ARCA: cannot add to $1\" >&2\nexit 3\n");
  for (int node : {7, 8, 9}) n.put("0064000" + std::to_string(node) + ".OUT", encode::packet(encode::filler_header('p')));
  const std::string log_path = n.dir / "zarv.log";
  const std::string out = n.dir / "out";
  const std::string typed = n.dir / "OUT";
  scratch::write_file(n.dir / "route.ctl", "routeto 200/0 100/8\nroute\nhold 100/1 100/0\n");
  const std::vector<std::string> args = {"-i" + n.dir / "node.prm", "-m" + n.dir / "net", "-h" + typed,
                                         "-c" + n.dir / "route.ctl", "-l" + log_path};
  e2e::RunOptions options;
  options.cwd = n.dir / "work";
  options.path_prefix = {n.dir / "fake"};
  e2e::RunResult r = e2e::run("Zarv", args, options);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.err.find("ARCA: cannot add to "), std::string::npos) << r.err;
  const LogLines lines = log_lines(scratch::read_file(log_path));
  auto has = [&](const std::string& text) {
    return std::find(lines.texts.begin(), lines.texts.end(), text) != lines.texts.end();
  };
  std::string all;
  for (const std::string& t : lines.texts) all += t + "\n";
  EXPECT_TRUE(has("routeto 200/0: appended " + out + "/00640008.OUT to " + out + "/00c80000.OUT")) << all;
  EXPECT_TRUE(has("route: appended " + out + "/00640007.OUT to " + out + "/00640000.OUT")) << all;
  EXPECT_TRUE(has("route: appended " + out + "/00640009.OUT to " + out + "/00640000.OUT")) << all;
  EXPECT_TRUE(has("Archive is to 100/1")) << all;
  EXPECT_TRUE(has("ARCA err#3")) << all;
  EXPECT_EQ(count(all, "ARCA: cannot add to " + out + "/.archiving/00000004.MO1\n"), 1u) << all;
  EXPECT_EQ(count(all, "ARCA " + out + "/.archiving/00000004.MO1 \" "), 1u) << all;
  EXPECT_NE(all.find(" /D in " + out + "/.archiving/: ended with status 3\n"), std::string::npos) << all;
  // The first line gives the arguments as typed; the rest name the holding area as on disk.
  EXPECT_EQ(all.find(typed, all.find('\n')), std::string::npos) << "a path as typed, not as on disk:\n" << all;
}

// The set-up guide's cron line of the day run: silent after a clean run (and after one that
// left a busy node for later), one line with the status otherwise; the log says the same.
TEST(ZarvLive, TheCronLineReportsEveryStatusButZero) {
  struct Case {
    std::string what;
    int status;
  };
  const Case cases[] = {{"clean", 0}, {"busy node", 0}, {"stopped", 1}, {"carried on", 2}, {"locked", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    peers::Node node;
    node.configure("1:100/5", "1:100/0", 1, 2);
    node.put("bbs/NODE.PRM", encode::parameter_file({{100, 5}}));
    encode::Message m;
    m.orig = {100, 5};
    m.dest = {100, 0};
    m.attributes = encode::kLocal;
    node.put("bbs/net/1.MSG", encode::stored_message(m));
    int locked = -1;
    if (c.what == "busy node") node.put("spool/outb/00640000.bsy", "4242\n");
    if (c.what == "stopped") unlink((node / "bbs/NODE.PRM").c_str());
    if (c.what == "carried on") unlink((node / "bbs/route.ctl").c_str());
    if (c.what == "locked") {
      // Another run holds the holding area; this one waits no time.
      locked = open((node / "spool/outb").c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_EQ(flock(locked, LOCK_EX), 0);
      setenv("ZARV_LOCK_WAIT", "0", 1);
    }
    e2e::RunResult r = peers::run_cron(node, "-sA");
    unsetenv("ZARV_LOCK_WAIT");
    if (locked >= 0) close(locked);
    EXPECT_EQ(r.status, 0) << "the line itself ends well";
    const std::string log_path = node / "log/nimb/zarv.log";
    EXPECT_EQ(r.out + r.err, c.status == 0 ? std::string()
                                           : "Zarv -sA ended with status " + std::to_string(c.status) + ", see " +
                                                 log_path + "\n");
    const std::string log = scratch::read_file(log_path);
    EXPECT_EQ(count(log, "]: started: Zarv "), 1u) << log;
    const std::string last = "]: ended with status " + std::to_string(c.status) + "\n";
    EXPECT_EQ(log.substr(log.size() - last.size()), last) << log;
    EXPECT_EQ(peers::files_in(node / "spool/outb").empty(), c.status == 1 || c.status == 3) << log;
  }
}

}  // namespace
