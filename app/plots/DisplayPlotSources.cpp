// Where a plot's records come from: the live sources (streams of the server's objects), the
// File sources (data and trigger files through the data-file interface), reconnection, and
// the walk over a trigger file.

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "plots/DisplayPlot.h"

using KorDataTypes::KorDataType;

namespace {

constexpr wchar_t kSEScAcqEnt[] = L"SEScAcqEnt";
constexpr wchar_t kSTScAcqEnt[] = L"STScAcqEnt";
constexpr wchar_t kTTScAcqEnt[] = L"TTScAcqEnt";

bool IsSpikeFileType(KorDataType type) {
  return type == KorDataTypes::SingleElectrode || type == KorDataTypes::Stereotrode ||
         type == KorDataTypes::Tetrode;
}

}  // namespace

std::wstring FileNameOfPath(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// ---- Live sources ---------------------------------------------------------------------------

int DisplayPlot::SetStrevaDataSource1(const std::wstring& name) {
  {
    std::lock_guard lock(mLock);
    if (name == mDataSource1) return 0;
  }
  // The client calls run without the plot lock: a batch in delivery holds it.
  mDataSource1Stream.Take(name, mServerObjects, mStreams);
  {
    std::lock_guard lock(mLock);
    mDataSource1 = name;
    mPropertyValues[kDataSource1Property] = name;
    OnDataSource1ChangedLocked();
  }
  ClearData();
  return 0;
}

int DisplayPlot::SetStrevaTriggerSource(const std::wstring& name) {
  {
    std::lock_guard lock(mLock);
    if (name == mTriggerSource) return 0;
  }
  const int index = mTriggerSourceStream.Take(name, mServerObjects, mStreams);
  {
    std::lock_guard lock(mLock);
    mTriggerSource = name;
    mTriggerSourceType = index >= 0 ? mServerObjects.ServerObjectTypes[index] : kNoSelection;
    mPropertyValues[kTriggerSourceProperty] = name;
    UpdatePropertiesText();
  }
  ClearData();
  return 0;
}

int DisplayPlot::ConnectDataSources() {
  if (!mIsLive) return SetDataSource1(GetDataSource1());
  std::wstring source;
  std::wstring trigger;
  {
    std::lock_guard lock(mLock);
    source = mDataSource1;
    trigger = mTriggerSource;
  }
  // Sources set while disconnected (or on another server) get their streams now; a source
  // the new server does not list gives its stream up.
  mDataSource1Stream.Take(source, mServerObjects, mStreams);
  const int index = mTriggerSourceStream.Take(trigger, mServerObjects, mStreams);
  std::lock_guard lock(mLock);
  mTriggerSourceType = index >= 0 ? mServerObjects.ServerObjectTypes[index] : kNoSelection;
  UpdatePropertiesText();
  OnConnectedLocked();
  return 0;
}

void DisplayPlot::DisconnectDataSources() {
  if (!mIsLive) return;
  SetDataSource1(kNoSelection);
  if (HasTriggerPlotType(mPlotType)) SetTriggerSource(kNoSelection);
}

// ---- File sources ---------------------------------------------------------------------------

namespace {

std::wstring InvalidFileTypeText(const wchar_t* operation, KorDataType type, const wchar_t* what) {
  return fmt::format(L"{}() - Error, invalid filetype({}), file must be a {}.", operation,
                     static_cast<int>(type), what);
}

}  // namespace

void DisplayPlot::CloseSourceFile(const wchar_t* operation, const std::wstring& oldPath,
                                  int& fileId) {
  if (fileId == -1) return;
  if (mFileIO.CloseKorInputFile(fileId) != 0) {
    ReportError(fmt::format(L"{}() - Error closing file. File: {}, FileID: {}, ErrorMsg: {}",
                            operation, oldPath, fileId, mFileIO.GetLastErrorMessage()));
  }
  fileId = -1;
}

int DisplayPlot::OpenSourceFile(const wchar_t* operation, const std::wstring& path, int& fileId,
                                KorDataType& type) {
  if (mFileIO.OpenKorInputFile(path.c_str(), fileId) != 0) {
    fileId = -1;
    ReportError(fmt::format(L"{}() - Error opening file. File: {}, ErrorMsg: {}", operation, path,
                            mFileIO.GetLastErrorMessage()));
    return -1;
  }
  if (mFileIO.GetFiletype(fileId, type) != 0) {
    return RefuseSourceFile(
        fmt::format(
            L"{}() - Error retrieving file type. File: {}, FileID: {}, ErrorMsg: {}",
            operation, path, fileId, mFileIO.GetLastErrorMessage()),
        fileId);
  }
  // The open looks only at the extension: reading the header now refuses a file that is no
  // record file when it is chosen, not at its first calculation.
  int records = 0;
  if (mFileIO.GetNumRecordsInFile(fileId, records) != 0) {
    return RefuseSourceFile(
        fmt::format(L"{}() - Error, the file is not a readable data file. File: {}, FileID: {}, "
                    L"ErrorMsg: {}",
                    operation, path, fileId, mFileIO.GetLastErrorMessage()),
        fileId);
  }
  return 0;
}

int DisplayPlot::RefuseSourceFile(std::wstring refusal, int& fileId) {
  ReportError(std::move(refusal));
  mFileIO.CloseKorInputFile(fileId);
  fileId = -1;
  return -1;
}

int DisplayPlot::SetFileDataSource1(const std::wstring& path, int& fileId, KorDataType& fileType) {
  SourceFiles accepted = SourceFiles::Any;
  if (IsSpikeFilePlotType(mPlotType)) accepted = SourceFiles::Spike;
  // These kinds read every record as a continuously sampled block: a smaller record would be
  // read past its end.
  if (IsCscFilePlotType(mPlotType)) accepted = SourceFiles::Csc;
  return SetFileSource(L"DisplayPlot::SetFileDataSource1", mDataSource1, kDataSource1Property,
                       path, accepted, fileId, fileType);
}

int DisplayPlot::SetFileSource(const wchar_t* operation, std::wstring& source, int property,
                               const std::wstring& path, SourceFiles accepted, int& fileId,
                               KorDataType& fileType) {
  fileType = KorDataTypes::Invalid;
  std::wstring oldPath;
  {
    std::lock_guard lock(mLock);
    oldPath = source;
  }
  CloseSourceFile(operation, oldPath, fileId);
  {
    std::lock_guard lock(mLock);
    source = kNoSelection;
    mPropertyValues[property] = kNoSelection;
  }
  ClearData();
  if (path == kNoSelection) return 0;

  KorDataType type = KorDataTypes::Invalid;
  if (OpenSourceFile(operation, path, fileId, type) != 0) return -1;
  if (accepted == SourceFiles::Spike && !IsSpikeFileType(type)) {
    return RefuseSourceFile(InvalidFileTypeText(operation, type, L"spike data file"), fileId);
  }
  if (accepted == SourceFiles::Csc && type != KorDataTypes::CSC) {
    return RefuseSourceFile(InvalidFileTypeText(operation, type, L"CSC data file"), fileId);
  }
  fileType = type;
  std::lock_guard lock(mLock);
  source = path;
  mPropertyValues[property] = FileNameOfPath(path);
  return 0;
}

int DisplayPlot::SetFileTriggerSource(const std::wstring& path, int& fileId) {
  constexpr wchar_t kOperation[] = L"DisplayPlot::SetFileTriggerSource";
  std::wstring oldPath;
  std::wstring oldType;
  GetTriggerSource(oldPath, oldType);
  CloseSourceFile(kOperation, oldPath, fileId);
  {
    std::lock_guard lock(mLock);
    mTriggerSource = kNoSelection;
    mTriggerSourceType = kNoSelection;
    mPropertyValues[kTriggerSourceProperty] = kNoSelection;
    UpdatePropertiesText();
  }
  ClearData();
  if (path == kNoSelection) return 0;

  KorDataType type = KorDataTypes::Invalid;
  if (OpenSourceFile(kOperation, path, fileId, type) != 0) return -1;
  const wchar_t* sourceType = nullptr;
  switch (type) {
    case KorDataTypes::Event: sourceType = kEventAcqEnt; break;
    case KorDataTypes::SingleElectrode: sourceType = kSEScAcqEnt; break;
    case KorDataTypes::Stereotrode: sourceType = kSTScAcqEnt; break;
    case KorDataTypes::Tetrode: sourceType = kTTScAcqEnt; break;
    default:
      return RefuseSourceFile(InvalidFileTypeText(kOperation, type, L"spike or event data file"),
                              fileId);
  }
  std::lock_guard lock(mLock);
  mTriggerSource = path;
  mTriggerSourceType = sourceType;
  mPropertyValues[kTriggerSourceProperty] = FileNameOfPath(path);
  UpdatePropertiesText();
  return 0;
}

// ---- The trigger-file walk --------------------------------------------------------------------

int DisplayPlot::ProcessFileData(int triggerFileId) {
  ClearData();
  // Without a data file every trigger would fail: say so once instead.
  if (mDataFileId == -1) return ReportNoDataFile(L"DisplayPlot::ProcessFileData", 1);
  int count = 0;
  if (mFileIO.GetNumRecordsInFile(triggerFileId, count) != 0) {
    ReportError(mFileIO.GetLastErrorMessage());
    return -1;
  }
  const TriggerFilter filter = CopyTriggerFilter();
  if (filter.IsEventSource()) {
    for (int i = 0; i < count; ++i) {
      void* data = nullptr;
      if (mFileIO.GetDataFromIndex(triggerFileId, i, data) != 0) {
        ReportError(mFileIO.GetLastErrorMessage());
        return -1;
      }
      // The record points into the reader's cache: read what is needed before the next call.
      const auto& event = *static_cast<const KorDataTypes::EventRec*>(data);
      if (!filter.AcceptsEvent(event)) continue;
      if (ProcessFileTrigger(event.TimeStamp) != 0) return -1;
    }
    return 0;
  }
  KorDataType type = KorDataTypes::Invalid;
  if (mFileIO.GetFiletype(triggerFileId, type) != 0) {
    ReportError(mFileIO.GetLastErrorMessage());
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    uint64_t timestamp = 0;
    int cell = 0;
    if (GetSpikeDataFromFile(i, type, triggerFileId, timestamp, cell) != 0) return -1;
    if (!filter.AcceptsCell(static_cast<uint32_t>(cell))) continue;
    if (ProcessFileTrigger(timestamp) != 0) return -1;
  }
  return 0;
}

int DisplayPlot::ReportNoDataFile(const wchar_t* operation, int source) {
  ReportError(fmt::format(L"{}() - Error, data source {} has no data file open.  mPlotName: {}",
                          operation, source, GetPlotName()));
  return -1;
}

int DisplayPlot::OpenFileWindow(FileWindow& window, int fileId, KorDataType fileType) {
  if (fileId == -1) return 0;
  std::wstring error;
  if (window.Open(fileId, fileType, error) == 0) return 0;
  ClearData();
  ReportError(error);
  return -1;
}

int DisplayPlot::GetSpikeDataFromFile(int index, KorDataType fileType, int fileId,
                                      uint64_t& timestamp, int& cell) {
  if (!IsSpikeFileType(fileType)) {
    ReportError(fmt::format(L"DisplayPlot::GetSpikeDataFromFile() - Error, invalid filetype({})",
                            static_cast<int>(fileType)));
    return -1;
  }
  void* data = nullptr;
  // The one-record form fails also when no record comes back, with its own text.
  if (mFileIO.GetDataFromIndex(fileId, index, data) != 0) {
    ReportError(mFileIO.GetLastErrorMessage());
    return -1;
  }
  // Spike records of the three types share their first 16 bytes.
  const auto& spike = *static_cast<const KorDataTypes::SERec*>(data);
  timestamp = spike.TimeStamp;
  cell = static_cast<int>(spike.CellNumber);
  return 0;
}
