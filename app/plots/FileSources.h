#pragma once
// The File sources of a File plot: its data files (data source 1 and, for the
// cross-correlation histogram, data source 2) and its trigger file, open through the
// data-file interface, and the steps over them: setting a source (the old file closed, the
// new one opened and its type checked), the walk over the trigger file that hands each
// trigger to the plot's ProcessFileTrigger, and the window walks over a data file.
//
// The part is a member of every plot (DisplayPlot::mFileSources; a live plot leaves it
// empty). It writes its plot's source names, trigger type and panel lines (under the plot's
// lock, taken briefly), reports through the plot's ReportError and clears through its
// ClearData. Its texts name the operations as the plot's own:
// "DisplayPlot::SetFileDataSource1() - ...".
//
// Errors: as DisplayPlot: one line reported, -1.
//
// Threads: the UI thread only, like the data-file interface; no plot lock is held across an
// interface call. The file identifiers are UI-thread state, not under the plot's lock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/KorFileIO.h"
#include "plots/CellLists.h"
#include "plots/FileWindow.h"
#include "plots/TriggerWindow.h"
#include "records/KorDataTypes.h"

class DisplayPlot;

/// The absolute path the source `path` names from the working directory now: a relative path
/// joined to it, its "." steps dropped (its ".." steps kept: after a symbolic link they lead
/// elsewhere than the lexical parent). "No Selection", an absolute or empty path as it is.
/// Nothing for a relative path while the working directory cannot be read (removed, say) or
/// its name is no UTF-8 text (Korvantis::Text::PathFromNative): no path the program holds
/// names the file then; `reason` says which ("the working directory ...").
std::optional<std::wstring> AbsoluteSourcePath(const std::wstring& path, std::wstring& reason);

class FileSources {
 public:
  /// `plot` is the plot the part is a member of (nothing of it is used while the plot is
  /// built); `fileIO` must outlive the part.
  FileSources(DisplayPlot& plot, Korvantis::KorFileIO& fileIO);
  /// Closes the files still open: identifiers are a limited resource of the interface. A
  /// failing close has nobody left to tell.
  ~FileSources();
  FileSources(const FileSources&) = delete;
  FileSources& operator=(const FileSources&) = delete;

  // ---- Sources -----------------------------------------------------------------------------
  // Each setter closes the file open for its source, stores "No Selection" and clears the
  // plot's data, then opens `path` and checks its type. On failure the source reads "No
  // Selection", its file is closed and the reason is reported; -1. "No Selection": 0. A
  // relative path is taken as the absolute path it names now (AbsoluteSourcePath): the source
  // holds that, so a setup written from it opens the same file from any working directory. A
  // relative path that names no absolute one is refused like a file that does not open:
  // "<operation>() - Error, the relative path cannot be made absolute, <reason>.  File: <path>".

  /// Data source 1: the spike-file kinds (7-10) take spike files (types 1, 2, 4), the CSC
  /// kinds (11-13) CSC files (type 5), others any record file.
  int SetDataSource1(const std::wstring& path);
  /// Data source 1 of a CSC kind and its sampling frequency, shown in the panel. A file that
  /// gives none (ReadCscSamplingFrequency) is read at kFallbackSamplingFrequency, reported as
  /// "<className>::SetDataSource1() - Error, unable to retrieve sample frequency from data
  /// source(<path>), setting sample frequency to 32767." (the file is kept: 0). "No
  /// Selection" gives frequency 0. -1 when the file is refused.
  int SetCscDataSource1(const std::wstring& path, const wchar_t* className, int& frequency);
  /// Data source 2 (spike files): `source` is the plot's name of it (written under the plot's
  /// lock); the texts name `operation` ("<Class>::<Op>").
  int SetDataSource2(const wchar_t* operation, std::wstring& source, const std::wstring& path);
  /// The trigger file: event files (type "EventAcqEnt") and spike files; the plot's trigger
  /// type follows the file's.
  int SetTriggerSource(const std::wstring& path);

  // ---- Walks -------------------------------------------------------------------------------
  /// Prepares data source 1's window (OpenDataWindow), then WalkTriggerFile.
  int ProcessFileData();
  /// The walk over the trigger file: clears the data, then hands the time of every record
  /// that passes the trigger filters to the plot's ProcessFileTrigger, in file order. Refused
  /// (-1) without a data file. Stops at the first failing read or trigger and returns -1
  /// with one report.
  int WalkTriggerFile();
  /// Prepares the window walks over data source `source`'s file (1 or 2; nothing to do while
  /// none is open): 0. A failing open clears the plot's data and is reported, -1.
  int OpenDataWindow(int source);
  /// Reports "<operation>() - Error, data source <source> has no data file open." naming the
  /// plot; -1.
  int ReportNoDataFile(const wchar_t* operation, int source);

  /// One trigger T of a kind whose data are spikes: every spike of data source `source`'s
  /// file stamped in [T - pre, T + post] (from time 0 for an early trigger) that is no
  /// artifact (0 < d <= artifact) goes to `take(d)`, d = ts - T, once for each time `cells`
  /// selects its cell, in file order. 0; a read that fails is reported, -1.
  template <typename Take>
  int ForEachSpikeOffset(int source, const TriggerWindow& window, const std::vector<int>& cells,
                         uint64_t trigger, Take&& take) {
    std::wstring error;
    const int result = DataWindow(source).Walk(
        window.Start(trigger), window.End(trigger), false,
        [&](const void* record, uint64_t timestamp) {
          const auto offset = static_cast<int64_t>(timestamp - trigger);
          if (window.IsArtifact(offset)) return;
          for (int n = CountSelections(cells, SpikeRecordCell(record)); n > 0; --n) take(offset);
        },
        error);
    return Reported(result, error);
  }
  /// Hands `take(record)` every record of data source 1's file in trigger T's window
  /// [T - pre, T + post] (from time 0 for an early trigger), those stamped at the latest time
  /// before it first (their samples may reach into the window), in file order; `record`
  /// points into the reader's cache, valid until `take` returns. 0; a read that fails is
  /// reported, -1.
  template <typename Take>
  int ForEachCscRecord(const TriggerWindow& window, uint64_t trigger, Take&& take) {
    std::wstring error;
    const int result = DataWindow(1).Walk(
        window.Start(trigger), window.End(trigger), true,
        [&](const void* record, uint64_t) {
          take(*static_cast<const KorDataTypes::CRRec*>(record));
        },
        error);
    return Reported(result, error);
  }

  // ---- State -------------------------------------------------------------------------------
  /// Data source `source`'s file (1 or 2): its identifier (-1: none), its type (Invalid:
  /// none) and the window walks over it (prepared by OpenDataWindow).
  int DataFileId(int source = 1) const { return Data(source).id; }
  KorDataTypes::KorDataType DataFileType(int source = 1) const { return Data(source).type; }
  FileWindow& DataWindow(int source = 1) { return Data(source).window; }
  /// The trigger file's identifier; -1: none.
  int TriggerFileId() const { return mTriggerFileId; }
  Korvantis::KorFileIO& FileIO() const { return mFileIO; }

 private:
  struct DataFile {
    explicit DataFile(Korvantis::KorFileIO& fileIO) : window(fileIO) {}
    int id = -1;
    KorDataTypes::KorDataType type = KorDataTypes::Invalid;
    FileWindow window;
  };
  /// The data files a source takes.
  enum class Accepted { Any, Spike, Csc };

  DataFile& Data(int source) { return source == 2 ? mData2 : mData1; }
  const DataFile& Data(int source) const { return source == 2 ? mData2 : mData1; }
  /// The body of the data-source setters: `source` is the plot's name of the source and
  /// `property` its panel line.
  int SetSource(const wchar_t* operation, std::wstring& source, int property,
                const std::wstring& path, Accepted accepted, DataFile& file);
  /// Closes the file open in `fileId` (a failing close is reported, the set goes on); -1 after.
  void CloseSourceFile(const wchar_t* operation, const std::wstring& oldPath, int& fileId);
  /// Opens `path` into `fileId`, reads its type and its header: 0, or -1 reported with
  /// `fileId` -1 (also for a file whose extension names a record type but which holds none).
  int OpenSourceFile(const wchar_t* operation, const std::wstring& path, int& fileId,
                     KorDataTypes::KorDataType& type);
  /// Reports that the relative `path` names no absolute path, and why (AbsoluteSourcePath's
  /// `reason`); -1.
  int RefuseRelativePath(const wchar_t* operation, const std::wstring& path,
                         const std::wstring& reason);
  /// Reports `refusal` and closes `fileId` again (-1 after); -1.
  int RefuseSourceFile(std::wstring refusal, int& fileId);
  /// Timestamp and cell of record `index` of a spike file of `fileType`; -1 (reported) on
  /// failure or for a type that is not a spike type.
  int GetSpikeDataFromFile(int index, KorDataTypes::KorDataType fileType, int fileId,
                           uint64_t& timestamp, int& cell);
  /// 0 for a `result` of 0; otherwise `error` reported, -1.
  int Reported(int result, const std::wstring& error);

  DisplayPlot& mPlot;
  Korvantis::KorFileIO& mFileIO;
  DataFile mData1;
  DataFile mData2;
  int mTriggerFileId = -1;
};
