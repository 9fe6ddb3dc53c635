// The nodelist directory: what a stopped run left there.
#include "fido/nodelist_dir.h"

#include <signal.h>

#include <cerrno>

#include "common/dosfs.h"
#include "fido/holding_names.h"

namespace fido {

// Signal 0 only tests whether the process exists. EPERM means it exists under another user, so it
// counts as running. Ids of 0 or below are refused because kill gives them a process-group
// meaning.
bool process_runs(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::vector<std::string> remove_dead_run_files(const std::string& dir, bool (*mine)(std::string_view name)) {
  std::vector<std::string> removed;
  for (const std::string& name : dos::find_files(dir + "*.*")) {
    std::string_view base;
    long pid = 0;
    // A file is removed only when its name parses as a run name, its NAME is accepted and its
    // process has gone. Removals that fail are left out of the returned list.
    if (!parse_run_name(name, &base, &pid) || !mine(base) || process_runs(pid)) continue;
    if (dos::remove_file(dir + name)) removed.push_back(name);
  }
  return removed;
}

}  // namespace fido
