// Child programs started without a shell: their output captured, limited or logged, their
// directory and status.
#include "common/child_process.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace {

// Builds a run that collects standard output in the result; standard error then goes to /dev/null,
// and every other field keeps its default.
proc::ChildRun capturing(std::vector<std::string> args) {
  proc::ChildRun run;
  run.args = std::move(args);
  run.capture_output = true;
  return run;
}

// The captured bytes as a string, so expectations can compare text.
std::string text_of(const proc::ChildResult& r) { return std::string(r.output.begin(), r.output.end()); }

TEST(ChildProcess, OutputCapturedArgumentsUntouchedStatusKept) {
  // No shell runs, so printf gets each argument untouched: "$HOME" and "*" come out literally,
  // each followed by "|", giving "a b|$HOME|*|".
  proc::ChildResult r = proc::run_child(capturing({"printf", "%s|", "a b", "$HOME", "*"}));
  EXPECT_TRUE(r.started && r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(text_of(r), "a b|$HOME|*|");

  // The shell writes "err" to standard error, which capture sends to /dev/null; its exit status 4
  // is kept.
  r = proc::run_child(capturing({"sh", "-c", "echo err >&2; exit 4"}));
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(text_of(r), "");  // standard error is not captured

  // The shell sends SIGTERM to itself, so the result has no exit status and signal holds SIGTERM.
  r = proc::run_child(capturing({"sh", "-c", "kill -TERM $$"}));
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, SIGTERM);

  // posix_spawnp finds no such program along PATH, so started stays false and start_error holds
  // ENOENT.
  r = proc::run_child(capturing({"no-such-program-anywhere"}));
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.start_error, ENOENT);
}

TEST(ChildProcess, OutputPastTheLimitEndsTheChild) {
  // yes writes without end, so only the limit stops it: collect_output kills it with SIGKILL
  // before appending the read that would pass 100000 bytes, so the size never exceeds it and the
  // child never exits.
  proc::ChildRun run = capturing({"yes"});
  run.output_limit = 100000;
  proc::ChildResult r = proc::run_child(run);
  EXPECT_TRUE(r.output_cut);
  EXPECT_LE(r.output.size(), 100000u);
  EXPECT_FALSE(r.exited);
}

TEST(ChildProcess, DirectoryAndLogAreTheChildsAlone) {
  scratch::Dir dir;
  scratch::make_dir(dir / "sub");
  std::string log = dir / "run.log";
  scratch::write_file(log, "before\n");
  proc::ChildRun run;
  // The child's directory, its standard error text and cat's empty input all land in the log,
  // after the text already there.
  run.args = {"sh", "-c", "pwd; echo oops >&2; cat"};
  run.directory = dir / "sub";
  run.output_path = log;
  proc::ChildResult r = proc::run_child(run);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(scratch::read_file(log), "before\n" + dir.path + "/sub\noops\n");  // input is /dev/null
}

TEST(ChildProcess, EnvironmentEntriesReplaceOursForTheChildAlone) {
  // Our own value is set first, so the test shows both that the run's entry replaces it and that
  // ours survives the run.
  setenv("NIMB_CHILD_TEST", "ours", 1);
  // "${PATH:+path}" prints "path" only when PATH still reaches the child, which shows that
  // variables the run does not name are passed on.
  proc::ChildRun run = capturing({"sh", "-c", "printf '%s|%s|%s' \"$NIMB_CHILD_TEST\" \"$TMPDIR\" \"${PATH:+path}\""});
  run.environment = {"NIMB_CHILD_TEST=theirs", "TMPDIR=/work/dir"};
  EXPECT_EQ(text_of(proc::run_child(run)), "theirs|/work/dir|path");
  EXPECT_STREQ(getenv("NIMB_CHILD_TEST"), "ours");
  unsetenv("NIMB_CHILD_TEST");
}

// The relay gets both streams, each told apart, in the order the child wrote each; the child
// starts with SIGPIPE's default action although ours ignores it.
std::string g_relayed_output, g_relayed_errors;
void relay_into_strings(const char* bytes, std::size_t size, bool to_errors) {
  (to_errors ? g_relayed_errors : g_relayed_output).append(bytes, size);
}

TEST(ChildProcess, RelayedStreamsAndSigpipeAsDefault) {
  g_relayed_output.clear();
  g_relayed_errors.clear();
  proc::ChildRun run;
  run.args = {"sh", "-c", "echo one; echo bad >&2; echo two; exit 3"};
  run.relay = relay_into_strings;
  proc::ChildResult r = proc::run_child(run);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 3);
  // Each stream comes through its own pipe, so order holds within a stream, not across the two.
  EXPECT_EQ(g_relayed_output, "one\ntwo\n");
  EXPECT_EQ(g_relayed_errors, "bad\n");

  struct sigaction before {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  // Ignores SIGPIPE in this process for the next run only; before keeps the old action, which is
  // put back right after.
  sigaction(SIGPIPE, &ignore, &before);
  // A writer to a pipe whose reader has gone ends by SIGPIPE, as it would from a shell.
  r = proc::run_child(capturing({"sh", "-c", "grep -q SigIgn /proc/self/status && grep SigIgn /proc/self/status"}));
  sigaction(SIGPIPE, &before, nullptr);
  EXPECT_TRUE(r.exited);
  const std::string ignored = text_of(r);
  ASSERT_FALSE(ignored.empty());
  // The hex mask after the colon has bit SIGPIPE-1 set when SIGPIPE is ignored, so a clear bit
  // means the child started with the default action.
  const unsigned long mask = std::stoul(ignored.substr(ignored.find(':') + 1), nullptr, 16);
  EXPECT_EQ(mask & (1ul << (SIGPIPE - 1)), 0ul) << ignored;
}

}  // namespace
