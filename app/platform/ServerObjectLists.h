#pragma once
// The names and types of the acquisition objects the streaming server reported last,
// parallel by index (entry i of ServerObjectTypes is the type of entry i of ServerObjectNames,
// e.g. "SEScAcqEnt", "CscAcqEnt", "EventAcqEnt"). Empty at start.
//
// UI thread only, not locked: the streaming client hands a new list over to the UI thread,
// which replaces both lists as a whole; no network thread writes them.

#include <string>
#include <vector>

/// Names an unset data or trigger source; the first value of every source.
inline constexpr wchar_t kNoSelection[] = L"No Selection";
/// The object type of an event source (a trigger source of this type counts event records).
inline constexpr wchar_t kEventAcqEnt[] = L"EventAcqEnt";

struct ServerObjectLists {
  std::vector<std::wstring> ServerObjectNames;
  std::vector<std::wstring> ServerObjectTypes;

  /// Clears both lists, then fills them. Only complete pairs are kept, so the two lists stay
  /// parallel even if the server's two replies differ in length.
  void Replace(const std::vector<std::wstring>& names, const std::vector<std::wstring>& types);
  void Clear();
  /// Index of the first entry of ServerObjectNames equal to `name` (exact, case counting), or
  /// -1 when there is none.
  int IndexOf(const std::wstring& name) const;
};
