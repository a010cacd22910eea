#pragma once
// DisplayPlotCscAverage (kind 5): the live continuous-channel average. Whole CSC records of
// data source 1 are kept in a ring buffer (three windows' worth); spikes of the trigger
// object (of the trigger cell, 32: every cell) and event records passing the trigger filters
// queue triggers; once a record starting after T + post arrives, every due trigger's window
// [T - pre, T + post] is averaged from the record that starts before the window and those
// that start in it (see TriggerQueue for the release rule and the triggers it drops). A
// record whose sampling frequency is 0 adds nothing.
//
// The vertical zoom follows the server's amplitude range of the data source ("-GetADRange"),
// asked when the source is set and after each connection; without an answer the zoom is
// kept and a WARNING logged.
//
// "Clear Data" empties the bins and the queue but keeps the ring; a change of the data
// source empties the ring too.
//
// Threads: the record operations on the streaming threads (inside the container's lock),
// everything else on the UI thread; all of it under mLock.

#include <cstdint>
#include <string>

#include "plots/CscAveragePlot.h"
#include "plots/DroppedTriggerReport.h"
#include "plots/LiveTriggerFeed.h"

class DisplayPlotCscAverage : public CscAveragePlot {
 public:
  explicit DisplayPlotCscAverage(const PlotServices& services);

  std::wstring GetSetupCommands() override;
  void AddCSCRecord(const KorDataTypes::CRRec* record, const std::wstring& objectName) override;
  void AddEventRecord(const KorDataTypes::EventRec* record) override;
  /// The object's stream, then (but for "No Selection") its amplitude range as the zoom.
  int SetDataSource1(std::wstring source) override;
  int SetTriggerSource(std::wstring source) override;
  /// The streams, then the data source's amplitude range again; 0.
  int ConnectDataSources() override;
  /// Empties the bins and the trigger queue (not the ring); 0.
  int ClearData() override;
  /// Draws; dropped triggers are reported here at WARNING, at most one line every 10 s.
  int ReDraw() override;

  /// Triggers waiting for their window to fill.
  std::size_t GetQueuedTriggerCount() const;

 private:
  void AddSpikeRecord(uint32_t cell, uint64_t timestamp, const std::wstring& objectName) override;
  void OnDataSource1ChangedLocked() override;
  void OnWindowChangedLocked() override;
  /// Averages the window of trigger T. Caller holds mLock.
  void ProcessTriggerLocked(uint64_t trigger);

  /// Whole records of data source 1, and the queued triggers.
  LiveTriggerFeed mFeed;
  DroppedTriggerReport mDropReport;  ///< UI thread
};
