// Returning a run's state to its start.
#include "nodecomp/nimbnode_state.h"

namespace nimbnode {

void reset_state(NimbnodeState* state) {
  clear_passwords(&state->passwords);
  *state = NimbnodeState{};
}

}  // namespace nimbnode
