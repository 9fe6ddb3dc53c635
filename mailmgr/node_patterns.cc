// The holding-area names a node-list entry of a route file selects.
#include "mailmgr/node_patterns.h"

#include "common/ascii.h"
#include "common/console.h"
#include "fido/holding_names.h"

namespace zarv {

// OURNET is checked before the number tests so that "ournet" takes the own net; a net that is
// neither a keyword nor a number selects nothing, and so does a node part that is neither.
std::string entry_stem(const NodeSpec& entry, std::int16_t own_net) {
  if (entry.net == OURNET) return fido::number_hex(own_net) + "*.";
  if (entry.net == ALL || entry.net == OTHERS) return "*.";
  if (!is_number(entry.net)) return "";
  if (entry.node == ALL || entry.node == OTHERS) return fido::number_hex(entry.net) + "*.";
  if (!is_number(entry.node)) return "";
  return fido::number_hex(entry.net) + fido::number_hex(entry.node) + ".";
}

bool stays_put(std::string_view extension) {
  // An empty extension becomes NUL and falls to false; the letter is upper-cased, so "hut" stays
  // put as "HUT" does.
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

bool one_node(ZarvState& state, const NodeSpec& entry, const char* word, int line, fido::NodeAddress* node) {
  // The keywords are tested before the number test so that a keyword entry is reported and
  // counted; a part that is simply no number returns false below without a message.
  if (entry.net == ALL || entry.net == OTHERS || entry.net == OURNET || entry.node == ALL || entry.node == OTHERS) {
    con_printf("ERR: can't use `ALL' or `OTHERS' in %s , line %d\r\n", word, line);
    carried_on(state);
    return false;
  }
  if (!is_number(entry.net) || !is_number(entry.node)) return false;
  *node = fido::NodeAddress{static_cast<std::int16_t>(entry.net), static_cast<std::int16_t>(entry.node), entry.zone};
  return true;
}

}  // namespace zarv
