// The text export of a plot's numbers: a 16384-byte header block of "##" lines describing
// the plot (its kind and the visible lines of its properties panel), zero-padded, then a
// CR LF and the numbers as the kind writes them (GetDataAsText). 8-bit Latin-1 text.

#include <fstream>
#include <optional>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "log/LocalTime.h"
#include "platform/UiServices.h"
#include "plots/DisplayPlot.h"
#include "text/KorText.h"

namespace {

constexpr wchar_t kExportDialogTitle[] = L"Histogram Data File";
constexpr wchar_t kExportFilter[] = L"Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
constexpr wchar_t kExportExtension[] = L".txt";

}  // namespace

std::wstring GetDateTimeString(const LocalTime& time) {
  return fmt::format(L"{}/{}/{}  At Time: {}:{}:{}.{}", time.month, time.day, time.year, time.hour,
                     time.minute, time.second, time.millisecond);
}

std::string DisplayPlot::ConvertToStdString(std::wstring_view text) {
  return Korvantis::Text::WideToLatin1Lossy(text);
}

std::wstring DisplayPlot::CreateTextFileHeader(const LocalTime& now) const {
  PropertyTexts values;
  {
    // Streaming threads rewrite the "Last TS" lines under the lock.
    std::lock_guard lock(mLock);
    values = mPropertyValues;
  }
  return TextFileHeader(now, values);
}

std::wstring DisplayPlot::TextFileHeader(const LocalTime& now, const PropertyTexts& values) const {
  std::wstring header = L"######## Korvantis Data File Header";
  header += L"\r\n## Tessavue Application";
  header += L"\r\n## Time Created: (m/d/y): " + GetDateTimeString(now);
  header += L"\r\n\r\n## Histogram Properties: " + mDisplayTitle;
  for (int i = 0; i < kNumProperties; ++i) {
    if (values[i] == kNotAvailable) continue;
    header += L"\r\n## " + mPropertyLabels[i] + values[i];
  }
  header += L"\r\n\r\n\r\n";
  return header;
}

int DisplayPlot::WriteDataFile() {
  FileDialogRequest request;
  request.title = kExportDialogTitle;
  request.filter = kExportFilter;
  request.defaultExtension = kExportExtension;
  // An existing file (a recording, perhaps) is replaced only once the user has said so.
  request.promptOverwrite = true;
  const std::optional<std::wstring> path = mUi.GetSaveFileName(request);
  if (!path) return -1;

  std::ofstream file(Korvantis::Text::PathToNative(*path),
                     std::ios::binary | std::ios::out | std::ios::trunc);
  if (!file.is_open()) {
    mUi.ShowMessage(L"Error; Text file could not be opened for writing.", kFrameworkTitle,
                    MessageIcon::Error);
    return -1;
  }

  // The numbers come first: the kind copies them under mLock (CopyForExport), and the panel's
  // lines for the header in the same taking. Copied apart, a trigger added in between would
  // be in the numbers but not in the header's lines (or the other way round).
  const LocalTime now = SystemLocalTime();
  std::optional<PropertyTexts> headerValues;
  std::wstring text = L"\r\n";
  {
    struct HeaderCapture {
      std::optional<PropertyTexts>*& target;
      ~HeaderCapture() { target = nullptr; }
    } capture{mExportHeaderValues};
    mExportHeaderValues = &headerValues;
    GetDataAsText(text);
  }
  // A kind without numbers of its own copied nothing.
  if (!headerValues) {
    std::lock_guard lock(mLock);
    headerValues = mPropertyValues;
  }

  // The header text ends inside the block: at most 16383 bytes, then zeros.
  std::string block = ConvertToStdString(TextFileHeader(now, *headerValues));
  if (block.size() > kExportHeaderBlockSize - 1) block.resize(kExportHeaderBlockSize - 1);
  block.resize(kExportHeaderBlockSize, '\0');
  file.write(block.data(), static_cast<std::streamsize>(block.size()));

  const std::string data = ConvertToStdString(text);
  file.write(data.data(), static_cast<std::streamsize>(data.size()));
  file.close();
  if (file.fail()) {
    mUi.ShowMessage(L"Error; Text file could not be written. File: " + *path, kFrameworkTitle,
                    MessageIcon::Error);
    return -1;
  }
  mUi.ShowMessage(L"Text File Writing Complete");
  return 0;
}
