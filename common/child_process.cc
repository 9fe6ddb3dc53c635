// Children started with posix_spawn: file actions set up their directory and streams.
#include "common/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

extern char** environ;

namespace proc {

namespace {

constexpr char kNoInput[] = "/dev/null";

bool set_up_streams(const ChildRun& run, int pipe_write, int errors_write, posix_spawn_file_actions_t* actions) {
  if (!run.keep_input &&
      posix_spawn_file_actions_addopen(actions, STDIN_FILENO, kNoInput, O_RDONLY, 0) != 0)
    return false;
  if (!run.output_path.empty()) {
    // The log's path is taken from our own directory: the change of directory comes last.
    if (posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, run.output_path.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600) != 0 ||
        posix_spawn_file_actions_adddup2(actions, STDOUT_FILENO, STDERR_FILENO) != 0)
      return false;
  } else if (run.capture_output) {
    if (posix_spawn_file_actions_adddup2(actions, pipe_write, STDOUT_FILENO) != 0 ||
        posix_spawn_file_actions_addopen(actions, STDERR_FILENO, kNoInput, O_WRONLY, 0) != 0)
      return false;
  } else if (run.relay != nullptr) {
    if (posix_spawn_file_actions_adddup2(actions, pipe_write, STDOUT_FILENO) != 0 ||
        posix_spawn_file_actions_adddup2(actions, errors_write, STDERR_FILENO) != 0)
      return false;
  }
  return run.directory.empty() ||
         posix_spawn_file_actions_addchdir_np(actions, run.directory.c_str()) == 0;
}

void limit_cpu(pid_t pid, rlim_t seconds) {
  // Set just after the start: the limit counts the child's CPU time from its start, so it
  // still bounds the whole run. A child that has ended already needs none.
  struct rlimit cpu;
  if (prlimit(pid, RLIMIT_CPU, nullptr, &cpu) == 0 &&
      (cpu.rlim_max == RLIM_INFINITY || cpu.rlim_max > seconds)) {
    cpu.rlim_cur = seconds;
    prlimit(pid, RLIMIT_CPU, &cpu, nullptr);
  }
}

// Reads the child's output until it closes its end, ending the child past the limit.
void collect_output(pid_t pid, int pipe_read, const ChildRun& run, ChildResult& result) {
  unsigned char buffer[65536];
  for (;;) {
    ssize_t got = read(pipe_read, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size_t take = static_cast<size_t>(got);
    if (run.output_limit != 0 && result.output.size() + take > run.output_limit) {
      result.output_cut = true;
      kill(pid, SIGKILL);
      break;
    }
    result.output.insert(result.output.end(), buffer, buffer + take);
  }
}

// Our environment with the run's entries in place of the variables of their names.
std::vector<std::string> child_environment(const ChildRun& run) {
  std::vector<std::string> all;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::size_t equals = entry.find('=');
    const std::string_view name = entry.substr(0, equals == std::string_view::npos ? entry.size() : equals + 1);
    bool replaced = false;
    for (const std::string& own : run.environment) replaced = replaced || std::string_view(own).starts_with(name);
    if (!replaced) all.emplace_back(entry);
  }
  all.insert(all.end(), run.environment.begin(), run.environment.end());
  return all;
}

// Hands each piece of the child's two streams to the relay as it comes, until the child has
// closed both.
void relay_output(int output_read, int errors_read, OutputRelay relay) {
  struct pollfd ends[2] = {{output_read, POLLIN, 0}, {errors_read, POLLIN, 0}};
  char buffer[4096];
  int open_ends = 2;
  while (open_ends > 0) {
    if (poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < 2; ++k) {
      if (ends[k].fd < 0 || ends[k].revents == 0) continue;
      const ssize_t got = read(ends[k].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ends[k].fd = -1;
        --open_ends;
        continue;
      }
      relay(buffer, static_cast<std::size_t>(got), k == 1);
    }
  }
}

// The child's start attributes: the default action for SIGPIPE, which a parent that writes
// to a closed output without stopping has set to be ignored.
bool default_sigpipe(posix_spawnattr_t* attributes) {
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  return posix_spawnattr_setsigdefault(attributes, &defaults) == 0 &&
         posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGDEF) == 0;
}

}  // namespace

ChildResult run_child(const ChildRun& run) {
  ChildResult result;
  if (run.args.empty()) {
    result.start_error = EINVAL;
    return result;
  }
  // What we printed so far comes before anything the child prints.
  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<std::string> all = run.args;
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = child_environment(run);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  bool capture = run.output_path.empty() && run.capture_output;
  bool relay = run.output_path.empty() && !run.capture_output && run.relay != nullptr;
  int pipe_ends[2] = {-1, -1};
  int error_ends[2] = {-1, -1};
  if (((capture || relay) && pipe2(pipe_ends, O_CLOEXEC) != 0) || (relay && pipe2(error_ends, O_CLOEXEC) != 0)) {
    result.start_error = errno;
    for (int fd : {pipe_ends[0], pipe_ends[1]}) {
      if (fd >= 0) close(fd);
    }
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  pid_t pid = -1;
  int error = posix_spawn_file_actions_init(&actions);
  if (error == 0) {
    error = posix_spawnattr_init(&attributes);
    if (error == 0) {
      error = set_up_streams(run, pipe_ends[1], error_ends[1], &actions) && default_sigpipe(&attributes)
                  ? 0
                  : errno != 0 ? errno : EINVAL;
      if (error == 0)
        error = posix_spawnp(&pid, all[0].c_str(), &actions, &attributes, argv.data(), envp.data());
      posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  for (int fd : {pipe_ends[1], error_ends[1]}) {
    if (fd >= 0) close(fd);
  }
  if (error != 0) {
    for (int fd : {pipe_ends[0], error_ends[0]}) {
      if (fd >= 0) close(fd);
    }
    result.start_error = error;
    return result;
  }
  result.started = true;
  if (run.cpu_seconds != 0) limit_cpu(pid, run.cpu_seconds);
  if (capture) {
    collect_output(pid, pipe_ends[0], run, result);
    close(pipe_ends[0]);
  }
  if (relay) {
    relay_output(pipe_ends[0], error_ends[0], run.relay);
    close(pipe_ends[0]);
    close(error_ends[0]);
  }

  int wstatus = 0;
  pid_t done;
  do {
    done = waitpid(pid, &wstatus, 0);
  } while (done < 0 && errno == EINTR);
  if (done == pid && WIFEXITED(wstatus)) {
    result.exited = true;
    result.status = WEXITSTATUS(wstatus);
  } else if (done == pid && WIFSIGNALED(wstatus)) {
    result.signal = WTERMSIG(wstatus);
  }
  return result;
}

}  // namespace proc
