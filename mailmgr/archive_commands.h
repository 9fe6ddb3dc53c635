// Mail archive commands of route files: "arcto", "hold" and "crash" bundle the normal packets
// of a line's nodes into the mail archive of the archive target; "onehold" and "onecrash"
// give every selected node a mail archive of its own.
#pragma once

#include "mailmgr/route_file.h"

namespace zarv {

struct ZarvState;

// "arcto" (flavour D), "hold" (H) and "crash" (C). Called for the command line and for every
// continuation line that is carried out. line.list is the line's node list, read entry by
// entry with entries_left and next_entry into line.entry (which begins as the own address);
// line.number is the line number for messages. The target is not set after the command word
// (and stays unset until an entry sets it); the action sets it from the line's first entry,
// and the interpreter keeps it across continuation lines until the next command word.
void archive_to_target(ZarvState& state, RouteLine& line, ArchiveTarget& target, char flavour);

// "onehold" (flavour H) and "onecrash" (C): each entry of the line's node list.
void archive_each_node(ZarvState& state, RouteLine& line, char flavour);

}  // namespace zarv
