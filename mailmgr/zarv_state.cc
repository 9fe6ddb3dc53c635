// The state of one run of Zarv.
#include "mailmgr/zarv_state.h"

bool is_own_address(const ParameterData& params, NodeAddress address) {
  for (std::size_t k = 0; k < params.own_count; ++k) {
    if (params.own[k] == address) return true;
  }
  return false;
}
