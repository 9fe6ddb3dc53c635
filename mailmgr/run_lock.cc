// One run at a time per holding area.
#include "mailmgr/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "common/dosfs.h"
#include "common/file_io.h"

namespace zarv {
namespace {

// Between tries the run sleeps 200 ms.
constexpr long kRetryNanoseconds = 200'000'000;

// An empty, non-numeric, negative or over-a-day value falls back to 60; 0 means a single try and
// then timed_out, with no waiting message.
int wait_limit() {
  const char* text = std::getenv("ZARV_LOCK_WAIT");
  if (text == nullptr || *text == '\0') return kLockWaitSeconds;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 0 || value > 24 * 60 * 60) return kLockWaitSeconds;
  return static_cast<int>(value);
}

// The monotonic clock in nanoseconds: a change of the wall clock neither cuts the wait short
// nor makes it longer.
long long monotonic_ns() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

// The directory is opened read-only, so a holding area the run may not write can still be locked.
LockResult lock_holding_area(const std::string& holding, RunLock* lock, LockWaiting waiting) {
  lock->fd = ::open(dos::resolve(holding).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock->fd < 0) return LockResult::failed;
  const int limit = wait_limit();
  const long long give_up = monotonic_ns() + static_cast<long long>(limit) * 1'000'000'000;
  bool said = false;
  for (;;) {
    if (flock(lock->fd, LOCK_EX | LOCK_NB) == 0) return LockResult::held;
    // Only a held lock or an interrupted call is retried; any other error ends in failed with the
    // descriptor closed and errno kept.
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (!said && limit > 0 && waiting != nullptr) waiting(limit);
    said = true;
    // The time is checked after a try, so even a zero limit tries once.
    if (monotonic_ns() >= give_up) {
      ::close(lock->fd);
      lock->fd = -1;
      return LockResult::timed_out;
    }
    struct timespec pause {0, kRetryNanoseconds};
    nanosleep(&pause, nullptr);
  }
  io::close_keeping_errno(lock->fd);
  lock->fd = -1;
  return LockResult::failed;
}

// Nothing happens when no lock is held (fd -1), as after a failed or timed-out lock, so every way
// a run ends may call it.
void unlock_holding_area(RunLock* lock) {
  if (lock->fd < 0) return;
  ::close(lock->fd);
  lock->fd = -1;
}

}  // namespace zarv
