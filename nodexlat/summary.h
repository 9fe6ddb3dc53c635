// The summary a run prints at its end on standard output.
#pragma once

#include "nodexlat/xlat_state.h"

namespace nodexlat {

// The list and the diffs applied, the areas kept, the entries by kind (the first five lines
// in the host compiler's words), what was dropped and why, and the files written.
void print_summary(const XlatState& state, const std::vector<std::string>& written);

}  // namespace nodexlat
