// Zarv's command line: the usage text, option parsing and the settings print-out.
#pragma once

#include <string>
#include <vector>

#include "mailmgr/zarv_state.h"

namespace zarv {

// The usage text, all four pieces.
extern const char kZarvUsage[];

// The info file of a run without -i: the current directory with a trailing separator,
// title-cased; empty when the directory's path takes 79 characters or more.
std::string default_info_file();

// Reads the arguments (without the program name) into the settings, from left to right;
// "-k" writes its notice. False on an argument that is no option of the table.
bool parse_options(const std::vector<std::string>& args, Settings* settings);

// The settings print-out.
void print_settings(const Settings& settings);

}  // namespace zarv
