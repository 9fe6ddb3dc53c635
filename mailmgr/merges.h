// Merges in the holding area: a packet or attach list whose contents go into another file of
// the same kind, after which it is deleted.
//
// A merge that worked deletes the old file; one that failed is reported ("Can't merge 'OLD'
// into 'NEW': error") and keeps both as they were. An old file that cannot be deleted after
// its contents went in is reported too ("Can't delete OLD: error") but counts as merged, so
// that its contents are never appended a second time. Either failure is one the run
// carries on past.
#pragma once

#include <string>

#include "mailmgr/zarv_state.h"

namespace zarv {

// True when the file open at fd is a whole packet: a header, whole packed messages and the end
// marker (or bytes that are no packed message this system reads, which a merge keeps whole).
// One that is not (cut off, or too short for a header and an end marker) is set aside: renamed NAME.aside, a name that no search of a run and
// no mailer acts on, with a line saying so (a failure the run carries on past), so that its
// bytes are never merged away and deleted.
bool whole_packet_or_set_aside(ZarvState& state, const std::string& path, int fd);

// Appends the old attach list's lines to the new one and deletes the old. False when
// nothing was merged (both lists stay as they were).
bool merge_attach_lists(ZarvState& state, const std::string& old_path, const std::string& new_path);

// Appends the messages of the old packet to the new one (the old header is dropped) and
// deletes the old packet. On any failure both stay as they were and the new one ends with
// its end marker. False when nothing was merged.
bool merge_packets(ZarvState& state, const std::string& old_path, const std::string& new_path);

// What a rename that fails for another reason than a taken name does to the run. "leave"
// stops it ("Could not rename"): a packet or list that keeps its name is sent by the mailer,
// which the operator asked to keep back. A flavour change carries on ("Can't rename"): the
// file keeps its old flavour and its mail still goes.
enum class RenameFailure { stops_run, carries_on };

enum class Moved { renamed, merged, failed };

// Gives a packet or attach list (an attach list when the new name ends in "O") its new name;
// where a file of that name exists (in any letter case), its contents go into that file
// instead. failed: the merge or the rename failed (reported); a rename that fails with
// RenameFailure::stops_run ends the run.
Moved rename_or_merge(ZarvState& state, const std::string& old_path, const std::string& new_path,
                      RenameFailure on_failure);

}  // namespace zarv
