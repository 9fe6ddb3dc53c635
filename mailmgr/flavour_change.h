// Flavour changes in the holding area: packets and attach lists renamed to another flavour,
// and no-send files given their names back; a file whose new name is taken is merged into it.
#pragma once

#include <string>
#include <string_view>

#include "mailmgr/outbounds.h"
#include "mailmgr/zarv_state.h"

namespace zarv {

// What a flavour change makes of the files it renames.
enum class ChangeTarget {
  crash,    // packets CUT, attach lists CLO
  hold,     // HUT, HLO
  direct,   // DUT, DLO
  normal,   // OUT, FLO
  restore,  // no-send names N?? get their names back: N?T becomes ?UT, N?O becomes ?LO
};

// How a change shows on the console: a line per file, or only the normalizing's framing
// lines ("Normalizing ..." and "Normalizing completed", written where the holding area as
// a whole is normalized).
enum class Announce { each_file, normalizing };

// The console word of a change ("CRASH  ", "HOLD   ", "DIRECT ", "UNDO   ").
const char* change_word(ChangeTarget target);

// Renames every file of the outbound that matches the pattern (a bare name pattern) as the
// target says, merging into a file of the new name that exists already, shown as announce
// says. A node whose busy flag another program
// holds keeps its files as they are.
void change_flavour(ZarvState& state, const fido::OutboundDirectory& where, std::string_view pattern,
                    ChangeTarget target, Announce announce);
// The same in the holding area; with Announce::normalizing between its framing lines.
void change_flavour(ZarvState& state, std::string_view pattern, ChangeTarget target, Announce announce);

// Changes one file of the outbound (a bare name) as change_flavour does. True when it was
// renamed or merged; *renamed is then its new bare name, or empty after a merge.
bool change_file_flavour(ZarvState& state, const fido::OutboundDirectory& where, const std::string& name,
                         ChangeTarget target, Announce announce, std::string* renamed);
// The same in the holding area.
bool change_file_flavour(ZarvState& state, const std::string& name, ChangeTarget target, Announce announce,
                         std::string* renamed);

}  // namespace zarv
