// The compile pass: NODELIST.BBS in, NODELIST.IDX and NODELIST.SYS (or the display) out.
#pragma once

#include "nodecomp/flag_table.h"
#include "nodecomp/passwords.h"
#include "nodecomp/run_state.h"

namespace nimbnode {

// Runs one pass of settings.revision (5 or 6). Every failure ends the run through fatal.
// flag_table is loaded here in revision 6.
void compile_nodelist(const Settings& settings, const PasswordList& passwords, FlagTable* flag_table,
                      Counters* counters);

}  // namespace nimbnode
