#pragma once
// The checks a reader makes before it touches its file, and their one-line texts, shared by
// the record-file, raw-data, QCC and Persyst readers. The order is fixed: shut down first (a
// shut-down reader's file is closed, so initialising it would fail), then initialised.
//
// Each text is "<operation> - Error, <state> and therefore <target>.  FilePath: <path>",
// operation being the class and operation as the reader names them ("FileReader::ReduceMemory()").

#include <string>
#include <string_view>

namespace Korvantis::ReaderAccess {

/// What the refused operation would have reached, as its text names it.
enum class Target {
  kRecords,        ///< "cannot access any records"
  kTimestamps,     ///< "cannot access any timestamps"
  kRecordStorage,  ///< "cannot modify record storage"
};

/// "... file reader object has been shut down and therefore <target>.  FilePath: <path>"
std::wstring ShutDownText(std::wstring_view operation, Target target, std::wstring_view path);
/// "... this class has not yet been initialized and therefore <target>.  FilePath: <path>"
std::wstring NotInitializedText(std::wstring_view operation, Target target, std::wstring_view path);
/// "... file header could not initialize and therefore cannot read the file.  FilePath: <path>"
std::wstring HeaderNotInitializedText(std::wstring_view operation, std::wstring_view path);

/// Both checks: shutDown refuses with ShutDownText, then a non-zero init() with
/// NotInitializedText; the text goes to fail(), whose result is returned. 0: go on.
template <class Init, class Fail>
int Check(bool shutDown, Init&& init, std::wstring_view operation, Target target,
          std::wstring_view path, Fail&& fail) {
  if (shutDown) [[unlikely]]
    return fail(ShutDownText(operation, target, path));
  if (init() != 0) [[unlikely]]
    return fail(NotInitializedText(operation, target, path));
  return 0;
}

}  // namespace Korvantis::ReaderAccess
