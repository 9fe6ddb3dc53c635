// A node's busy flag taken before its files are changed and given back.
#include "mailmgr/claims.h"

#include "mailmgr/busy_flags.h"
#include "mailmgr/outbounds.h"

namespace zarv {

bool claim(ZarvState& state, fido::NodeAddress node) {
  switch (claim_node(state.busy, node_directory(state, node), node)) {
    case Claim::held:
      return true;
    case Claim::busy:
      return false;
    case Claim::failed:
      carried_on(state);
      return false;
  }
  return false;
}

InnerClaim claim_inner(ZarvState& state, fido::NodeAddress node) {
  InnerClaim c;
  c.held_before = holds_node(state.busy, node);
  c.ok = claim(state, node);
  return c;
}

void release_inner(ZarvState& state, fido::NodeAddress node, const InnerClaim& c) {
  if (c.ok && !c.held_before) release_node(state.busy, node);
}

}  // namespace zarv
