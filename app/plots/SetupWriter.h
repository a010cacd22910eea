#pragma once
// The command-language lines that rebuild one plot (its part of a configuration script), in
// the fixed forms every plot kind writes. Each line names the plot in double quotes and ends
// in CR LF; the forms keep their historical spacing (a blank before CR LF after numbers):
//
//   -AddPlot "Peth1" Peth 1 2
//   -SetDataSource1 "Peth1" "SE1"
//   -SetTriggerCellNumber "Peth1" 32
//   -SetTriggerUseEventString "Peth1" False
//   -SetPreTriggerTime "Peth1" 20000
//
//   std::wstring text = SetupWriter(name).AddPlot(L"Peth", row, column)
//                           .Text(L"-SetDataSource1", source) ... .Finish();

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "plots/TriggerFilter.h"
#include "plots/TriggerWindow.h"

class SetupWriter {
 public:
  explicit SetupWriter(std::wstring plotName) : mName(std::move(plotName)) {}

  /// -AddPlot "<name>" <keyword> <row> <column>
  SetupWriter& AddPlot(const wchar_t* keyword, int row, int column);
  /// <command> "<name>" "<value>"
  SetupWriter& Text(const wchar_t* command, const std::wstring& value);
  /// <command> "<name>" <value> (a blank before CR LF)
  SetupWriter& Int(const wchar_t* command, int64_t value);
  /// <command> "<name>" <first> <second> (a blank before CR LF)
  SetupWriter& IntPair(const wchar_t* command, int64_t first, int64_t second);
  /// <command> "<name>" True|False (with `blankBeforeEnd`, a blank before CR LF)
  SetupWriter& Bool(const wchar_t* command, bool value, bool blankBeforeEnd = false);
  /// <command> "<name>" <cell> <cell> ... (each cell followed by a blank); nothing at all for
  /// an empty list, which is the default (every cell).
  SetupWriter& Cells(const wchar_t* command, const std::vector<int>& cells);
  /// <command> "<name>"
  SetupWriter& Command(const wchar_t* command);
  /// How the TTL value is written: 0..65535, or as the signed 16-bit number of its bits
  /// (-32768..32767; the cross-correlation kinds' form).
  enum class TtlForm { Unsigned, Signed16 };
  /// The trigger lines: the source, the cell number, the event string's use and text, the TTL
  /// value's use and value.
  SetupWriter& Trigger(const std::wstring& source, const TriggerFilter& filter,
                       TtlForm ttlForm = TtlForm::Unsigned);

  /// The window's lines: "-SetPreTriggerTime", "-SetPostTriggerTime" and, with
  /// `withArtifact`, "-SetArtifactTime".
  SetupWriter& Window(const TriggerWindow& window, bool withArtifact = true);

  /// The lines with the empty line that ends every plot's part.
  std::wstring Finish();

 private:
  std::wstring mName;
  std::wstring mText;
};
