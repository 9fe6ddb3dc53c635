// A node's address in the network.
#include "mailmgr/node_address.h"

#include <cstdio>

std::string address_text(NodeAddress address) {
  char text[16];
  std::snprintf(text, sizeof text, "%4d/%-4d", address.net, address.node);
  return text;
}
