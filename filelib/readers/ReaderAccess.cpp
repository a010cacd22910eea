/*
 * Builds the one-line refusal texts the readers report. Each goes through Line, which joins
 * operation, state, target and path in a fixed pattern.
 */
#include "readers/ReaderAccess.h"

namespace Korvantis::ReaderAccess {

namespace {

std::wstring_view TargetText(Target target) {
  switch (target) {
    case Target::kTimestamps: return L"cannot access any timestamps";
    case Target::kRecordStorage: return L"cannot modify record storage";
    case Target::kRecords: break;
  }
  // kRecords, and any value outside the enum, fall through to the records text.
  return L"cannot access any records";
}

std::wstring Line(std::wstring_view operation, std::wstring_view state, std::wstring_view target,
                  std::wstring_view path) {
  // E.g. operation "FileReader::ReduceMemory()", the shut-down state and kRecords give
  // "FileReader::ReduceMemory() - Error, file reader object has been shut down and therefore
  // cannot access any records.  FilePath: " followed by the path.
  std::wstring line(operation);
  line.append(L" - Error, ").append(state).append(L" and therefore ").append(target);
  line.append(L".  FilePath: ").append(path);
  return line;
}

}  // namespace

std::wstring ShutDownText(std::wstring_view operation, Target target, std::wstring_view path) {
  return Line(operation, L"file reader object has been shut down", TargetText(target), path);
}

std::wstring NotInitializedText(std::wstring_view operation, Target target,
                                std::wstring_view path) {
  return Line(operation, L"this class has not yet been initialized", TargetText(target), path);
}

std::wstring HeaderNotInitializedText(std::wstring_view operation, std::wstring_view path) {
  return Line(operation, L"file header could not initialize", L"cannot read the file", path);
}

}  // namespace Korvantis::ReaderAccess
