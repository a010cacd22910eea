/*
 * Keeps names and types the same length: Replace copies only complete pairs, and IndexOf searches
 * the names alone, so an index it returns also picks the matching type.
 */
#include "platform/ServerObjectLists.h"

#include <algorithm>
#include <cstddef>

void ServerObjectLists::Replace(const std::vector<std::wstring>& names,
                                const std::vector<std::wstring>& types) {
  Clear();
  // Five names and three types give n = 3, so the last two names are dropped.
  const std::size_t n = std::min(names.size(), types.size());
  ServerObjectNames.assign(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(n));
  ServerObjectTypes.assign(types.begin(), types.begin() + static_cast<std::ptrdiff_t>(n));
}

void ServerObjectLists::Clear() {
  ServerObjectNames.clear();
  ServerObjectTypes.clear();
}

int ServerObjectLists::IndexOf(const std::wstring& name) const {
  const auto it = std::find(ServerObjectNames.begin(), ServerObjectNames.end(), name);
  return it == ServerObjectNames.end() ? -1 : static_cast<int>(it - ServerObjectNames.begin());
}
