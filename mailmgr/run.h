// Zarv's run: banner, options, checks, settings, then the phases in their order.
#pragma once

#include <string>
#include <vector>

#include "mailmgr/zarv_state.h"

// One run with the arguments (without the program name); returns the exit code.
int run_zarv(ZarvState& state, const std::vector<std::string>& args);

// The phases after the settings print-out, in their order.
void run_phases(ZarvState& state);
