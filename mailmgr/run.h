// Zarv's run: banner, options, checks, settings, then the phases in their order.
#pragma once

#include <string>
#include <vector>

#include "mailmgr/zarv_state.h"

namespace zarv {

// How a run of Zarv ends. It returns its status from run_zarv, or ends where it stands
// through end_run when it cannot go on:
//   0  the run went through; nodes whose busy flag another program held were left for
//      the next run, which is normal
//   1  the run stopped: no arguments or an argument that is no option (usage); no parameter
//      file, message path or holding area given; the parameter file cannot be opened or
//      read, is short or has the wrong version; the node settings file cannot be read or
//      holds an error; the log cannot be opened; a packet that cannot be made or continued
//      ("Can't create OUT file"); "leave" could not rename a file for another reason than
//      its no-send name being taken ("Could not rename")
//   2  the run went through but carried on past failures, each reported where it happened:
//      a message path that does not exist, a route file that cannot be opened or a line of
//      it that cannot be understood, ARCA err#N, a rename, merge or delete that failed, a
//      busy flag that could not be made, an attached file that is missing, an attach list
//      that could not be written, a message that could not be packed or marked, an option
//      that is not understood (-k)
//   3  another run held the holding area for longer than it waits; nothing was touched
// A run stopped by SIGTERM, SIGINT or SIGHUP removes its busy flags and ends with 128 plus
// the signal number.
constexpr int kExitDone = 0;
constexpr int kExitStopped = 1;
constexpr int kExitCarriedOn = 2;
constexpr int kExitLocked = 3;

// One run with the arguments (without the program name); returns the exit code.
int run_zarv(ZarvState& state, const std::vector<std::string>& args);

// The phases after the settings print-out, in their order.
void run_phases(ZarvState& state);

// Ends the run with the exit code where it stands, closing the current packet first.
[[noreturn]] void end_run(ZarvState& state, int code);

// How end_run leaves: the process exits unless a harness that runs the program's phases
// many times in one process (a fuzz target) gives a function of its own, which must not
// return. nullptr gives the process exit back.
using RunExit = void (*)(int code);
void set_run_exit(RunExit leave);

}  // namespace zarv
