// A traced run stopped whole.
#include "tests/crash/stop_run.h"

#include "tests/crash/trace_plan.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>

namespace crash {

// A pipe carries the trace. The child, in a process group of its own, gets the write end as
// descriptor 3. The parent reads it line by line until end of file or the deadline, and it kills
// the whole group when the lines call for it.
StopResult run_stopped(const std::vector<std::string>& args, const std::string& trace_path, int timeout_seconds,
                       int kill_at) {
  StopResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  const pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    // Both sides set the group, so it exists whichever of the child's exec and the parent's first
    // kill(-child) comes first.
    setpgid(0, 0);
    dup2(fds[1], 3);
    if (fds[0] != 3) close(fds[0]);
    if (fds[1] != 3) close(fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  setpgid(child, child);
  // The parent drops its write end, so read returns 0 only once every process holding descriptor 3
  // has closed it.
  close(fds[1]);
  std::ofstream trace(trace_path);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  std::string pending;
  std::map<std::string, std::string> last_call;  // pid -> its last line
  int file_calls = 0;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(-child, SIGKILL);
      break;
    }
    struct pollfd p {fds[0], POLLIN, 0};
    // A poll that times out or is interrupted goes back to the deadline check.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      trace << line << '\n';
      const std::string pid = line.substr(0, line.find(' '));  // the lines begin with the pid
      long call_pid = 0;
      std::string syscall, call_args;
      // Because of the short-circuit, lines are counted only while kill_at is set and no kill has
      // happened. With kill_at 3, the group is killed on the third file-changing line.
      if (kill_at > 0 && !result.killed && trace_line_call(line, &call_pid, &syscall, &call_args) &&
          file_changing(syscall, call_args) && ++file_calls == kill_at) {
        kill(-child, SIGKILL);
        result.killed = true;
        result.victim = line;
      }
      // The tracer killed one process itself. The rest of the group is killed too, and the victim
      // is the last call line of that pid.
      if (line.find("+++ killed by SIGKILL +++") != std::string::npos) {
        if (!result.killed) {
          // Everything else stops at once; the parents are held at their wait for a moment
          // by the tracer, so none of them goes on after the kill.
          kill(-child, SIGKILL);
          result.killed = true;
          result.victim = last_call[pid];
        }
      } else if (line.find("(") != std::string::npos && line.find("+++") == std::string::npos &&
                 line.find("---") == std::string::npos) {
        last_call[pid] = line;
      }
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // status stays -1 after any kill, a timeout or an exit by a signal.
  if (!result.killed && !result.timed_out && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace crash
