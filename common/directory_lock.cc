// One run at a time per directory.
#include "common/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "common/dosfs.h"
#include "common/file_io.h"

namespace dirlock {
namespace {

// The pause between tries: 0.2 seconds.
constexpr long kRetryNanoseconds = 200'000'000;
// 86400 seconds, the longest wait the environment may give.
constexpr long kLongestWait = 24 * 60 * 60;

// The monotonic clock in nanoseconds: a change of the wall clock neither cuts the wait short
// nor makes it longer.
long long monotonic_ns() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

int wait_seconds(const char* variable, int default_seconds) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == '\0') return default_seconds;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // Trailing text, a negative value or one past a day gives the default; "30s" gives the default.
  if (*end != '\0' || value < 0 || value > kLongestWait) return default_seconds;
  return static_cast<int>(value);
}

LockResult lock_directory(const std::string& directory, int wait_seconds, void (*waiting)(), DirectoryLock* lock) {
  lock->fd = ::open(dos::resolve(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock->fd < 0) return LockResult::failed;
  // The deadline is fixed before the first try; with 0 seconds, a busy lock means one failed try
  // and then timed_out.
  const long long give_up = monotonic_ns() + static_cast<long long>(wait_seconds) * 1'000'000'000;
  bool said = false;
  for (;;) {
    if (flock(lock->fd, LOCK_EX | LOCK_NB) == 0) return LockResult::held;
    // EWOULDBLOCK means another run holds the lock and EINTR just retries; any other error fails.
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (monotonic_ns() >= give_up) {
      ::close(lock->fd);
      lock->fd = -1;
      return LockResult::timed_out;
    }
    // waiting runs at most once per call, on the first busy try.
    if (!said && waiting != nullptr) waiting();
    said = true;
    struct timespec pause {0, kRetryNanoseconds};
    nanosleep(&pause, nullptr);
  }
  // The failed flock's errno is kept for the caller.
  io::close_keeping_errno(lock->fd);
  lock->fd = -1;
  return LockResult::failed;
}

void unlock_directory(DirectoryLock* lock) {
  // A lock not held, or already given up, is left alone, so a second call does nothing.
  if (lock->fd < 0) return;
  ::close(lock->fd);
  lock->fd = -1;
}

}  // namespace dirlock
