// The compile pass: NODELIST.BBS in, NODELIST.IDX and NODELIST.SYS (or the display) out.
#pragma once

#include "nodecomp/nimbnode_state.h"

namespace nimbnode {

// Runs one pass of state->settings.revision (5 or 6), counting into state->counters. The
// flag table is loaded here in revision 6. With -f the new files replace the previous pair
// unless the new list has no entries or fewer than half the previous one's (and -k is not
// given): then the previous pair stays. Every failure ends the run through fatal.
PassEnd compile_nodelist(NimbnodeState* state);

}  // namespace nimbnode
