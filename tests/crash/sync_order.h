// The order of a run's destructive steps and its syncs, from a trace replayed on the
// power-cut simulator's disk (power_cut.h).
//
// A destructive step takes away what a message was until then: a write into a stored message
// the node held before the run (a Sent mark), an unlink of a *.MSG in the message path, an
// unlink or a truncation of a packet (?UT, N?T, a bundle packet *.PKT), a mail archive
// (*.MO0 to *.MO9) or a list (?LO, N?O, REQ) in the holding area or its outbounds, and a rename
// that replaces a file there. What replaces it is every pending write to a file of the
// holding area and its outbounds, and every pending creation, rename, link and mkdir there.
// Left out of both (neither destroyed nor replacing): busy flags ("*.bsy*") and lock files ("*.lck", "*.lock") with every file
// that is ever named so in the run (a flag's template or temporary), and the archiver's
// work directory (a name beginning with a dot and what is under it: scratch whose result
// reaches the holding area by a rename, which counts). A step is early when any of that is
// pending (not yet made durable by an fsync of the file and its directory, or a syncfs) when it
// comes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/crash/fs_trace.h"
#include "tests/crash/power_cut.h"

namespace crash {

struct OrderResult {
  int destructive = 0;  // destructive steps of the run
  int early = 0;        // of those, made while what replaces them was pending
  std::string first;    // the first early step, with one call it came before the sync of
  std::map<std::string, int> early_by_kind;  // "a write into msg/*.MSG", "an unlink of hold/*.OUT", ...
  std::vector<std::string> steps;            // every early step, when asked for
};

// Replays calls on disk (loaded with the node before the run) and judges each destructive step.
OrderResult check_order(const std::vector<SysCall>& calls, Disk* disk, bool every_step = false);

// The kinds of names, for the order and for reports.
bool is_stored_message_path(const Disk& disk, const std::string& path);
bool in_holding_area(const Disk& disk, const std::string& path);

}  // namespace crash
