// The raw list translated: NODELIST.BBS and nodelist.fon from its lines, as the control
// file says, with the counts of what was written and dropped.
//
//   raw keyword       NODELIST.BBS
//   Zone              COUNTRY
//   Region            REGION
//   Host              HOST
//   Hub               HUB
//   (none)            a node line
//   Pvt               a node line with the phone -Unpublished- at the unpublished cost
//   Hold, Down        as the control file says: unpublished, kept or dropped
//   Boss, Point, and  dropped (the nodes after a Boss line are points); unknown keywords,
//   others            ";E" comment lines and malformed lines are counted with their numbers
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nodexlat/xlat_state.h"

namespace nodexlat {

// Translates the lines (line 1 is the header) into bbs and fon; warnings go to standard
// error (a net number that two kept zones share, more entries than the host counts).
void translate_list(const Control& control, const std::vector<std::string_view>& lines, std::string* bbs,
                    std::string* fon, Counts* counts);

}  // namespace nodexlat
