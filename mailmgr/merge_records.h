// Records of merges in progress: before the contents of a file go into another of its kind,
// a record "SOURCE.merge" in the holding area says where the target ended, so that a run
// stopped half-way never leaves the contents in both files.
//
// A record is one line: "P TARGET OFFSET" for a packet (OFFSET: where its end marker was)
// or "L TARGET OFFSET" for an attach list (OFFSET: its length), TARGET being the target's
// bare name when it lies in the source's directory, or "../DIR/NAME" when it lies in a
// directory beside it (the outbound of another zone), ended by LF. It is written before the
// first byte is appended and removed after the source was deleted.
#pragma once

#include <cstdint>
#include <string>

#include "mailmgr/zarv_state.h"

namespace zarv {

enum class MergeKind : char { packet = 'P', list = 'L' };

// Writes the record of a merge of source (a path in an outbound) into target (in the same
// directory or one beside it). False with errno set when it could not be written whole
// (nothing is left of it then), or (EXDEV) when the target lies elsewhere.
bool write_merge_record(const std::string& source, const std::string& target, MergeKind kind, std::int64_t offset);

// Removes the record of the source's merge.
void remove_merge_record(const std::string& source);

// Finishes or undoes every merge a stopped run left in the outbounds: where the source is
// still there, the target is cut back to where it ended before (so the source's contents are
// in one file only); then the record goes. Also removes the temporary files a stopped run
// left. A node whose busy flag another program holds is left for the next run.
void recover_merges(ZarvState& state);

}  // namespace zarv
