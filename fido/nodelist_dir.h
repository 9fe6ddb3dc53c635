// The nodelist directory that NIMBxlat and NIMBnode share: one run at a time (a lock on the
// directory, waited for up to a limit that one environment variable sets for both), and what
// a stopped run leaves there: temporaries and second names (NAME.PID.tmp, NAME.PID.old) of a
// process that no longer runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fido {

// How long a run waits for another run's lock on the nodelist directory, in seconds; the
// environment variable gives another limit in whole seconds (0: no wait).
constexpr int kNodelistLockWaitSeconds = 60;
constexpr char kNodelistLockWaitVariable[] = "NIMB_NODELIST_LOCK_WAIT";

// True while a process of that id runs (or cannot be signalled by this one).
bool process_runs(long pid);

// Removes the temporaries and second names in the directory (ending in "/") whose NAME
// mine() accepts and whose process no longer runs. Returns the bare names removed.
std::vector<std::string> remove_dead_run_files(const std::string& dir, bool (*mine)(std::string_view name));

}  // namespace fido
