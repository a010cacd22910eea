/*
 * Builds a plot's setup script line by line: each call appends one formatted line, ending in CR
 * LF, to mText and returns the writer so calls chain. Finish adds the empty line that closes the
 * plot's part and hands the text over.
 */
#include "plots/SetupWriter.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

SetupWriter& SetupWriter::AddPlot(const wchar_t* keyword, int row, int column) {
  mText += fmt::format(L"-AddPlot \"{}\" {} {} {}\r\n", mName, keyword, row, column);
  return *this;
}

SetupWriter& SetupWriter::Text(const wchar_t* command, const std::wstring& value) {
  mText += fmt::format(L"{} \"{}\" \"{}\"\r\n", command, mName, value);
  return *this;
}

SetupWriter& SetupWriter::Int(const wchar_t* command, int64_t value) {
  mText += fmt::format(L"{} \"{}\" {} \r\n", command, mName, value);
  return *this;
}

SetupWriter& SetupWriter::IntPair(const wchar_t* command, int64_t first, int64_t second) {
  mText += fmt::format(L"{} \"{}\" {} {} \r\n", command, mName, first, second);
  return *this;
}

// Without blankBeforeEnd the line ends right after True or False; with it, the line gets the blank
// before CR LF that Int lines always have.
SetupWriter& SetupWriter::Bool(const wchar_t* command, bool value, bool blankBeforeEnd) {
  mText += fmt::format(L"{} \"{}\" {}{}\r\n", command, mName, value ? L"True" : L"False",
                       blankBeforeEnd ? L" " : L"");
  return *this;
}

SetupWriter& SetupWriter::Cells(const wchar_t* command, const std::vector<int>& cells) {
  // An empty list writes no line at all, so a script read back keeps the default of every cell.
  if (cells.empty()) return *this;
  mText += fmt::format(L"{} \"{}\" ", command, mName);
  for (int cell : cells) mText += fmt::format(L"{} ", cell);
  mText += L"\r\n";
  return *this;
}

SetupWriter& SetupWriter::Command(const wchar_t* command) {
  mText += fmt::format(L"{} \"{}\"\r\n", command, mName);
  return *this;
}

SetupWriter& SetupWriter::Trigger(const std::wstring& source, const TriggerFilter& filter,
                                  TtlForm ttlForm) {
  // Signed16 reads the 16 bits as a signed number, so 65535 is written as -1 and 32768 as -32768;
  // Unsigned writes 65535 as it is.
  const int64_t ttl = ttlForm == TtlForm::Signed16 ? static_cast<int16_t>(filter.ttlValue)
                                                   : static_cast<int64_t>(filter.ttlValue);
  return Text(L"-SetTriggerSource", source)
      .Int(L"-SetTriggerCellNumber", filter.cellNumber)
      .Bool(L"-SetTriggerUseEventString", filter.useEventString)
      .Text(L"-SetTriggerEventString", filter.eventString)
      .Bool(L"-SetTriggerUseTTLValue", filter.useTtlValue)
      .Int(L"-SetTriggerTTLValue", ttl);
}

SetupWriter& SetupWriter::Window(const TriggerWindow& window, bool withArtifact) {
  Int(L"-SetPreTriggerTime", window.pre).Int(L"-SetPostTriggerTime", window.post);
  // Without withArtifact the artifact line is left out; the spectra write their window this way.
  if (withArtifact) Int(L"-SetArtifactTime", window.artifact);
  return *this;
}

// mText is moved out, so call Finish once, last: the writer's text is then valid but unspecified.
std::wstring SetupWriter::Finish() {
  mText += L"\r\n";
  return std::move(mText);
}
