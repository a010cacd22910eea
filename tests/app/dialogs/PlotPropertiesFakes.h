#pragma once
// Fakes for the plot-properties dialog's tests: its controls as a map from id to state (every
// control of the template, enabled and shown as a fresh dialog has them), and a plot in a
// real container that answers the dialog from fields and records the settings it is given.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "container/PlotContainer.h"
#include "dialogs/DialogControls.h"
#include "dialogs/PlotPropertiesTemplate.h"
#include "platform/ServerObjectLists.h"
#include "support/plots/PlotTestWorld.h"
#include "text/KorText.h"

namespace KorTest {

// Every control of the template, enabled and shown as a fresh dialog has them.
class FakeControls : public DialogControls {
 public:
  struct Control {
    bool enabled = true;
    bool visible = true;
    std::wstring text;
    bool checked = false;
    std::vector<std::wstring> items;
    int index = -1;
  };

  FakeControls() {
    for (const ControlTemplate& c : PlotPropertiesTemplate().controls) {
      if (c.id != kNoControlId) controls[c.id];
    }
  }

  void SetEnabled(int id, bool enabled) override { At(id).enabled = enabled; }
  void SetVisible(int id, bool visible) override { At(id).visible = visible; }
  void SetText(int id, const std::wstring& text) override { At(id).text = text; }
  std::wstring GetText(int id) const override {
    const auto found = controls.find(id);
    return found == controls.end() ? std::wstring() : found->second.text;
  }
  void SetChecked(int id, bool checked) override { At(id).checked = checked; }
  bool IsChecked(int id) const override { return controls.at(id).checked; }
  void SetItems(int id, const std::vector<std::wstring>& items) override {
    At(id).items = items;
    At(id).index = -1;
  }
  void SetCurrentIndex(int id, int index) override { At(id).index = index; }
  int GetCurrentIndex(int id) const override { return controls.at(id).index; }
  void SetFocus(int id) override { focus = id; }

  /// The user picks entry `index` of a combo (or clicks a check box to `checked`).
  void Pick(int id, int index) { At(id).index = index; }
  void Click(int id, bool checked) { At(id).checked = checked; }
  bool Enabled(int id) const { return controls.at(id).enabled; }
  bool Visible(int id) const { return controls.at(id).visible; }
  const Control& operator[](int id) const { return controls.at(id); }

  std::map<int, Control> controls;
  int focus = 0;

 private:
  Control& At(int id) {
    const auto found = controls.find(id);
    EXPECT_NE(found, controls.end()) << "no control " << id;
    return controls[id];
  }
};

// A plot that answers the dialog's getters from its fields and records every setting that
// reaches it through the container as "<Operation> <value>". A getter named in `unsupported`
// fails as the plot base's does, and is noted; a setter named in `failing` refuses (-1) and
// keeps its field.
//
// The trigger source and its filters are the base's own fields (the container reads them
// without a virtual call), reached here by reference. The filter setters are the base's too:
// each change of one is recorded when the base clears the data after it, as the call that
// made it; a filter set to the value it has leaves no record. Write the filter fields before
// the presenter reads the plot.
class FakeSettings : public DisplayPlot {
 public:
  explicit FakeSettings(const PlotServices& services)
      : DisplayPlot(services, Peth, true, L"Fake Settings") {}

  std::wstring& dataSource1 = mDataSource1;
  std::wstring& triggerSource = mTriggerSource;
  std::wstring& triggerType = mTriggerFilter.sourceType;
  int& triggerCell = mTriggerFilter.cellNumber;
  bool& useEventString = mTriggerFilter.useEventString;
  std::wstring& eventString = mTriggerFilter.eventString;
  bool& useTtl = mTriggerFilter.useTtlValue;
  uint16_t& ttl = mTriggerFilter.ttlValue;
  std::wstring dataSource2 = kNoSelection;
  std::vector<int> cells1, cells2;
  bool clearBeforeTrigger = false, logBinning = false, autoScale = false;
  int numBins = 100, maxTrials = 10;
  int64_t pre = 0, post = 500000, artifact = 0, binTime = 1000;
  /// Setters that fail (-1), by operation name.
  std::set<std::string> failing;
  std::set<std::string> unsupported;
  std::vector<std::string> calls;
  std::vector<std::string> unsupportedCalls;

  std::vector<std::string> Setters() const {
    std::vector<std::string> setters;
    for (const std::string& call : calls) {
      if (call.rfind("Set", 0) == 0 || call.rfind("Calc", 0) == 0) setters.push_back(call);
    }
    return setters;
  }

  int SetDataSource1(std::wstring s) override {
    return Set("SetDataSource1", Korvantis::Text::WideToUtf8(s), [&] { dataSource1 = s; });
  }
  int SetDataSource1CellNumbers(std::vector<int> c) override {
    return Set("SetDataSource1CellNumbers", Cells(c), [&] { cells1 = c; });
  }
  int GetDataSource1CellNumbers(std::vector<int>& c) override {
    return Get("GetDataSource1CellNumbers", [&] { c = cells1; });
  }
  int SetDataSource2(std::wstring s) override {
    return Set("SetDataSource2", Korvantis::Text::WideToUtf8(s), [&] { dataSource2 = s; });
  }
  int GetDataSource2(std::wstring& s) override {
    return Get("GetDataSource2", [&] { s = dataSource2; });
  }
  int SetDataSource2CellNumbers(std::vector<int> c) override {
    return Set("SetDataSource2CellNumbers", Cells(c), [&] { cells2 = c; });
  }
  int GetDataSource2CellNumbers(std::vector<int>& c) override {
    return Get("GetDataSource2CellNumbers", [&] { c = cells2; });
  }
  int SetTriggerSource(std::wstring s) override {
    return Set("SetTriggerSource", Korvantis::Text::WideToUtf8(s), [&] { triggerSource = s; });
  }
  int SetClearPlotBeforeTrigger(bool v) override {
    return Set("SetClearPlotBeforeTrigger", std::to_string(v), [&] { clearBeforeTrigger = v; });
  }
  int GetClearPlotBeforeTrigger(bool& v) override {
    return Get("GetClearPlotBeforeTrigger", [&] { v = clearBeforeTrigger; });
  }
  int SetNumBins(int v) override {
    return Set("SetNumBins", std::to_string(v), [&] { numBins = v; });
  }
  int GetNumBins(int& v) override {
    return Get("GetNumBins", [&] { v = numBins; });
  }
  int SetPreTriggerTime(int64_t v) override {
    return Set("SetPreTriggerTime", std::to_string(v), [&] { pre = v; });
  }
  int GetPreTriggerTime(int64_t& v) override {
    return Get("GetPreTriggerTime", [&] { v = pre; });
  }
  int SetPostTriggerTime(int64_t v) override {
    return Set("SetPostTriggerTime", std::to_string(v), [&] { post = v; });
  }
  int GetPostTriggerTime(int64_t& v) override {
    return Get("GetPostTriggerTime", [&] { v = post; });
  }
  int SetArtifactTime(int64_t v) override {
    return Set("SetArtifactTime", std::to_string(v), [&] { artifact = v; });
  }
  int GetArtifactTime(int64_t& v) override {
    return Get("GetArtifactTime", [&] { v = artifact; });
  }
  int SetBinTime(int64_t v) override {
    return Set("SetBinTime", std::to_string(v), [&] { binTime = v; });
  }
  int GetBinTime(int64_t& v) override {
    return Get("GetBinTime", [&] { v = binTime; });
  }
  int SetMaxTrials(int v) override {
    return Set("SetMaxTrials", std::to_string(v), [&] { maxTrials = v; });
  }
  int GetMaxTrials(int& v) override {
    return Get("GetMaxTrials", [&] { v = maxTrials; });
  }
  int SetLogBinning(bool v) override {
    return Set("SetLogBinning", std::to_string(v), [&] { logBinning = v; });
  }
  int GetLogBinning(bool& v) override {
    return Get("GetLogBinning", [&] { v = logBinning; });
  }
  int SetAutoScaleYAxis(bool v) override {
    return Set("SetAutoScaleYAxis", std::to_string(v), [&] { autoScale = v; });
  }
  int GetAutoScaleYAxis(bool& v) override {
    return Get("GetAutoScaleYAxis", [&] { v = autoScale; });
  }
  /// Recorded under the container's name of the call.
  int CalculateFileData() override {
    return Set("CalculateData", "", [] {});
  }
  /// The base calls it after a change of one of its trigger filters: recorded as that call.
  int ClearData() override {
    RecordFilterChange();
    return 0;
  }

 private:
  struct Filters {
    int cell = 0;
    bool useEventString = false;
    std::wstring eventString;
    bool useTtl = false;
    uint16_t ttl = 0;
  };
  Filters CurrentFilters() const { return {triggerCell, useEventString, eventString, useTtl, ttl}; }
  void RecordFilterChange() {
    const Filters now = CurrentFilters();
    if (now.cell != mSeen.cell) calls.push_back("SetTriggerCellNumber " + std::to_string(now.cell));
    if (now.useEventString != mSeen.useEventString) {
      calls.push_back("SetTriggerUseEventString " + std::to_string(now.useEventString));
    }
    if (now.eventString != mSeen.eventString) {
      calls.push_back("SetTriggerEventString " + Korvantis::Text::WideToUtf8(now.eventString));
    }
    if (now.useTtl != mSeen.useTtl) {
      calls.push_back("SetTriggerUseTTLValue " + std::to_string(now.useTtl));
    }
    if (now.ttl != mSeen.ttl) calls.push_back("SetTriggerTTLValue " + std::to_string(now.ttl));
    mSeen = now;
  }
  static std::string Cells(const std::vector<int>& cells) {
    std::string text = "[";
    for (const int c : cells) text += std::to_string(c) + ";";
    return text + "]";
  }
  template <typename Store>
  int Set(const char* op, const std::string& value, Store&& store) {
    mSeen = CurrentFilters();
    calls.push_back(value.empty() ? std::string(op) : std::string(op) + " " + value);
    if (failing.count(op)) return -1;
    std::lock_guard lock(mLock);
    store();
    return 0;
  }
  template <typename Read>
  int Get(const char* op, Read&& read) {
    mSeen = CurrentFilters();
    calls.push_back(op);
    if (unsupported.count(op)) {
      unsupportedCalls.push_back(op);
      return NotSupported(Korvantis::Text::Utf8ToWide(op).c_str());
    }
    std::lock_guard lock(mLock);
    read();
    return 0;
  }

  /// The filters as the last recorded call saw them.
  Filters mSeen;
};

/// A real plot container holding one FakeSettings plot named "Plot", over a world of fakes:
/// the presenter reaches the fake through the container's forwarders, as the commands do.
struct FakeSettingsWorld {
  FakeSettingsWorld() : container(world.Services(), FakeRegistry()), settings(AddFake()) {}

  PlotTestWorld world;
  FakeSettings* made = nullptr;
  PlotContainer container;
  /// The plot in the container (which owns it).
  FakeSettings& settings;

 private:
  PlotRegistry FakeRegistry() {
    PlotRegistry registry;
    registry.Register(Peth, [this](const PlotServices& services) {
      auto plot = std::make_unique<FakeSettings>(services);
      made = plot.get();
      return std::unique_ptr<DisplayPlot>(std::move(plot));
    });
    return registry;
  }
  FakeSettings& AddFake() {
    EXPECT_EQ(container.AddPlot(L"Plot", Peth, 1, 1), 0);
    return *made;
  }
};

}  // namespace KorTest
