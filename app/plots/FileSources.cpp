/*
 * Sets a File plot's data and trigger sources and walks its trigger file. Each setter first
 * resolves the given path to an absolute one. It then closes the old file, sets the plot's source
 * name and panel line to "No Selection" under the plot's lock and clears the plot's data, and only
 * then opens and type-checks the new file. The source name is written back only after every check
 * has passed. The walk reads trigger records by index and hands each accepted timestamp to the
 * plot's ProcessFileTrigger, stopping at the first failure. Every failure is reported through the
 * plot's ReportError and returns -1, and a file identifier of -1 means no file is open.
 */
#include "plots/FileSources.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "plots/CscSources.h"
#include "plots/DisplayPlot.h"
#include "plots/PlotType.h"
#include "text/KorText.h"

using KorDataTypes::KorDataType;

namespace {

// The trigger-type names the trigger filter gets for the three spike file types; an event file
// gets kEventAcqEnt instead.
constexpr wchar_t kSEScAcqEnt[] = L"SEScAcqEnt";
constexpr wchar_t kSTScAcqEnt[] = L"STScAcqEnt";
constexpr wchar_t kTTScAcqEnt[] = L"TTScAcqEnt";

// The three spike record types; both the data-source check and GetSpikeDataFromFile rely on it
// before reading a record as an SERec.
bool IsSpikeFileType(KorDataType type) {
  return type == KorDataTypes::SingleElectrode || type == KorDataTypes::Stereotrode ||
         type == KorDataTypes::Tetrode;
}

// The type is printed as its integer value, so the text names even a type that has no name.
std::wstring InvalidFileTypeText(const wchar_t* operation, KorDataType type, const wchar_t* what) {
  return fmt::format(L"{}() - Error, invalid filetype({}), file must be a {}.", operation,
                     static_cast<int>(type), what);
}

}  // namespace

std::optional<std::wstring> AbsoluteSourcePath(const std::wstring& path, std::wstring& reason) {
  // These come back unchanged because callers compare the result against kNoSelection, so that
  // text must never be joined to the directory.
  if (path.empty() || path.front() == L'/' || path == kNoSelection) return path;
  std::error_code ec;
  // The error_code form does not throw; the directory is read on each call, so the same relative
  // path can resolve to another file after the working directory changes.
  const std::filesystem::path directory = std::filesystem::current_path(ec);
  if (ec) {
    reason = L"the working directory cannot be read (" + Korvantis::Text::Utf8ToWide(ec.message()) +
             L")";
    return std::nullopt;
  }
  // With working directory /data, "./run/x" gives the steps ".", "run" and "x" and becomes
  // /data/run/x, while "../x" becomes /data/../x.
  std::filesystem::path absolute = directory;
  // Only the "." steps go: a ".." after a symbolic link leads elsewhere than the lexical parent.
  for (const std::filesystem::path& step :
       std::filesystem::path(Korvantis::Text::PathToNative(path))) {
    // An empty step, which comes from a trailing separator, is skipped too, so no separator is
    // appended.
    if (!step.empty() && step != ".") absolute /= step;
  }
  // The file is opened, and the setup written, from the wide path: it must turn back into
  // these very bytes. The steps joined came from a wide path; only the directory can fail.
  if (std::optional<std::wstring> wide = Korvantis::Text::PathFromNative(absolute.string())) {
    return wide;
  }
  // Reached only for a relative path, when the directory's bytes give no wide text.
  reason = fmt::format(
      L"the name of the working directory ({}) is not UTF-8 text, and no path of this program "
      L"can name a file in it",
      Korvantis::Text::Utf8ToWide(directory.string()));
  return std::nullopt;
}

// Both data files build their window over the same interface; the plot is only stored here.
FileSources::FileSources(DisplayPlot& plot, Korvantis::KorFileIO& fileIO)
    : mPlot(plot), mFileIO(fileIO), mData1(fileIO), mData2(fileIO) {}

FileSources::~FileSources() {
  if (mData2.id != -1) mFileIO.CloseKorInputFile(mData2.id);
  if (mData1.id != -1) mFileIO.CloseKorInputFile(mData1.id);
  if (mTriggerFileId != -1) mFileIO.CloseKorInputFile(mTriggerFileId);
}

// ---- Sources ---------------------------------------------------------------------------------

void FileSources::CloseSourceFile(const wchar_t* operation, const std::wstring& oldPath,
                                  int& fileId) {
  // With no file open there is nothing to close and nothing to report.
  if (fileId == -1) return;
  // The identifier is reset below even when the close fails, so the setter goes on as if the file
  // were closed.
  if (mFileIO.CloseKorInputFile(fileId) != 0) {
    mPlot.ReportError(fmt::format(L"{}() - Error closing file. File: {}, FileID: {}, ErrorMsg: {}",
                                  operation, oldPath, fileId, mFileIO.GetLastErrorMessage()));
  }
  fileId = -1;
}

int FileSources::OpenSourceFile(const wchar_t* operation, const std::wstring& path, int& fileId,
                                KorDataType& type) {
  if (mFileIO.OpenKorInputFile(path.c_str(), fileId) != 0) {
    // Reset so that callers and the destructor see no file open after a failed open.
    fileId = -1;
    mPlot.ReportError(fmt::format(L"{}() - Error opening file. File: {}, ErrorMsg: {}", operation,
                                  path, mFileIO.GetLastErrorMessage()));
    return -1;
  }
  // From here on the file is open, so each refusal goes through RefuseSourceFile, which closes it
  // again.
  if (mFileIO.GetFiletype(fileId, type) != 0) {
    return RefuseSourceFile(
        fmt::format(L"{}() - Error retrieving file type. File: {}, FileID: {}, ErrorMsg: {}",
                    operation, path, fileId, mFileIO.GetLastErrorMessage()),
        fileId);
  }
  // The open looks only at the extension: reading the header now refuses a file that is no
  // record file when it is chosen, not at its first calculation.
  int records = 0;
  // The count itself is discarded; only whether the header reads matters.
  if (mFileIO.GetNumRecordsInFile(fileId, records) != 0) {
    return RefuseSourceFile(
        fmt::format(L"{}() - Error, the file is not a readable data file. File: {}, FileID: {}, "
                    L"ErrorMsg: {}",
                    operation, path, fileId, mFileIO.GetLastErrorMessage()),
        fileId);
  }
  return 0;
}

int FileSources::RefuseRelativePath(const wchar_t* operation, const std::wstring& path,
                                    const std::wstring& reason) {
  mPlot.ReportError(
      fmt::format(L"{}() - Error, the relative path cannot be made absolute, {}.  File: {}",
                  operation, reason, path));
  return -1;
}

int FileSources::RefuseSourceFile(std::wstring refusal, int& fileId) {
  mPlot.ReportError(std::move(refusal));
  // The close result is not checked; the identifier becomes -1 either way.
  mFileIO.CloseKorInputFile(fileId);
  fileId = -1;
  return -1;
}

int FileSources::SetDataSource1(const std::wstring& path) {
  Accepted accepted = Accepted::Any;
  const int plotType = mPlot.GetPlotType();
  if (IsSpikeFilePlotType(plotType)) accepted = Accepted::Spike;
  // These kinds read every record as a continuously sampled block: a smaller record would be
  // read past its end.
  if (IsCscFilePlotType(plotType)) accepted = Accepted::Csc;
  return SetSource(L"DisplayPlot::SetFileDataSource1", mPlot.mDataSource1, kDataSource1Property,
                   path, accepted, mData1);
}

int FileSources::SetCscDataSource1(const std::wstring& path, const wchar_t* className,
                                   int& frequency) {
  // Starts at 0 so that "No Selection" and a refused file both leave the panel at kNotAvailable.
  frequency = 0;
  const int result = SetDataSource1(path);
  // A result of 0 with no file open is the "No Selection" case, so no frequency is read.
  if (result == 0 && mData1.id != -1) {
    frequency = ReadCscSamplingFrequency(mFileIO, mData1.id);
    if (frequency <= 0) {
      frequency = kFallbackSamplingFrequency;
      // The plot's own line: the library's last error may be older than this file. It names
      // the file as the source holds it (absolute).
      mPlot.ReportError(fmt::format(
          L"{}::SetDataSource1() - Error, unable to retrieve sample frequency from data "
          L"source({}), setting sample frequency to {}.",
          className, mPlot.GetDataSource1(), kFallbackSamplingFrequency));
    }
  }
  // The panel line is written in every case, so a refused file never leaves an earlier file's
  // frequency showing.
  std::lock_guard lock(mPlot.mLock);
  mPlot.SetPropertyLocked(kSamplingFrequencyProperty, frequency > 0
                                                          ? Korvantis::Text::FormatInt(frequency)
                                                          : std::wstring(kNotAvailable));
  return result == 0 ? 0 : -1;
}

int FileSources::SetDataSource2(const wchar_t* operation, std::wstring& source,
                                const std::wstring& path) {
  return SetSource(operation, source, kDataSource2Property, path, Accepted::Spike, mData2);
}

int FileSources::SetSource(const wchar_t* operation, std::wstring& source, int property,
                           const std::wstring& given, Accepted accepted, DataFile& file) {
  std::wstring unresolved;  // why `given` names no absolute path
  // Resolved before anything closes, but a failure is reported only after the old file is closed
  // and cleared, so a bad path still leaves the source at "No Selection".
  const std::optional<std::wstring> resolved = AbsoluteSourcePath(given, unresolved);
  file.type = KorDataTypes::Invalid;
  std::wstring oldPath;
  {
    // The name is plot state under the plot's lock; it is copied out so the lock is not held
    // during the interface call in CloseSourceFile.
    std::lock_guard lock(mPlot.mLock);
    oldPath = source;
  }
  CloseSourceFile(operation, oldPath, file.id);
  {
    std::lock_guard lock(mPlot.mLock);
    source = kNoSelection;
    mPlot.SetPropertyLocked(property, kNoSelection);
  }
  mPlot.ClearData();
  if (!resolved) return RefuseRelativePath(operation, given, unresolved);
  const std::wstring& path = *resolved;
  // "No Selection" was chosen: the old file is already closed and nothing is opened.
  if (path == kNoSelection) return 0;

  KorDataType type = KorDataTypes::Invalid;
  if (OpenSourceFile(operation, path, file.id, type) != 0) return -1;
  if (accepted == Accepted::Spike && !IsSpikeFileType(type)) {
    return RefuseSourceFile(InvalidFileTypeText(operation, type, L"spike data file"), file.id);
  }
  if (accepted == Accepted::Csc && type != KorDataTypes::CSC) {
    return RefuseSourceFile(InvalidFileTypeText(operation, type, L"CSC data file"), file.id);
  }
  // Set only after the checks, so on any refusal file.type stays Invalid from above.
  file.type = type;
  std::lock_guard lock(mPlot.mLock);
  source = path;
  // The panel shows only the file name, while the source keeps the absolute path.
  mPlot.SetPropertyLocked(property, FileNameOfPath(path));
  return 0;
}

int FileSources::SetTriggerSource(const std::wstring& given) {
  constexpr wchar_t kOperation[] = L"DisplayPlot::SetFileTriggerSource";
  std::wstring unresolved;  // why `given` names no absolute path
  const std::optional<std::wstring> resolved = AbsoluteSourcePath(given, unresolved);
  std::wstring oldPath;
  std::wstring oldType;
  // The old path serves only to name the file if its close fails.
  mPlot.GetTriggerSource(oldPath, oldType);
  CloseSourceFile(kOperation, oldPath, mTriggerFileId);
  {
    std::lock_guard lock(mPlot.mLock);
    mPlot.mTriggerSource = kNoSelection;
    // The trigger type is reset along with the path, so a refused file leaves no stale trigger
    // type.
    mPlot.mTriggerFilter.sourceType = kNoSelection;
    mPlot.SetPropertyLocked(kTriggerSourceProperty, kNoSelection);
    mPlot.UpdatePropertiesText();
  }
  mPlot.ClearData();
  if (!resolved) return RefuseRelativePath(kOperation, given, unresolved);
  const std::wstring& path = *resolved;
  if (path == kNoSelection) return 0;

  KorDataType type = KorDataTypes::Invalid;
  if (OpenSourceFile(kOperation, path, mTriggerFileId, type) != 0) return -1;
  const wchar_t* sourceType = nullptr;
  // A tetrode file, for example, makes the trigger type kTTScAcqEnt; a CSC file falls to the
  // default case and is closed again.
  switch (type) {
    case KorDataTypes::Event: sourceType = kEventAcqEnt; break;
    case KorDataTypes::SingleElectrode: sourceType = kSEScAcqEnt; break;
    case KorDataTypes::Stereotrode: sourceType = kSTScAcqEnt; break;
    case KorDataTypes::Tetrode: sourceType = kTTScAcqEnt; break;
    default:
      return RefuseSourceFile(InvalidFileTypeText(kOperation, type, L"spike or event data file"),
                              mTriggerFileId);
  }
  std::lock_guard lock(mPlot.mLock);
  mPlot.mTriggerSource = path;
  mPlot.mTriggerFilter.sourceType = sourceType;
  mPlot.SetPropertyLocked(kTriggerSourceProperty, FileNameOfPath(path));
  mPlot.UpdatePropertiesText();
  return 0;
}

// ---- Walks -----------------------------------------------------------------------------------

int FileSources::ProcessFileData() {
  // Returns 0 when no data file is open, and WalkTriggerFile then refuses the walk with its own
  // line.
  if (OpenDataWindow(1) != 0) return -1;
  return WalkTriggerFile();
}

int FileSources::WalkTriggerFile() {
  // Cleared before any check, so a refused walk also leaves the plot empty.
  mPlot.ClearData();
  // Without a data file every trigger would fail: say so once instead.
  if (mData1.id == -1) return ReportNoDataFile(L"DisplayPlot::ProcessFileData", 1);
  const int triggerFileId = mTriggerFileId;
  int count = 0;
  // The count is read afresh on each walk instead of being kept from when the file was opened.
  if (mFileIO.GetNumRecordsInFile(triggerFileId, count) != 0) {
    mPlot.ReportError(mFileIO.GetLastErrorMessage());
    return -1;
  }
  // Copied once, so every record of this walk is judged by the same filter.
  const TriggerFilter filter = mPlot.CopyTriggerFilter();
  if (filter.IsEventSource()) {
    for (int i = 0; i < count; ++i) {
      void* data = nullptr;
      if (mFileIO.GetDataFromIndex(triggerFileId, i, data) != 0) {
        mPlot.ReportError(mFileIO.GetLastErrorMessage());
        return -1;
      }
      // The record points into the reader's cache: read what is needed before the next call.
      const auto& event = *static_cast<const KorDataTypes::EventRec*>(data);
      if (!filter.AcceptsEvent(event)) continue;
      if (mPlot.ProcessFileTrigger(event.TimeStamp) != 0) return -1;
    }
    return 0;
  }
  // The type is read from the file here rather than kept from SetTriggerSource; only the spike
  // branch needs it.
  KorDataType type = KorDataTypes::Invalid;
  if (mFileIO.GetFiletype(triggerFileId, type) != 0) {
    mPlot.ReportError(mFileIO.GetLastErrorMessage());
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    uint64_t timestamp = 0;
    int cell = 0;
    if (GetSpikeDataFromFile(i, type, triggerFileId, timestamp, cell) != 0) return -1;
    if (!filter.AcceptsCell(static_cast<uint32_t>(cell))) continue;
    if (mPlot.ProcessFileTrigger(timestamp) != 0) return -1;
  }
  return 0;
}

int FileSources::ReportNoDataFile(const wchar_t* operation, int source) {
  mPlot.ReportError(
      fmt::format(L"{}() - Error, data source {} has no data file open.  mPlotName: {}", operation,
                  source, mPlot.GetPlotName()));
  return -1;
}

int FileSources::OpenDataWindow(int source) {
  DataFile& file = Data(source);
  // No file open is not a failure here; the callers decide whether that is allowed.
  if (file.id == -1) return 0;
  std::wstring error;
  if (file.window.Open(file.id, file.type, error) == 0) return 0;
  // Cleared on failure so that nothing from an earlier calculation stays shown.
  mPlot.ClearData();
  mPlot.ReportError(error);
  return -1;
}

int FileSources::GetSpikeDataFromFile(int index, KorDataType fileType, int fileId,
                                      uint64_t& timestamp, int& cell) {
  // Without this guard a record of another type would be read as an SERec.
  if (!IsSpikeFileType(fileType)) {
    mPlot.ReportError(
        fmt::format(L"DisplayPlot::GetSpikeDataFromFile() - Error, invalid filetype({})",
                    static_cast<int>(fileType)));
    return -1;
  }
  void* data = nullptr;
  // The one-record form fails also when no record comes back, with its own text.
  if (mFileIO.GetDataFromIndex(fileId, index, data) != 0) {
    mPlot.ReportError(mFileIO.GetLastErrorMessage());
    return -1;
  }
  // Spike records of the three types share their first 16 bytes.
  const auto& spike = *static_cast<const KorDataTypes::SERec*>(data);
  timestamp = spike.TimeStamp;
  cell = static_cast<int>(spike.CellNumber);
  return 0;
}

int FileSources::Reported(int result, const std::wstring& error) {
  // Used by the window templates in the header, so a failed walk gives exactly one report.
  if (result == 0) return 0;
  mPlot.ReportError(error);
  return -1;
}
