// A node for the mail manager's fuzz targets: parameter file, message path and a holding
// area with every kind of file (packets of each flavour, whole, cut off, empty and not
// packets at all; attach and request lists; no-send names; mail archives; busy flags of
// another program, fresh and stale; a merge a stopped run left; temporaries and bundles),
// laid anew in a scratch directory for each input, and a run state set up for it.
#pragma once

#include <string>
#include <vector>

#include "mailmgr/zarv_state.h"

namespace fuzz {

struct ZarvNode {
  std::string root;      // the node's directory (the run's current directory), ending in "/"
  std::string messages;  // the message path
  std::string holding;   // the holding area
};

// Lays the node out anew: messages in the message path and files in the holding area (bare
// name, bytes) besides, or in the place of, the ones every node has.
using NamedFiles = std::vector<std::pair<std::string, std::string>>;
ZarvNode lay_out_zarv_node(const NamedFiles& messages, const NamedFiles& holding = {});

// A run state for the node, as the command line and the parameter file would set it.
void set_up_zarv_state(const ZarvNode& node, zarv::ZarvState* state);

// What a run must leave in the holding area however it ended: no temporary file of its own
// and no busy flag of its own.
void check_zarv_leftovers(const ZarvNode& node);

// Puts the directory of the target program (and its plain/ folder before it, where there is
// one) first on PATH, so that the archiver built beside it is the one run (argv0: the
// target's path as started).
void find_programs_beside(const char* argv0);

}  // namespace fuzz
