#pragma once
// What the live tests against the loopback acquisition server share: recordings for it to
// replay, written byte by byte, and the program's live path without a window (the streaming
// client, the container with its callbacks registered as start-up registers them, and live
// plots), with the helpers that read what they did.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "StrevaClient.h"
#include "commands/SetupServer.h"
#include "container/PlotContainer.h"
#include "plots/DisplayPlotCscAverage.h"
#include "plots/DisplayPlotPeth.h"
#include "plots/DisplayPlotRaster.h"
#include "records/KorDataTypes.h"
#include "shell/ServerCommands.h"
#include "shell/StreamGapWatch.h"
#include "shell/StrevaCallbacks.h"
#include "shell/StrevaStreamingClient.h"
#include "support/StrevaTestSupport.h"
#include "support/plots/PlotTestWorld.h"

namespace LiveTest {

using namespace std::chrono_literals;
using namespace KorDataTypes;
using Clock = std::chrono::steady_clock;
using StrevaTest::ServerProcess;
using StrevaTest::WaitFor;

/// How long a wait for what the code must do may take before the test calls it a hang:
/// generous for a sanitizer on a loaded machine (a wait that passes returns at once).
inline constexpr auto kGuard = std::chrono::milliseconds(60000);

// ---- Recordings the server replays ------------------------------------------------------------

/// `count` times from `first` on, `step` apart (microseconds).
inline std::vector<uint64_t> Times(uint64_t first, uint64_t step, std::size_t count) {
  std::vector<uint64_t> times(count);
  for (std::size_t i = 0; i < count; ++i) times[i] = first + step * i;
  return times;
}

/// Record files for the server to replay, written byte by byte: SE1 spikes, events and CSC1
/// records of 512 samples.
struct Recordings {
  std::filesystem::path spikes, events, csc;

  /// One second from `startUs` on: CSC1 records at 2 MHz (256 us each), SE1 spikes as often
  /// (cell 1, every hundredth of cell 2) and events every 20 ms. The rings of the plots below
  /// let records go within half a second of them. Replayed unpaced, SE1 and CSC1 keep the
  /// same pace (as many records a second).
  Recordings(const std::filesystem::path& dir, const std::string& prefix, uint64_t startUs)
      : Recordings(dir, prefix, Times(startUs + 100, 256, 3906), Times(startUs + 10000, 20000, 50),
                   Times(startUs, 256, 3906), 2000000,
                   [](std::size_t i) { return i % 100 == 0 ? 2u : 1u; }) {}

  /// Records stamped as given (microseconds): spikes of cell `cellOf(i)`, events, and CSC1
  /// records sampled at `cscRate` Hz.
  Recordings(
      const std::filesystem::path& dir, const std::string& prefix,
      const std::vector<uint64_t>& spikeTimes, const std::vector<uint64_t>& eventTimes,
      const std::vector<uint64_t>& cscTimes, uint32_t cscRate = 2000000,
      const std::function<uint32_t(std::size_t)>& cellOf = [](std::size_t) { return 1u; })
      : spikes(dir / (prefix + ".qse")),
        events(dir / (prefix + ".qev")),
        csc(dir / (prefix + ".qcs")) {
    std::vector<SERec> se(spikeTimes.size());
    for (std::size_t i = 0; i < se.size(); ++i) {
      std::memset(&se[i], 0, sizeof(SERec));
      se[i].TimeStamp = spikeTimes[i];
      se[i].CellNumber = cellOf(i);
    }
    std::vector<EventRec> ev(eventTimes.size());
    for (std::size_t i = 0; i < ev.size(); ++i) {
      std::memset(&ev[i], 0, sizeof(EventRec));
      ev[i].TimeStamp = eventTimes[i];
    }
    std::vector<CRRec> cr(cscTimes.size());
    for (std::size_t i = 0; i < cr.size(); ++i) {
      std::memset(&cr[i], 0, sizeof(CRRec));
      cr[i].TimeStamp = cscTimes[i];
      cr[i].SamplingFrequency = cscRate;
      cr[i].NumValidSamples = 512;
      for (int16_t& sample : cr[i].Samples) sample = 100;
    }
    StrevaTest::WriteRecordFile(spikes, StrevaTest::Bytes(se));
    StrevaTest::WriteRecordFile(events, StrevaTest::Bytes(ev));
    StrevaTest::WriteRecordFile(csc, StrevaTest::Bytes(cr));
  }

  /// The server's arguments to replay them, looping.
  std::vector<std::string> Args(std::vector<std::string> more = {}) const {
    std::vector<std::string> args = OnePass(std::move(more));
    args.push_back("--loop");
    return args;
  }
  /// The server's arguments to replay them once.
  std::vector<std::string> OnePass(std::vector<std::string> more = {}) const {
    std::vector<std::string> args{"--replay", "SE1:" + spikes.string(),
                                  "--replay", "Events:" + events.string(),
                                  "--replay", "CSC1:" + csc.string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
};

// ---- The program's live path, without a window ----------------------------------------------

/// A raster that counts the event records the container handed it (on the delivery thread),
/// and keeps the times of those and of the spikes it was handed while its sources were live
/// (a plot attached while the records flow takes none before), and every row it made, however
/// many it keeps.
class CountingRaster : public DisplayPlotRaster {
 public:
  using DisplayPlotRaster::DisplayPlotRaster;
  void AddEventRecord(const EventRec* record) override {
    std::lock_guard plotLock(mLock);  // (recursive) live or not for the whole call
    DisplayPlotRaster::AddEventRecord(record);
    TakeNewRowsLocked();
    handedEvents.fetch_add(1);
    if (!HasLiveDataSourcesLocked()) return;
    std::lock_guard lock(mTimesMutex);
    const uint64_t t = record->TimeStamp;  // (a packed record's member: copied out)
    mEventTimes.push_back(t);
  }
  void AddSERecord(const SERec* record, const std::wstring& objectName) override {
    std::lock_guard plotLock(mLock);
    DisplayPlotRaster::AddSERecord(record, objectName);
    TakeNewRowsLocked();
    if (!HasLiveDataSourcesLocked() || objectName != L"SE1") return;
    std::lock_guard lock(mTimesMutex);
    const uint64_t t = record->TimeStamp;
    mSpikeTimes.push_back(t);
  }
  void AddStreamGap(const StreamGap& gap, const std::wstring& objectName) override {
    std::lock_guard plotLock(mLock);
    DisplayPlotRaster::AddStreamGap(gap, objectName);
    TakeNewRowsLocked();
  }
  /// Every row it made, in the order made: the trigger and the spikes' offsets from it.
  std::vector<std::pair<uint64_t, std::vector<int64_t>>> RowsMade() const {
    std::lock_guard lock(mTimesMutex);
    return mRowsMade;
  }
  /// The times of the events and of the spikes it took, in the order handed.
  std::vector<uint64_t> EventTimes() const {
    std::lock_guard lock(mTimesMutex);
    return mEventTimes;
  }
  std::vector<uint64_t> SpikeTimes() const {
    std::lock_guard lock(mTimesMutex);
    return mSpikeTimes;
  }
  std::atomic<long> handedEvents{0};

 private:
  /// Takes the rows made since the last one taken: those after it (all, when the rows were
  /// emptied or it is gone). Caller holds mLock.
  void TakeNewRowsLocked() {
    std::size_t from = 0;
    if (!mLastRowLabel.empty()) {
      for (std::size_t i = mTrialLabels.size(); i > 0; --i) {
        if (mTrialLabels[i - 1] == mLastRowLabel) {
          from = i;
          break;
        }
      }
    }
    if (from == mTrialLabels.size()) return;
    std::lock_guard lock(mTimesMutex);
    for (std::size_t i = from; i < mTrialLabels.size() && i < mTrials.size(); ++i) {
      mRowsMade.emplace_back(std::stoull(mTrialLabels[i]), mTrials[i]);
    }
    mLastRowLabel = mTrialLabels.back();
  }
  std::wstring mLastRowLabel;  ///< under mLock
  mutable std::mutex mTimesMutex;
  std::vector<uint64_t> mEventTimes;
  std::vector<uint64_t> mSpikeTimes;
  std::vector<std::pair<uint64_t, std::vector<int64_t>>> mRowsMade;
};

/// A live PETH or average (`Plot`) that keeps the times of the events and of the records of its
/// data source 1 it was handed while its sources were live (a plot attached while the records
/// flow takes none before).
template <typename Plot>
class TimedPlot : public Plot {
 public:
  using Plot::Plot;
  void AddEventRecord(const EventRec* record) override {
    std::lock_guard plotLock(this->mLock);  // (recursive) live or not for the whole call
    Plot::AddEventRecord(record);
    if (this->HasLiveDataSourcesLocked()) Keep(mEventTimes, record->TimeStamp);
  }
  void AddSERecord(const SERec* record, const std::wstring& objectName) override {
    std::lock_guard plotLock(this->mLock);
    Plot::AddSERecord(record, objectName);
    if (this->HasLiveDataSourcesLocked() && objectName == this->mDataSource1) {
      Keep(mDataTimes, record->TimeStamp);
    }
  }
  void AddCSCRecord(const CRRec* record, const std::wstring& objectName) override {
    std::lock_guard plotLock(this->mLock);
    Plot::AddCSCRecord(record, objectName);
    if (this->HasLiveDataSourcesLocked() && objectName == this->mDataSource1) {
      Keep(mDataTimes, record->TimeStamp);
    }
  }
  /// The times of the events and of the data records it took, in the order handed.
  std::vector<uint64_t> EventTimes() const {
    std::lock_guard lock(mTimesMutex);
    return mEventTimes;
  }
  std::vector<uint64_t> DataTimes() const {
    std::lock_guard lock(mTimesMutex);
    return mDataTimes;
  }

 private:
  void Keep(std::vector<uint64_t>& times, uint64_t t) {
    std::lock_guard lock(mTimesMutex);
    times.push_back(t);
  }
  mutable std::mutex mTimesMutex;
  std::vector<uint64_t> mEventTimes;
  std::vector<uint64_t> mDataTimes;
};

/// The streaming client, the container with its callbacks registered as start-up registers
/// them, and live plots of both kinds of trigger feed (spikes; CSC records with the record
/// before the window), triggered as each test says.
class LiveProgram {
 public:
  /// `queueBytes`: the client's bound of waiting batches per stream.
  explicit LiveProgram(
      const std::filesystem::path& clientLog, PlotRegistry registry = DefaultPlotRegistry(),
      std::size_t queueBytes = KorStreva::StrevaClient::kDefaultMaxQueuedBytesPerStream)
      : client(queueBytes),
        container(
            PlotServices{world.log, world.fileIO, streams, world.ui, world.gl, world.serverObjects},
            Remember(std::move(registry))) {
    client.SetLogFileName(clientLog.wstring());
    AttachStrevaCallbacks(client, container);
  }
  ~LiveProgram() {
    // As the shell closes: the plots drop their streams, then no batch is delivered any more.
    container.DisconnectDataSources();
    streams.DisconnectFromServer();
  }

  /// "Connect To Server" from the Networking menu with `address` typed.
  bool Connect(const std::wstring& address) {
    world.ui.QueueServerNameAnswer(address);
    ServerCommands::Connect(
        {world.ui, streams, world.serverObjects, container, world.log, setupServer}, serverName);
    return streams.AreWeConnected();
  }
  /// The records of each object handed to the container are counted (Handed), then handed on.
  void CountRecords() {
    client.SetCallbackFunctionSE(&CountThenHandOn<SERec, &PlotContainer::StrevaCallbackSE>, this);
    client.SetCallbackFunctionCSC(&CountThenHandOn<CRRec, &PlotContainer::StrevaCallbackCSC>, this);
    client.SetCallbackFunctionEV(&CountThenHandOn<EventRec, &PlotContainer::StrevaCallbackEV>,
                                 this);
  }
  long Handed(const std::wstring& object) {
    std::lock_guard lock(handedMutex);
    return handed[object];
  }
  /// The record times of `object` handed to the container so far, in the order handed.
  std::vector<uint64_t> HandedTimes(const std::wstring& object) {
    std::lock_guard lock(handedMutex);
    return handedTimes[object];
  }
  /// What the streams missed, into the program's log, as the main window's timer has it said.
  void LogWhatTheStreamsMissed() { watch.Check(); }
  /// "Disconnect From Server" from the Networking menu.
  void Disconnect() {
    ServerCommands::Disconnect(
        {world.ui, streams, world.serverObjects, container, world.log, setupServer});
  }

  /// A PETH and a continuous-channel average of the replay, windows of 10 ms each side,
  /// triggered by `trigger` (of cell `cell`, 32: every cell).
  void AddTriggeredPlots(const std::wstring& trigger, int cell = 32) {
    ASSERT_EQ(container.SetNumColumns(2), 0);
    for (auto [name, type, source, column] :
         {std::tuple{L"Spikes", Peth, L"SE1", 1}, std::tuple{L"Average", CscAverage, L"CSC1", 2}}) {
      ASSERT_EQ(container.AddPlot(name, type, 1, column), 0);
      ASSERT_EQ(container.SetPreTriggerTime(name, 10000), 0);
      ASSERT_EQ(container.SetPostTriggerTime(name, 10000), 0);
      ASSERT_EQ(container.SetDataSource1(name, source), 0);
      ASSERT_EQ(container.SetTriggerSource(name, trigger), 0);
      ASSERT_EQ(container.SetTriggerCellNumber(name, cell), 0);
    }
  }

  /// The raster "Rows" in column 1 of `row`: SE1's spikes around each of Events' triggers,
  /// up to 1000 rows.
  void AddRows(int row, int64_t pre = 10000, int64_t post = 10000) {
    ASSERT_EQ(container.AddPlot(L"Rows", Raster, row, 1), 0);
    ASSERT_EQ(container.SetMaxTrials(L"Rows", 1000), 0);
    ASSERT_EQ(container.SetPreTriggerTime(L"Rows", pre), 0);
    ASSERT_EQ(container.SetPostTriggerTime(L"Rows", post), 0);
    ASSERT_EQ(container.SetDataSource1(L"Rows", L"SE1"), 0);
    ASSERT_EQ(container.SetTriggerSource(L"Rows", L"Events"), 0);
  }

  /// What the two plots have counted so far.
  struct Counted {
    int spikes = 0;
    int samples = 0;
  };
  Counted Totals() const {
    Counted counted;
    if (peth != nullptr) {
      for (int count : peth->CopyCounts()) counted.spikes += count;
    }
    if (average != nullptr) {
      for (int count : average->CopySampleCounts()) counted.samples += count;
    }
    return counted;
  }
  /// Waits up to `timeout` until both plots counted more than `since`; how long it took.
  std::optional<Clock::duration> AwaitCountsPast(const Counted& since,
                                                 std::chrono::milliseconds timeout) const {
    const auto start = Clock::now();
    if (!WaitFor(
            [&] {
              const Counted now = Totals();
              return now.spikes > since.spikes && now.samples > since.samples;
            },
            timeout)) {
      return std::nullopt;
    }
    return Clock::now() - start;
  }

  KorTest::PlotTestWorld world;
  KorStreva::StrevaClient client;
  StrevaStreamingClient streams{client};
  TimedPlot<DisplayPlotPeth>* peth = nullptr;
  TimedPlot<DisplayPlotCscAverage>* average = nullptr;
  CountingRaster* raster = nullptr;
  PlotContainer container;
  StreamGapWatch watch{container.GapTally(), world.log};
  SetupServer setupServer;
  std::wstring serverName;

 private:
  template <typename Rec, void (*HandOn)(void*, Rec*, int, const wchar_t*)>
  static void CountThenHandOn(void* context, Rec* records, int count, const wchar_t* object) {
    auto* program = static_cast<LiveProgram*>(context);
    {
      std::lock_guard lock(program->handedMutex);
      program->handed[object] += count;
      std::vector<uint64_t>& times = program->handedTimes[object];
      for (int i = 0; i < count; ++i) {
        const uint64_t t = records[i].TimeStamp;  // (a packed record's member: copied out)
        times.push_back(t);
      }
    }
    HandOn(&program->container, records, count, object);
  }
  std::mutex handedMutex;
  std::map<std::wstring, long> handed;
  std::map<std::wstring, std::vector<uint64_t>> handedTimes;

  PlotRegistry Remember(PlotRegistry registry) {
    registry.Register(Peth, [this](const PlotServices& services) -> std::unique_ptr<DisplayPlot> {
      auto plot = std::make_unique<TimedPlot<DisplayPlotPeth>>(services);
      peth = plot.get();
      return plot;
    });
    registry.Register(Raster, [this](const PlotServices& services) -> std::unique_ptr<DisplayPlot> {
      auto plot = std::make_unique<CountingRaster>(services);
      raster = plot.get();
      return plot;
    });
    registry.Register(CscAverage,
                      [this](const PlotServices& services) -> std::unique_ptr<DisplayPlot> {
                        auto plot = std::make_unique<TimedPlot<DisplayPlotCscAverage>>(services);
                        average = plot.get();
                        return plot;
                      });
    return registry;
  }
};

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The number in `line` just before `marker` ("... 12 trigger(s) were dropped"), or 0.
inline long NumberBefore(const std::wstring& line, const std::wstring& marker) {
  const std::size_t at = line.find(marker);
  if (at == std::wstring::npos || at == 0) return 0;
  std::size_t begin = at - 1;
  while (begin > 0 && iswdigit(line[begin - 1])) --begin;
  return std::stol(line.substr(begin, at - 1 - begin));
}

inline std::string Seconds(Clock::duration d) {
  return std::to_string(std::chrono::duration<double>(d).count()) + " s";
}

/// The spikes of `recordings` (as Recordings writes them) in the live window (T - pre, T + post],
/// as offsets from T.
inline std::vector<int64_t> SpikesSent(const std::vector<uint64_t>& starts, int64_t trigger,
                                       int64_t pre, int64_t post) {
  std::vector<int64_t> offsets;
  for (uint64_t start : starts) {
    for (uint64_t i = 0; i < 3906; ++i) {
      const int64_t d = static_cast<int64_t>(start + 100 + 256 * i) - trigger;
      if (d > -pre && d <= post) offsets.push_back(d);
    }
  }
  return offsets;
}

/// The times of the events of `recordings` (as Recordings writes them from `startUs`).
inline std::vector<uint64_t> EventTimes(uint64_t startUs, std::size_t count = 50) {
  std::vector<uint64_t> times;
  for (std::size_t i = 0; i < count; ++i) times.push_back(startUs + 10000 + 20000 * i);
  return times;
}

/// How many new clocks of the live streams the program's log told.
inline long ProgramNewClocks(const LiveProgram& program) {
  long told = 0;
  for (const std::wstring& line : program.world.LogLines()) {
    told += line.find(L"every live stream starts on a new clock") != std::wstring::npos;
  }
  return told;
}

/// How many new clocks the client's log at `path` told.
inline long ClientNewClocks(const std::filesystem::path& path) {
  long told = 0;
  const std::string log = ReadText(path);
  for (std::size_t at = log.find("starts on a new clock"); at != std::string::npos;
       at = log.find("starts on a new clock", at + 1)) {
    ++told;
  }
  return told;
}

}  // namespace LiveTest
