// A node's address in the network and its text forms.
//
// The full form is "Z:N/M.P" (zone, net, node, point). The zone part and the point part
// may be left out ("N/M", "Z:N/M", "N/M.P"); a part left out is 0, which stands for
// "not known" in the zone and "the node itself" in the point. Numbers are 16-bit as the
// host's files hold them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fido {

// Net and node come first so that NodeAddress{net, node} names a node of an unknown zone.
struct NodeAddress {
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::int16_t zone = 0;   // 0: not known
  std::int16_t point = 0;  // 0: the node itself
  friend bool operator==(const NodeAddress&, const NodeAddress&) = default;
};

// The console form "%4d/%-4d": net right-aligned in four columns, node left-aligned in four.
std::string console_address(NodeAddress address);

// "Z:N/M.P", leaving out a zone of 0 and a point of 0: "2:5020/999", "261/20", "261/20.1".
std::string address_text(NodeAddress address);

// Reads a whole text of one of the forms "N/M", "Z:N/M", "N/M.P", "Z:N/M.P" (decimal
// numbers from 0 to 32767). False for anything else; *address is then left alone.
bool parse_address(std::string_view text, NodeAddress* address);

}  // namespace fido
