// Support for end-to-end tests: running the built programs and finding the real data.
#include "tests/support/e2e.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

// The environment of this process, walked below to build the child's environment.
extern char** environ;

namespace {

// The messages a test writes a moment before it runs Zarv are whole: its runs take no quiet
// window for messages still being written, unless a test gives one itself.
[[maybe_unused]] const int kNoQuietWindow = ::setenv("ZARV_QUIET_SECONDS", "0", 0);

}  // namespace

namespace e2e {
namespace {

// The user and group id the child takes through setpriv when a run asks to be unprivileged and
// this process is root.
constexpr int kUnprivilegedId = 65534;

// Reads both pipes until they close, writing the input as the child takes it.
void pump(int in_fd, const std::string& input, int out_fd, int err_fd, RunResult* result) {
  // How much of the input the child has taken so far; after a short write the next write resumes
  // from here.
  std::size_t sent = 0;
  // With no input, standard input is closed at once, so the child reads end of file instead of
  // waiting on the pipe.
  if (input.empty() && in_fd >= 0) {
    close(in_fd);
    in_fd = -1;
  }
  // Runs until all three descriptors are closed, each marked -1 and dropped from the poll set, so
  // output and errors are drained together and neither pipe fills while the other is being waited
  // on.
  while (out_fd >= 0 || err_fd >= 0 || in_fd >= 0) {
    struct pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_fd >= 0) {
      fds[n] = {out_fd, POLLIN, 0};
      out_i = n++;
    }
    if (err_fd >= 0) {
      fds[n] = {err_fd, POLLIN, 0};
      err_i = n++;
    }
    if (in_fd >= 0) {
      fds[n] = {in_fd, POLLOUT, 0};
      in_i = n++;
    }
    // Waits with no timeout; an interrupted poll is retried, and any other error ends the loop
    // with what was read so far.
    if (poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buf[65536];
    auto drain = [&](int& fd, int idx, std::string& into) {
      // Hang-up and error count as readable, so a closed writer gives a read of zero or less and
      // the descriptor is closed.
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t got = read(fd, buf, sizeof buf);
      if (got > 0) {
        into.append(buf, static_cast<std::size_t>(got));
      } else {
        close(fd);
        fd = -1;
      }
    };
    drain(out_fd, out_i, result->out);
    drain(err_fd, err_i, result->err);
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write(in_fd, input.data() + sent, input.size() - sent);
      if (put > 0) sent += static_cast<std::size_t>(put);
      // A failed write or the whole input sent closes the pipe, which gives the child end of file.
      if (put <= 0 || sent == input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
}

}  // namespace

// Built programs are looked for in NIMB_BIN_DIR; whether the file exists is not checked.
std::string program(const std::string& name) { return std::string(NIMB_BIN_DIR) + "/" + name; }

std::string find_program(const std::string& name) {
  const char* env = getenv("PATH");
  // The system directories are searched after PATH; an unset PATH leaves an empty first entry.
  const std::string path = std::string(env != nullptr ? env : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string candidate = path.substr(start, end - start) + "/" + name;
    // Empty entries, as from an unset PATH or a doubled colon, are skipped rather than taken as
    // the current directory; the first executable match wins.
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

RunResult run(const std::string& name, const std::vector<std::string>& args, const RunOptions& options) {
  RunResult result;
  std::vector<std::string> argv_s;
  // The drop to user 65534 happens only under root; otherwise the flag is ignored and the program
  // runs as this user.
  if (options.unprivileged && geteuid() == 0) {
    argv_s = {"setpriv", "--reuid=" + std::to_string(kUnprivilegedId), "--regid=" + std::to_string(kUnprivilegedId),
              "--clear-groups", "--"};
  }
  argv_s.push_back(name.find('/') == std::string::npos ? program(name) : name);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_s;
  std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  // Prefixes are added last to first, so they keep their order: {a, b} over /usr/bin gives
  // a:b:/usr/bin.
  for (auto it = options.path_prefix.rbegin(); it != options.path_prefix.rend(); ++it) path = *it + ":" + path;
  // A variable the options set replaces the one this process has (the first of a name wins).
  auto set_by_options = [&](const char* entry) {
    const char* eq = std::strchr(entry, '=');
    // The length counts the '=', so HOME=x does not match an option HOMEDIR=y; an entry with no
    // '=' is compared whole.
    const std::size_t length = eq != nullptr ? static_cast<std::size_t>(eq - entry) + 1 : std::strlen(entry);
    // PATH is always dropped here and written once below, with the prefixes.
    if (std::strncmp(entry, "PATH=", 5) == 0) return true;
    for (const std::string& e : options.env) {
      if (e.size() >= length && e.compare(0, length, entry, length) == 0) return true;
    }
    return false;
  };
  for (char** e = environ; *e; ++e) {
    if (!set_by_options(*e)) env_s.push_back(*e);
  }
  env_s.push_back("PATH=" + path);
  // The options' entries follow the copied ones; duplicates among the options themselves are all
  // kept.
  for (const std::string& e : options.env) env_s.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  // O_CLOEXEC keeps every pipe end out of the child apart from the copies the dup2 actions place
  // on 0, 1 and 2.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed here at once; while the parent holds a write end, reading its pipe
  // never sees end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv_s[0] << ": " << std::strerror(rc);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }
  // Input is written and output read in one loop before the wait, so a child blocked on a full
  // pipe is not left waiting on a parent that waits on it.
  pump(in_pipe[1], options.input, out_pipe[0], err_pipe[0], &result);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  // A death by signal reads as 128 plus its number: SIGKILL (9) gives 137.
  if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
  return result;
}

// Like run with only the directory and the flag set: no input, no extra environment, no PATH
// prefixes.
RunResult run_in(const std::string& dir, const std::string& name, const std::vector<std::string>& args,
                 bool unprivileged) {
  RunOptions options;
  options.cwd = dir;
  options.unprivileged = unprivileged;
  return run(name, args, options);
}

std::string shared_data_dir() {
  const char* shared = getenv("NIMB_SHARED_DIR");
  // An empty NIMB_SHARED_DIR counts as unset.
  return (shared && *shared ? std::string(shared) : std::string(NIMB_SOURCE_DIR) + "/../shared") + "/data";
}

}  // namespace e2e
