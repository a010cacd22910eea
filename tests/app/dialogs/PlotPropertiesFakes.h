#pragma once
// Fakes for the plot-properties dialog's tests: its controls as a map from id to state (every
// control of the template, enabled and shown as a fresh dialog has them), and settings that
// answer from fields and record every call.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogs/DialogControls.h"
#include "dialogs/PlotPropertiesTemplate.h"
#include "dialogs/PlotSettings.h"
#include "platform/ServerObjectLists.h"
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

// Answers the getters from its fields and records every call as "<Operation> <value>". A
// getter named in `unsupported` fails as the plot base's would, and is noted.
class FakeSettings : public PlotSettings {
 public:
  std::wstring dataSource1 = kNoSelection, dataSource2 = kNoSelection;
  std::wstring triggerSource = kNoSelection, triggerType = kNoSelection;
  std::vector<int> cells1, cells2;
  int triggerCell = 0;
  bool useEventString = false, useTtl = false;
  std::wstring eventString;
  uint16_t ttl = 0;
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

  int SetDataSource1(const std::wstring&, std::wstring s) override {
    return Set("SetDataSource1", Korvantis::Text::WideToUtf8(s), [&] { dataSource1 = s; });
  }
  int GetDataSource1(const std::wstring&, std::wstring& s) override {
    return Get("GetDataSource1", [&] { s = dataSource1; });
  }
  int SetDataSource1CellNumbers(const std::wstring&, std::vector<int> c) override {
    return Set("SetDataSource1CellNumbers", Cells(c), [&] { cells1 = c; });
  }
  int GetDataSource1CellNumbers(const std::wstring&, std::vector<int>& c) override {
    return Get("GetDataSource1CellNumbers", [&] { c = cells1; });
  }
  int SetDataSource2(const std::wstring&, std::wstring s) override {
    return Set("SetDataSource2", Korvantis::Text::WideToUtf8(s), [&] { dataSource2 = s; });
  }
  int GetDataSource2(const std::wstring&, std::wstring& s) override {
    return Get("GetDataSource2", [&] { s = dataSource2; });
  }
  int SetDataSource2CellNumbers(const std::wstring&, std::vector<int> c) override {
    return Set("SetDataSource2CellNumbers", Cells(c), [&] { cells2 = c; });
  }
  int GetDataSource2CellNumbers(const std::wstring&, std::vector<int>& c) override {
    return Get("GetDataSource2CellNumbers", [&] { c = cells2; });
  }
  int SetTriggerSource(const std::wstring&, std::wstring s) override {
    return Set("SetTriggerSource", Korvantis::Text::WideToUtf8(s), [&] { triggerSource = s; });
  }
  int GetTriggerSource(const std::wstring&, std::wstring& s, std::wstring& t) override {
    return Get("GetTriggerSource", [&] {
      s = triggerSource;
      t = triggerType;
    });
  }
  int SetTriggerCellNumber(const std::wstring&, int v) override {
    return Set("SetTriggerCellNumber", std::to_string(v), [&] { triggerCell = v; });
  }
  int GetTriggerCellNumber(const std::wstring&, int& v) override {
    return Get("GetTriggerCellNumber", [&] { v = triggerCell; });
  }
  int SetTriggerUseEventString(const std::wstring&, bool v) override {
    return Set("SetTriggerUseEventString", std::to_string(v), [&] { useEventString = v; });
  }
  int GetTriggerUseEventString(const std::wstring&, bool& v) override {
    return Get("GetTriggerUseEventString", [&] { v = useEventString; });
  }
  int SetTriggerEventString(const std::wstring&, std::wstring v) override {
    return Set("SetTriggerEventString", Korvantis::Text::WideToUtf8(v), [&] { eventString = v; });
  }
  int GetTriggerEventString(const std::wstring&, std::wstring& v) override {
    return Get("GetTriggerEventString", [&] { v = eventString; });
  }
  int SetTriggerUseTTLValue(const std::wstring&, bool v) override {
    return Set("SetTriggerUseTTLValue", std::to_string(v), [&] { useTtl = v; });
  }
  int GetTriggerUseTTLValue(const std::wstring&, bool& v) override {
    return Get("GetTriggerUseTTLValue", [&] { v = useTtl; });
  }
  int SetTriggerTTLValue(const std::wstring&, uint16_t v) override {
    return Set("SetTriggerTTLValue", std::to_string(v), [&] { ttl = v; });
  }
  int GetTriggerTTLValue(const std::wstring&, uint16_t& v) override {
    return Get("GetTriggerTTLValue", [&] { v = ttl; });
  }
  int SetClearPlotBeforeTrigger(const std::wstring&, bool v) override {
    return Set("SetClearPlotBeforeTrigger", std::to_string(v), [&] { clearBeforeTrigger = v; });
  }
  int GetClearPlotBeforeTrigger(const std::wstring&, bool& v) override {
    return Get("GetClearPlotBeforeTrigger", [&] { v = clearBeforeTrigger; });
  }
  int SetNumBins(const std::wstring&, int v) override {
    return Set("SetNumBins", std::to_string(v), [&] { numBins = v; });
  }
  int GetNumBins(const std::wstring&, int& v) override {
    return Get("GetNumBins", [&] { v = numBins; });
  }
  int SetPreTriggerTime(const std::wstring&, int64_t v) override {
    return Set("SetPreTriggerTime", std::to_string(v), [&] { pre = v; });
  }
  int GetPreTriggerTime(const std::wstring&, int64_t& v) override {
    return Get("GetPreTriggerTime", [&] { v = pre; });
  }
  int SetPostTriggerTime(const std::wstring&, int64_t v) override {
    return Set("SetPostTriggerTime", std::to_string(v), [&] { post = v; });
  }
  int GetPostTriggerTime(const std::wstring&, int64_t& v) override {
    return Get("GetPostTriggerTime", [&] { v = post; });
  }
  int SetArtifactTime(const std::wstring&, int64_t v) override {
    return Set("SetArtifactTime", std::to_string(v), [&] { artifact = v; });
  }
  int GetArtifactTime(const std::wstring&, int64_t& v) override {
    return Get("GetArtifactTime", [&] { v = artifact; });
  }
  int SetBinTime(const std::wstring&, int64_t v) override {
    return Set("SetBinTime", std::to_string(v), [&] { binTime = v; });
  }
  int GetBinTime(const std::wstring&, int64_t& v) override {
    return Get("GetBinTime", [&] { v = binTime; });
  }
  int SetMaxTrials(const std::wstring&, int v) override {
    return Set("SetMaxTrials", std::to_string(v), [&] { maxTrials = v; });
  }
  int GetMaxTrials(const std::wstring&, int& v) override {
    return Get("GetMaxTrials", [&] { v = maxTrials; });
  }
  int SetLogBinning(const std::wstring&, bool v) override {
    return Set("SetLogBinning", std::to_string(v), [&] { logBinning = v; });
  }
  int GetLogBinning(const std::wstring&, bool& v) override {
    return Get("GetLogBinning", [&] { v = logBinning; });
  }
  int SetAutoScaleYAxis(const std::wstring&, bool v) override {
    return Set("SetAutoScaleYAxis", std::to_string(v), [&] { autoScale = v; });
  }
  int GetAutoScaleYAxis(const std::wstring&, bool& v) override {
    return Get("GetAutoScaleYAxis", [&] { v = autoScale; });
  }
  int CalculateData(const std::wstring&) override {
    return Set("CalculateData", "", [] {});
  }

 private:
  static std::string Cells(const std::vector<int>& cells) {
    std::string text = "[";
    for (const int c : cells) text += std::to_string(c) + ";";
    return text + "]";
  }
  template <typename Store>
  int Set(const char* op, const std::string& value, Store&& store) {
    calls.push_back(value.empty() ? std::string(op) : std::string(op) + " " + value);
    if (failing.count(op)) return -1;
    store();
    return 0;
  }
  template <typename Read>
  int Get(const char* op, Read&& read) {
    calls.push_back(op);
    if (unsupported.count(op)) {
      unsupportedCalls.push_back(op);
      return -1;
    }
    read();
    return 0;
  }
};

}  // namespace KorTest
