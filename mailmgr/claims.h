// A node's busy flag taken before its files are changed and given back; a flag that cannot
// be made counts as a failure the run carries on past. Above the state and the busy flags,
// which know nothing of each other.
#pragma once

#include "fido/node_address.h"
#include "mailmgr/zarv_state.h"

namespace zarv {

// Takes the node's busy flag before its files in its outbound are changed. False when
// the node is to be left alone: another program holds its flag, or the flag could not be
// made (a failure the run carries on past).
bool claim(ZarvState& state, fido::NodeAddress node);

// A node's flag taken for one change inside a larger one: the node may be the one whose
// flag the larger change holds (an archive's target among its packets), and then the flag
// stays until that change gives it back.
struct InnerClaim {
  bool ok = false;         // the node's files may be changed
  bool held_before = false;
};

InnerClaim claim_inner(ZarvState& state, fido::NodeAddress node);

void release_inner(ZarvState& state, fido::NodeAddress node, const InnerClaim& c);

}  // namespace zarv
