// Zarv run unattended beside other runs, with real concurrent processes: one run at a time
// per holding area (a second one stops with status 3 or waits, ZARV_LOCK_WAIT), a run stopped
// by a signal leaves no busy flag behind, the log of -l, and the exit statuses that the set-up
// guide's cron line reports.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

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
  EXPECT_EQ(zarv_e2e::shown(second), "Another run of Zarv is using '" + holding_shown(second) + "' - exiting\r\n");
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

// The log of -l: each line a date, a time and a text, ended by LF; every action, deferral and
// failure of the run, and how it ended; the console says the same as without -l.
TEST(ZarvLive, TheLogHoldsEveryActionDeferralAndFailureOfEachRun) {
  auto prepare = [](const Node& n) {
    n.message(1, 100, 2, "packed");
    n.message(2, 100, 3, "deferred");
    n.plant_flag(100, 3);
  };
  Node logged, plain;
  prepare(logged);
  prepare(plain);
  const std::vector<std::string> options = {"-pmissing.ctl", "-l" + logged.dir / "zarv.log"};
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

  const std::string log = scratch::read_file(logged.dir / "zarv.log");
  const std::regex stamp("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ");
  std::vector<std::string> texts;
  std::size_t start = 0;
  for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = log.substr(start, end - start);
    EXPECT_TRUE(std::regex_search(line, stamp, std::regex_constants::match_continuous)) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    texts.push_back(line.size() > 20 ? line.substr(20) : line);
  }
  EXPECT_EQ(start, log.size()) << "the last line is not ended";
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front().rfind("Zarv [1.04] started, process ", 0), 0u) << texts.front();
  texts.erase(texts.begin());
  const std::vector<std::string> want = {
      "Info file:     ../Node.Prm",
      "Message path:  ../Net/",
      "Holding area:  ../Out/",
      "Control file:  ../Route.Ctl",
      "Zarv will convert dates to Fido<tm> format",
      "Zarv will not normalize the holding area first",
      "Zarv will forward messages for other systems",
      "Can't open route file (Missing.Ctl)",
      "Scanning...",
      "Node 100/3 is busy, left for the next run",
      "Packed ../Net/1.MSG for 100/2",
      "1     ... To:  100/2",
      "LEAVE    100/2",
      "Zarv ended with status 2",
  };
  EXPECT_EQ(texts, want) << log;

  // The next run adds its lines after the first run's.
  unlink(logged.out_path(flag_name(100, 3)).c_str());
  r = run_in_node(logged, {"-l" + logged.dir / "zarv.log"});
  EXPECT_EQ(r.status, 0);
  const std::string both = scratch::read_file(logged.dir / "zarv.log");
  EXPECT_EQ(both.substr(0, log.size()), log);
  EXPECT_EQ(count(both, " started, process "), 2u);
  EXPECT_NE(both.find("Packed ../Net/2.MSG for 100/3\n"), std::string::npos) << both;
  EXPECT_EQ(both.substr(both.size() - 25), "Zarv ended with status 0\n");

  // A log that cannot be opened stops the run before it does anything.
  Node unopenable;
  prepare(unopenable);
  r = unopenable.run("", {"-l" + unopenable.dir.path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Can't open log " + unopenable.dir.path + ": Is a directory\n");
  EXPECT_FALSE(unopenable.sent(1));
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
    EXPECT_EQ(count(log, " started, process "), 1u) << log;
    EXPECT_EQ(log.substr(log.size() - 25), "Zarv ended with status " + std::to_string(c.status) + "\n") << log;
    EXPECT_EQ(peers::files_in(node / "spool/outb").empty(), c.status == 1 || c.status == 3) << log;
  }
}

}  // namespace
