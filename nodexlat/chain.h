// From the inputs to the list to translate: the newest full list is the base, its CRC is
// verified, and the diffs whose first lines chain from it are applied in chain order, each
// result verified in turn.
#pragma once

#include "nodexlat/xlat_state.h"

namespace nodexlat {

// Fills state->list. Returns kExitDone, or (after reporting) kExitInput when there is no
// list or two different lists share the newest date, kExitCrc on a CRC mismatch without
// -k, kExitDiff when a diff does not apply or does not chain.
int reach_newest_list(XlatState* state);

}  // namespace nodexlat
