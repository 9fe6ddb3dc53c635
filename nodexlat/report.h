// The program's warnings and errors: one line each on standard error, "NIMBxlat: TEXT".
#pragma once

#include <string_view>

namespace nodexlat {

void report(std::string_view text);

}  // namespace nodexlat
