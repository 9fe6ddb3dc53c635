// A node's address in the network: its net number and node number.
#pragma once

#include <cstdint>
#include <string>

struct NodeAddress {
  std::int16_t net = 0;
  std::int16_t node = 0;
  friend bool operator==(const NodeAddress&, const NodeAddress&) = default;
};

// The console form "%4d/%-4d": net right-aligned in four columns, node left-aligned in four.
std::string address_text(NodeAddress address);
