#pragma once
// The names and types of the acquisition objects the streaming server reported last,
// parallel by index (entry i of ServerObjectTypes is the type of entry i of ServerObjectNames,
// e.g. "SEScAcqEnt", "CscAcqEnt", "EventAcqEnt"). Empty at start.
//
// UI thread only, not locked: the streaming client hands a new list over to the UI thread,
// which replaces both lists as a whole; no network thread writes them.

#include <string>
#include <vector>

struct ServerObjectLists {
  std::vector<std::wstring> ServerObjectNames;
  std::vector<std::wstring> ServerObjectTypes;

  /// Clears both lists, then fills them. Only complete pairs are kept, so the two lists stay
  /// parallel even if the server's two replies differ in length.
  void Replace(const std::vector<std::wstring>& names, const std::vector<std::wstring>& types);
  void Clear();
};
