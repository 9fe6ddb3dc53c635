// Kill points and full-disk points from a reference trace.
#include "tests/crash/trace_plan.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

namespace crash {
namespace {

// Only these calls are parsed and counted; the counts include calls that do not change files (an
// openat without O_CREAT, a write to fd 1 or 2), since the tracer's N-th call counts them too.
const std::set<std::string> kCounted = {"openat", "write",    "pwrite64", "rename", "renameat", "renameat2", "link",
                                        "linkat", "unlink",   "unlinkat", "ftruncate", "mkdir", "mkdirat", "rmdir"};

}  // namespace

bool file_changing(const std::string& syscall, const std::string& args) {
  if (syscall == "openat") return args.find("O_CREAT") != std::string::npos;
  // rfind with position 0 is a prefix test: args beginning "1, " or "2, " are writes to the
  // standard output or error.
  if (syscall == "write") return args.rfind("1, ", 0) != 0 && args.rfind("2, ", 0) != 0;
  return true;
}

bool trace_line_call(const std::string& line, long* pid, std::string* syscall, std::string* args) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string::npos) return false;
  const std::size_t start = line.find_first_not_of(' ', blank);
  const std::size_t paren = start == std::string::npos ? start : line.find('(', start);
  if (paren == std::string::npos) return false;
  *syscall = line.substr(start, paren - start);
  if (kCounted.count(*syscall) == 0) return false;
  *pid = std::atol(line.substr(0, blank).c_str());
  *args = line.substr(paren + 1);
  return true;
}

bool read_trace(const std::string& path, std::vector<TraceCall>* calls) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  long root = -1;
  std::map<std::pair<long, std::string>, int> counts;
  std::set<std::pair<std::string, int>> seen;
  int root_writes = 0, root_pwrites = 0;
  calls->clear();
  while (std::getline(in, line)) {
    long pid = 0;
    std::string syscall, args;
    if (!trace_line_call(line, &pid, &syscall, &args)) continue;
    if (root < 0) root = pid;
    // count is per process and system call, taken before the file-changing filter; seen spans all
    // processes, so first holds only when no earlier call in any process had this system call and
    // count.
    const int count = ++counts[{pid, syscall}];
    const bool first = seen.insert({syscall, count}).second;
    if (file_changing(syscall, args)) {
      TraceCall c;
      c.index = static_cast<int>(calls->size()) + 1;
      c.syscall = syscall;
      c.count = count;
      c.in_child = pid != root;
      c.reachable = first;
      c.line = line;
      // The root counters rise after the push, so a call's own write is not among those before it.
      c.writes_before = root_writes;
      c.pwrites_before = root_pwrites;
      calls->push_back(c);
    }
    if (pid == root && syscall == "write") ++root_writes;
    if (pid == root && syscall == "pwrite64") ++root_pwrites;
  }
  // Also false for a readable trace without file-changing calls.
  return !calls->empty();
}

std::vector<TraceCall> spread(const std::vector<TraceCall>& calls, int count) {
  std::vector<TraceCall> out;
  if (calls.empty() || count <= 0) return out;
  const std::size_t n = calls.size();
  for (int k = 0; k < count; ++k) {
    // Each pick sits in the middle of its slice: for n=10 and count=4, at is 1, 3, 6, 8; when
    // count exceeds n, repeated picks are dropped by the index check.
    const std::size_t at = (static_cast<std::size_t>(k) * n) / static_cast<std::size_t>(count) + n / (2 * static_cast<std::size_t>(count));
    if (at < n && (out.empty() || out.back().index != calls[at].index)) out.push_back(calls[at]);
  }
  return out;
}

}  // namespace crash
