// Zarv's run: banner, options, checks, settings, then the phases in their order.
#pragma once

#include <string>
#include <vector>

#include "mailmgr/zarv_state.h"

namespace zarv {

// How a run of Zarv ends. It returns its status from run_zarv, or ends where it stands
// through end_run when it cannot go on:
//   0  the run went through (messages that could not be packed stay unsent, reported)
//   1  the run stopped: no arguments or an argument that is no option (usage); no parameter
//      file, message path or holding area given; the parameter file cannot be opened or
//      read or has the wrong version; a packet that cannot be made or continued ("Can't
//      create OUT file"); a "leave" whose no-send name is taken ("Could not rename").
constexpr int kExitDone = 0;
constexpr int kExitStopped = 1;

// One run with the arguments (without the program name); returns the exit code.
int run_zarv(ZarvState& state, const std::vector<std::string>& args);

// The phases after the settings print-out, in their order.
void run_phases(ZarvState& state);

// Ends the run with the exit code where it stands, closing the current packet first.
[[noreturn]] void end_run(ZarvState& state, int code);

}  // namespace zarv
