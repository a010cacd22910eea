/*
 * Reads a CSC source's sampling frequency and vertical zoom in one of two ways: from a data file's
 * header through KorFileIO, or, for a live source, by sending "-GetADRange" through the streaming
 * client and parsing the reply. A file without a frequency header falls back to the frequency
 * field of record 0. Every number passes through ReadInt, so a token that does not parse, or lies
 * outside int, becomes 0. The zoom readers return nothing when no usable range results, and set
 * `warning` when the command failed or the range is unusable.
 */
#include "plots/CscSources.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <climits>
#include <vector>

#include "platform/StreamingClient.h"
#include "plots/CommandParsing.h"
#include "records/KorDataTypes.h"
#include "text/KorText.h"

namespace {

// A decimal int at the start of `text` (leading blanks skipped, the rest ignored), or 0.
int ReadInt(const std::wstring& text) {
  // ParseLeadingInt gives a 64-bit value, so an out-of-int reading such as 3000000000 is seen and
  // turned into 0 rather than wrapping to a negative int.
  const std::optional<int64_t> value = Korvantis::Text::ParseLeadingInt(text);
  if (!value || *value < INT_MIN || *value > INT_MAX) return 0;
  return static_cast<int>(*value);
}

}  // namespace

std::optional<int> ReadHeaderInt(Korvantis::KorFileIO& fileIO, int fileId,
                                 const std::wstring& key) {
  std::vector<std::vector<std::wstring>> occurrences;
  // A failing header call and an absent key both give nothing; only a present key can yield a
  // number.
  if (fileIO.GetHeaderMetaData(fileId, key, occurrences) != 0 || occurrences.empty()) return {};
  const std::vector<std::wstring>& first = occurrences.front();
  // A key that is present but has no value tokens reads as 0, not nothing, so the frequency reader
  // does not fall back to record 0 for it.
  return first.empty() ? 0 : ReadInt(first.front());
}

int ReadCscSamplingFrequency(Korvantis::KorFileIO& fileIO, int fileId) {
  // A header value that reads as 0 is still returned here; record 0 is consulted only when the key
  // is absent.
  if (const std::optional<int> header = ReadHeaderInt(fileIO, fileId, L"-SamplingFrequency")) {
    return *header;
  }
  void* data = nullptr;
  if (fileIO.GetDataFromIndex(fileId, 0, data) != 0) return 0;
  // The record points into the reader's cache: its field is read at once.
  const auto frequency = static_cast<const KorDataTypes::CRRec*>(data)->SamplingFrequency;
  // The record's field is unsigned; a value above INT_MAX gives 0 rather than a negative int.
  return frequency > static_cast<uint32_t>(INT_MAX) ? 0 : static_cast<int>(frequency);
}

std::optional<ZoomRange> ReadFileZoom(Korvantis::KorFileIO& fileIO, int fileId,
                                      const wchar_t* className, std::wstring& warning) {
  const std::optional<int> maxValue = ReadHeaderInt(fileIO, fileId, L"-ADMaxValue");
  if (!maxValue) return {};
  // A maximum of 0 or below would give low >= high; a value of 2047 gives the range (-2047, 2047).
  if (*maxValue <= 0) {
    warning = fmt::format(
        L"{}::SetDataSource1() - Warning, the data source's -ADMaxValue({}) gives no range, the "
        L"vertical zoom is kept.",
        className, *maxValue);
    return {};
  }
  return ZoomRange{-*maxValue, *maxValue};
}

std::optional<ZoomRange> QueryServerZoom(StreamingClient& streams, const std::wstring& object,
                                         const wchar_t* className, std::wstring& warning) {
  const std::wstring command = L"-GetADRange " + object;
  std::wstring reply;
  if (!streams.SendCommand(command, reply)) {
    warning = fmt::format(
        L"{}::SetDataSource1() - Warning, the server did not answer \"{}\", the vertical zoom "
        L"is kept.",
        className, command);
    return {};
  }
  const std::vector<std::wstring> tokens = CommandParsing::ParseCommandLine(reply, nullptr);
  // Only tokens 1 and 2 are read as the bounds. A reply with fewer than three tokens builds an
  // empty range only so that it reaches the shared warning.
  const ZoomRange range =
      tokens.size() >= 3 ? ZoomRange{ReadInt(tokens[1]), ReadInt(tokens[2])} : ZoomRange{};
  // Equal bounds are refused like reversed ones, e.g. 0 and 0 from two tokens that do not read.
  if (tokens.size() < 3 || range.low >= range.high) {
    warning = fmt::format(
        L"{}::SetDataSource1() - Warning, the reply \"{}\" to \"{}\" gives no range, the "
        L"vertical zoom is kept.",
        className, reply, command);
    return {};
  }
  return range;
}
