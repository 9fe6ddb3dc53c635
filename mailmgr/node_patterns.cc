// The holding-area names a node-list entry of a route file selects.
#include "mailmgr/node_patterns.h"

#include "common/ascii.h"
#include "fido/holding_names.h"

namespace zarv {

std::string entry_stem(const NodeSpec& entry, std::int16_t own_net) {
  if (entry.net == OURNET) return fido::number_hex(own_net) + "*.";
  if (entry.net == ALL || entry.net == OTHERS) return "*.";
  if (!is_number(entry.net)) return "";
  if (entry.node == ALL || entry.node == OTHERS) return fido::number_hex(entry.net) + "*.";
  if (!is_number(entry.node)) return "";
  return fido::number_hex(entry.net) + fido::number_hex(entry.node) + ".";
}

bool stays_put(std::string_view extension) {
  switch (ascii::upper(extension.empty() ? '\0' : extension[0])) {
    case 'H':
    case 'N':
    case 'M':
    case 'P':
    case 'R':
      return true;
    default:
      return false;
  }
}

}  // namespace zarv
