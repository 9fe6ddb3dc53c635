// NIMBxlat's command line: NIMBxlat [-cCONTROL] [-oDIR] [-k] INPUT..., --help and --version.
#pragma once

#include <string>
#include <vector>

#include "nodexlat/xlat_state.h"

namespace nodexlat {

extern const char kUsage[];

// Reads the arguments (without the program name). False with the reason on a usage error.
bool parse_options(const std::vector<std::string>& args, Options* options, std::string* error);

}  // namespace nodexlat
