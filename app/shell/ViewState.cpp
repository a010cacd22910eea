#include "shell/ViewState.h"

#include <algorithm>

#include "shell/ServerObjectLists.h"

void ResetViewState(ViewState& state) {
  state = ViewState{};
  state.ready = 1;
}

void ServerObjectLists::Replace(const std::vector<std::wstring>& names,
                                const std::vector<std::wstring>& types) {
  Clear();
  const std::size_t n = std::min(names.size(), types.size());
  ServerObjectNames.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(n));
  ServerObjectTypes.assign(types.begin(), types.begin() + static_cast<std::ptrdiff_t>(n));
}

void ServerObjectLists::Clear() {
  ServerObjectNames.clear();
  ServerObjectTypes.clear();
}
