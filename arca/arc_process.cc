// arc as a child process: posix_spawn file actions set up its directory and streams.
#include "arca/arc_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace arca {

namespace {

constexpr char kNoInput[] = "/dev/null";

// The child's standard input from /dev/null, its output and errors appended to the log,
// then its working directory: the log's path is taken from ARCA's own directory.
bool set_up_child(const ArcRun& run, posix_spawn_file_actions_t* actions) {
  return posix_spawn_file_actions_addopen(actions, STDIN_FILENO, kNoInput, O_RDONLY, 0) == 0 &&
         posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, run.log_path.c_str(),
                                          O_WRONLY | O_CREAT | O_APPEND, 0600) == 0 &&
         posix_spawn_file_actions_adddup2(actions, STDOUT_FILENO, STDERR_FILENO) == 0 &&
         posix_spawn_file_actions_addchdir_np(actions, run.directory.c_str()) == 0;
}

}  // namespace

int run_arc_child(const ArcRun& run, const std::vector<std::string>& args) {
  // What ARCA printed so far comes before anything the child might print.
  std::fflush(stdout);
  std::fflush(stderr);
  std::vector<std::string> all{run.program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  pid_t pid = -1;
  bool started = set_up_child(run, &actions) &&
                 posix_spawnp(&pid, run.program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started) return -1;

  if (run.cpu_seconds != 0) {
    // Set just after the start: the limit counts the child's CPU time from its start, so it
    // still bounds the whole run. A child that has ended already needs none.
    struct rlimit cpu;
    if (prlimit(pid, RLIMIT_CPU, nullptr, &cpu) == 0 &&
        (cpu.rlim_max == RLIM_INFINITY || cpu.rlim_max > run.cpu_seconds)) {
      cpu.rlim_cur = run.cpu_seconds;
      prlimit(pid, RLIMIT_CPU, &cpu, nullptr);
    }
  }

  int status = -1;
  int wstatus = 0;
  pid_t done;
  do {
    done = waitpid(pid, &wstatus, 0);
  } while (done < 0 && errno == EINTR);
  if (done == pid && WIFEXITED(wstatus)) status = WEXITSTATUS(wstatus);
  return status;
}

}  // namespace arca
