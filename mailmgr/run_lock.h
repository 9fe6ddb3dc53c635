// One run at a time per holding area: a run holds an advisory lock on the holding area's
// directory itself for its whole life. The system releases it when the process ends in any
// way, so a run that was killed never blocks the next one; and no file is made for it, so
// the lock works in a holding area the run may not write and leaves nothing behind.
#pragma once

#include <string>

namespace zarv {

// How long a run waits for another run's lock before it gives up, in seconds. The
// environment variable ZARV_LOCK_WAIT (whole seconds) sets another limit.
constexpr int kLockWaitSeconds = 60;

enum class LockResult { held, timed_out, failed };

// The lock a run holds: the open directory.
struct RunLock {
  int fd = -1;
};

// Called once when another run holds the lock and the run begins to wait, with the longest
// wait in seconds.
using LockWaiting = void (*)(int seconds);

// Takes the lock of the holding area, waiting for another run to end.
LockResult lock_holding_area(const std::string& holding, RunLock* lock, LockWaiting waiting = nullptr);

// Gives the lock up.
void unlock_holding_area(RunLock* lock);

}  // namespace zarv
