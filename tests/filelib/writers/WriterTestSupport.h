#pragma once
// Helpers of the writer tests: whole files as bytes, header lines, and the expected bytes
// of a raw-data record built independently of the library.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/QRDRec.h"
#include "support/RecordFixtures.h"

namespace KorTest {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The header text of a file's block: the bytes before the first zero.
inline std::string HeaderTextOf(const std::string& fileBytes) {
  std::string block = fileBytes.substr(0, kHeaderBlockSize);
  return block.substr(0, block.find('\0'));
}

/// The lines of CR LF text, without their CR LF; a line end other than CR LF is left inside
/// the lines, so a test sees it.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2) {
    lines.push_back(text.substr(start, pos - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

/// A converted record of N = samples.size() channels, pointing at `samples`.
inline KorDataTypes::QRDRec MakeQrdRec(uint64_t timestamp, std::vector<int32_t>& samples,
                                       uint32_t status = 0) {
  KorDataTypes::QRDRec rec;
  rec.PacketSize = static_cast<uint32_t>(samples.size() + 10);
  rec.TimeStamp = timestamp;
  rec.Status = status;
  rec.ParallelInput = static_cast<uint32_t>(timestamp * 3);
  for (int i = 0; i < KorDataTypes::kRawExtraWordCount; ++i) {
    rec.ExtraWords[i] = static_cast<uint32_t>(timestamp + i);
  }
  rec.Samples = samples.data();
  return rec;
}

/// The on-disk bytes the writer must produce for `rec`, from the fixture builder.
inline std::string ExpectedRawBytes(const KorDataTypes::QRDRec& rec) {
  RawRecordSpec fields;
  fields.timestamp = rec.TimeStamp;
  fields.samples.assign(rec.Samples, rec.Samples + (rec.PacketSize - 10));
  fields.status = rec.Status;
  fields.parallelInput = rec.ParallelInput;
  for (int i = 0; i < 10; ++i) fields.extra[i] = rec.ExtraWords[i];
  fields.packetId = rec.PacketId;
  return RawRecord(fields);
}

}  // namespace KorTest
