#pragma once
// Writer of raw-data files (".qrd"): converted QRDRec records go to disk as framed raw
// records with their check words (records/RawRecord.h).

#include <cstdint>
#include <vector>

#include "writers/FileWriter.h"

namespace Korvantis {

/// The channel count N of the file is fixed by the first batch written, or taken from the
/// header of a continued file; every later record must carry N channels. The header written
/// at close carries the line "-NumADChannels N".
class KORFILEIO_API FileWriterQRD : public FileWriter {
 public:
  FileWriterQRD();
  ~FileWriterQRD() override;

  /// Writes byteCount / 80 records as raw records at the end of the file. The whole call is
  /// refused, and nothing written, when the batch is empty or not whole records, a packet
  /// size is not 11 .. 10 + kMaxRawChannelCount or differs from the file's, or a record has
  /// no sample array.
  int WriteRecords(const KorDataTypes::QRDRec* records, int byteCount) override;
  /// The base completion, then, once the channel count is known, exactly one line
  /// "-NumADChannels N" (every other line of that key goes; see HeaderLines::SetKeyLine),
  /// within the part of the header the file keeps; a "-RecordSize" that the reader would take
  /// and that is not the records' size gets the right value.
  int FinalizeHeader(std::wstring& header) override;

  /// N; 0 until the first batch is written (or a continued file's header gave it).
  int GetChannelCount() const { return mChannelCount; }

 protected:
  int ContinueExistingFile(const KorFileAttributes& attributes, uint64_t& appendOffset) override;
  /// Refuses a header from which the reader would not take N channels and records of
  /// 72 + 4N bytes (a key of the header's own text where no line edit reaches it, such as
  /// "-NumADChannels" inside a comment), so that a close that succeeds always leaves a file
  /// that reads back.
  int CheckHeaderText(std::wstring_view keptText) override;

 private:
  int mChannelCount = 0;
  std::vector<uint32_t> mWords;  ///< one record, when the write buffer is not aligned
};

}  // namespace Korvantis
