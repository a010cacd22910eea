#pragma once
// What the live and File continuous-channel overlays share: one trace per processed trigger,
// holding every sample of data source 1 whose time lies in the trigger's window [T - pre,
// T + post] (offset from T - pre in microseconds, and the value; a sample whose time before
// truncation lies past T + post is left out, see CscSampleWalk), all traces drawn on top of
// each other; the window setters, the zoom, the panel, the dialog, the export of the values
// (one trace a row) and the setup lines but the kind's own.
//
// Memory is bounded: a trace keeps at most SampleLimits::perTrace samples (its first ones) and
// all traces together at most SampleLimits::total. When a live trace would pass the total, the
// oldest traces are dropped to make room; a File trace that would pass it is not kept (the
// earlier triggers' traces stay). Either cut is logged once at WARNING until the data are next
// cleared. Without memory for a trace the trace is dropped, with a WARNING, and the plot goes
// on. 10 bytes a sample: the defaults hold a 120 s window at 32 kHz in one trace, and 1000
// traces of the default 700 ms window, in about 340 MB at most.
//
// Defaults: -300 ms..+400 ms, zoom -32767..32767, Goldenrod.
//
// Threads and locks: as DisplayPlot; the traces are under mLock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plots/CscSampleWalk.h"
#include "plots/WaveformPlot.h"

/// The samples of one trigger's window as they are gathered: offsets from the window start
/// (microseconds) and values, in time order, at most `limit` of them.
class OverlayTrace {
 public:
  OverlayTrace(const CscWindow& window, std::size_t limit) : mWindow(window), mLimit(limit) {}

  /// Appends the valid samples of `record` (at `period` microseconds each) that lie in the
  /// window, up to the limit. Room for the whole window is made when the first sample comes.
  void AddRecord(const KorDataTypes::CRRec& record, double period);

  std::size_t Size() const { return times.size(); }
  /// Whether the limit left samples out.
  bool Cut() const { return mCut; }
  /// Whether room for a sample could not be made (the trace is incomplete).
  bool OutOfMemory() const { return mOutOfMemory; }

  std::vector<int64_t> times;
  std::vector<int16_t> values;

 private:
  void MakeRoom(double period);

  CscWindow mWindow;
  std::size_t mLimit;
  bool mCut = false;
  bool mOutOfMemory = false;
};

class CscOverlayPlot : public WaveformPlot {
 public:
  static constexpr ColorRef kForegroundColor = 0x20A5DA;  ///< Goldenrod
  static constexpr int kDefaultZoom = 32767;

  /// The most samples the traces keep.
  struct SampleLimits {
    std::size_t perTrace;
    std::size_t total;
  };
  static constexpr SampleLimits kDefaultSampleLimits{std::size_t{1} << 22, std::size_t{1} << 25};

  /// Drops every trace; 0.
  int ClearData() override;
  /// The panel at the right when shown, the traces in the rest; 0.
  int ReDraw() override;
  /// The traces' values in decimal, one trace a row (see AppendExportRows); the times are not
  /// written. 0.
  int GetDataAsText(std::wstring& text) override;

  /// Copies of the traces, under mLock.
  std::vector<std::vector<int64_t>> CopyTraceTimes() const;
  std::vector<std::vector<int16_t>> CopyTraceValues() const;
  /// The samples all traces hold.
  std::size_t GetKeptSampleCount() const;
  /// Other limits, for tests; they apply to the traces gathered from now on.
  void SetSampleLimits(SampleLimits limits);

 protected:
  /// `className` names the class in the texts. The live overlay's dialog applies its zoom; the
  /// File overlay's does not.
  CscOverlayPlot(const PlotServices& services, int plotType, bool isLive, const wchar_t* className);

  /// The widget's time range follows the window.
  void OnWindowChangedLocked() override;
  /// A new trace for trigger T's window. Caller holds mLock.
  OverlayTrace NewTraceLocked(uint64_t trigger) const;
  /// What becomes of a trace when the traces would pass the total limit.
  enum class WhenFull { DropOldest, RefuseNew };
  /// Keeps `trace` as the newest, after dropping the oldest traces while `maxTraces` or more
  /// are kept (0: no trace is kept at all); then the total limit as above. Caller holds mLock.
  void KeepTraceLocked(OverlayTrace&& trace, std::size_t maxTraces, WhenFull whenFull);
  /// Whether the traces already hold the total limit. Caller holds mLock.
  bool IsFullLocked() const { return mKeptSamples >= mLimits.total; }
  /// Logs the total limit's cut once (until the data are next cleared). Caller holds mLock.
  void ReportTotalCutLocked(WhenFull whenFull);
  /// The setup lines of both kinds: the live kind's with `maxTrials`, the File kind's
  /// ending with "-CalculatePlotData". Caller holds mLock.
  std::wstring SetupCommandsLocked(std::optional<int> maxTrials) const;

 private:
  void DropOldestLocked();
  /// Logs `message` at WARNING once while `reported` is clear. Caller holds mLock.
  void WarnOnceLocked(bool& reported, const std::wstring& message);
  const wchar_t* Operation() const { return mIsLive ? L"ProcessTrigger" : L"ProcessFileTrigger"; }

  std::vector<std::vector<int64_t>> mTraceTimes;
  std::vector<std::vector<int16_t>> mTraceValues;
  /// In step with the traces: each trace's id, given when it is kept and never again (the
  /// widget counts a trace in and out of its kept picture by it).
  std::vector<uint64_t> mTraceIds;
  uint64_t mNextTraceId = 1;
  std::size_t mKeptSamples = 0;
  SampleLimits mLimits = kDefaultSampleLimits;
  // What was reported since the data were last cleared.
  bool mTraceCutReported = false;
  bool mTotalCutReported = false;
  bool mMemoryReported = false;
};
