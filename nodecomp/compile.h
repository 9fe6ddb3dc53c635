// The compile pass: NODELIST.BBS in, NODELIST.IDX and NODELIST.SYS (or the display) out.
#pragma once

#include "nodecomp/nimbnode_state.h"

namespace nimbnode {

// Runs one pass of state->settings.revision (5 or 6), counting into state->counters. The
// flag table is loaded here in revision 6. Every failure ends the run through fatal.
void compile_nodelist(NimbnodeState* state);

}  // namespace nimbnode
