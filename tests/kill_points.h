// Runs of a program stopped at its file-changing calls: strace counts the calls of each kind
// in a run, then kills the program with SIGKILL before the n-th call of a kind, for every n.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/scratch.h"

namespace kill_points {

// The calls that change files or names, and those that open them.
inline const std::vector<std::string> kFileCalls = {"openat", "write", "fsync", "fchmod", "utimensat", "link",
                                                    "linkat", "rename", "renameat", "renameat2", "unlink", "unlinkat"};

inline std::string strace() { return e2e::find_program("strace"); }

// The options of a traced run: a sanitizer's leak check does not work under a tracer.
inline e2e::RunOptions traced_options(e2e::RunOptions options) {
  options.env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return options;
}

inline std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ",") + name;
  return text;
}

// How often the program makes each call in a run.
inline std::map<std::string, int> count_calls(const std::string& program, const std::vector<std::string>& args,
                                              const e2e::RunOptions& options) {
  scratch::Dir trace_dir;
  const std::string trace = trace_dir / "trace";
  std::vector<std::string> traced = {"-f", "-qq", "-o", trace, "-e", "trace=" + joined(kFileCalls),
                                     e2e::program(program)};
  traced.insert(traced.end(), args.begin(), args.end());
  e2e::run(strace(), traced, traced_options(options));
  std::map<std::string, int> counts;
  std::istringstream lines(scratch::read_file(trace));
  for (std::string line; std::getline(lines, line);) {
    // "PID  NAME(ARGUMENTS) = RESULT"
    const std::size_t name_at = line.find_first_not_of(' ', line.find(' '));
    const std::size_t paren = line.find('(', name_at);
    if (name_at == std::string::npos || paren == std::string::npos) continue;
    ++counts[line.substr(name_at, paren - name_at)];
  }
  return counts;
}

// The run with its n-th call of the kind failing with the error (EACCES, ENOSPC, ...).
inline e2e::RunResult run_failing(const std::string& program, const std::vector<std::string>& args,
                                  const e2e::RunOptions& options, const std::string& call, int n,
                                  const std::string& error) {
  std::vector<std::string> traced = {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call,
                                     "-e", "inject=" + call + ":error=" + error + ":when=" + std::to_string(n),
                                     e2e::program(program)};
  traced.insert(traced.end(), args.begin(), args.end());
  return e2e::run(strace(), traced, traced_options(options));
}

// The run killed before its n-th call of the kind.
inline e2e::RunResult run_killed(const std::string& program, const std::vector<std::string>& args,
                                 const e2e::RunOptions& options, const std::string& call, int n) {
  std::vector<std::string> traced = {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call,
                                     "-e", "inject=" + call + ":signal=KILL:when=" + std::to_string(n),
                                     e2e::program(program)};
  traced.insert(traced.end(), args.begin(), args.end());
  return e2e::run(strace(), traced, traced_options(options));
}

}  // namespace kill_points
