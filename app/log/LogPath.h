#pragma once
// How a log path given by the user is taken apart. Both '/' and '\' separate directories.

#include <string>

struct LogPathParts {
  /// The directory up to and including its last separator, with every '\' turned into '/';
  /// empty when the path has none.
  std::wstring directory;
  /// The last component without its extension (text from its last '.' on); may be empty.
  std::wstring name;
  /// The path is absolute (begins with '/'): only then does its directory count.
  bool absolute = false;
};

LogPathParts SplitLogPath(const std::wstring& path);
