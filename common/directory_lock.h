// One run at a time per directory: a run holds an advisory lock (flock) on the directory
// itself for its whole life. The system releases it when the process ends in any way, so a
// run that was killed never blocks the next one, and no file is made for it.
#pragma once

#include <string>

namespace dirlock {

enum class LockResult { held, timed_out, failed };

// The lock a run holds: the open directory.
struct DirectoryLock {
  int fd = -1;
};

// The wait in whole seconds that the environment variable gives (0 to 86400), else the
// default.
int wait_seconds(const char* variable, int default_seconds);

// Takes the lock of the directory (found without regard to case). When another run holds
// it, calls waiting() once (when given) and tries again until wait_seconds have passed.
// failed: errno says why the directory could not be opened or locked.
LockResult lock_directory(const std::string& directory, int wait_seconds, void (*waiting)(), DirectoryLock* lock);

// Gives the lock up.
void unlock_directory(DirectoryLock* lock);

}  // namespace dirlock
