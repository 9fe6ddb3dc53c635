// The archives a stopped run left: finished or undone from their bundle records, above the
// records' text (bundle_records.h) and the archiving itself (archive.h).
#pragma once

#include "mailmgr/zarv_state.h"

namespace zarv {

// Finishes or undoes every archive a stopped run left in the holding area: the work
// directory is emptied; where a record's archive was replaced, the archive is listed (unless
// the mailer has sent and truncated it) and the bundle packets the record marks as held are
// removed; every other bundle packet a record names goes back as its node's normal packet. A
// target or node whose busy flag another program holds is left for the next run. Comes after
// recover_merges.
void recover_bundles(ZarvState& state);

}  // namespace zarv
