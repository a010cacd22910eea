/*
 * Returns the shared view record to zero, with the ready flag set.
 */
#include "shell/ViewState.h"

void ResetViewState(ViewState& state) {
  state = ViewState{};
  // Set after the wholesale reset, which would otherwise clear it back to 0.
  state.ready = 1;
}
