/*
 * Splits at the last '/' or '\' and then at the last '.' of what follows: "C:\logs\run.old.log"
 * gives directory "C:/logs/" and name "run.old", and is not absolute.
 */
#include "log/LogPath.h"

LogPathParts SplitLogPath(const std::wstring& path) {
  LogPathParts parts;
  const std::size_t lastSeparator = path.find_last_of(L"/\\");
  std::wstring last = path;
  if (lastSeparator != std::wstring::npos) {
    parts.directory = path.substr(0, lastSeparator + 1);
    for (wchar_t& c : parts.directory) {
      if (c == L'\\') c = L'/';
    }
    last = path.substr(lastSeparator + 1);
  }
  const std::size_t dot = last.rfind(L'.');
  parts.name = dot == std::wstring::npos ? last : last.substr(0, dot);
  parts.absolute = !path.empty() && path.front() == L'/';
  return parts;
}
