// The holding-area names a node-list entry of a route file selects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fido/node_address.h"
#include "mailmgr/route_file.h"
#include "mailmgr/zarv_state.h"

namespace zarv {

// The name pattern (without directory) that an entry selects, up to and including the dot
// before the extension: "%04x%04x." for a node, "%04x*." for a net, "*." for every net.
// Empty when the entry selects nothing. A node part OTHERS selects every node of the net, as
// ALL does; "ournet" is the own net.
std::string entry_stem(const NodeSpec& entry, std::int16_t own_net);

// True for the extensions of files that the node commands pass over: hold files, no-send
// names, mail archives, requests and the like (first letter H, N, M, P or R).
bool stays_put(std::string_view extension);

// The one node a command's entry names (the node polled, the target of "routeto" or of an
// archive command). False where it names many ("ournet" names many as well), with
// "ERR: can't use `ALL' or `OTHERS' in WORD , line N" written and a failure counted; false
// alone where it names none.
bool one_node(ZarvState& state, const NodeSpec& entry, const char* word, int line, fido::NodeAddress* node);

}  // namespace zarv
