// The operator's control file (NIMBXLAT.CTL), read through the settings reader:
//   address Z:N/M               the own address (required)
//   keep zone Z                 keep a zone; keep region [Z:]R and keep net [Z:]N keep a
//                               region or a net (of the own zone without Z:); several keep
//                               lines add up; without any, the own zone is kept
//   dial PREFIX COST [REPL]     a phone that starts with PREFIX gets REPL (or nothing) in
//                               its place, at COST; the first rule that matches counts
//   dial default COST [PREFIX]  a phone that no rule matches gets PREFIX in front, at COST;
//                               without it such a phone stays as it stands at cost 0
//   unpublished-cost COST       the cost of entries without a phone to dial (default 0)
//   baud LISTED WRITTEN         the speed written for a listed one
//   hold unpublished|keep|drop  Hold nodes (default unpublished)
//   down drop|unpublished|keep  Down nodes (default drop)
//   ip-only unpublished|keep|drop  phones 000-... (default unpublished)
#pragma once

#include <string>

#include "fido/settings_file.h"
#include "nodexlat/xlat_state.h"

namespace nodexlat {

// Reads the control file into *control; false with the error (file, line, what was expected).
bool read_control_file(const std::string& path, Control* control, fido::SettingsError* error);

}  // namespace nodexlat
