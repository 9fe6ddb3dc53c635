// Route commands: what each command of a route file does to the holding area, and the passes
// over the prescan and control files.
#pragma once

#include <string>

#include "mailmgr/route_file.h"

namespace zarv {

struct ZarvState;

// Carries out the route file at the path with the schedule tag (0 for none). An empty path
// does nothing; a file that cannot be opened is reported and the run goes on.
void run_route_file(ZarvState& state, const std::string& path, char tag);

// Gives every no-send file of the holding area its normal name back (option -z).
void normalize_holding_area(ZarvState& state);

// Carries out one command line or continuation line.
void carry_out_route_line(ZarvState& state, RouteLine& line, ArchiveTarget& target);

}  // namespace zarv
