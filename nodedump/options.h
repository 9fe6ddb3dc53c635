// NIMBdump's command line: options in the family's style (a letter with its value glued on),
// --json, and the files and directories to read.
#pragma once

#include <string>
#include <vector>

#include "nodedump/dump_state.h"

namespace nodedump {

extern const char kUsage[];

enum class Parsed { run, help, version, usage };

// Reads the arguments into the settings; *why says what is wrong for usage.
Parsed parse_options(const std::vector<std::string>& args, Settings* settings, std::string* why);

}  // namespace nodedump
