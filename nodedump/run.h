// NIMBdump's run: the options, the parameter file of -i, then each file or directory in turn.
#pragma once

#include <string>
#include <vector>

#include "nodedump/dump_state.h"

namespace nodedump {

// Returns the exit status: 0 every file well-formed, 1 a problem found, 2 usage.
int run_nimbdump(DumpState& state, const std::vector<std::string>& args);

}  // namespace nodedump
