// The file examination (KorFileAttributes::InitializeKorFile) on any file: a file of the
// input's bytes as they stand, or a header block made from the input's text followed by a
// data part of any length (sparse, so that record counts past 2^31 are cheap). What an
// examination that succeeds reports must fit the file; one that fails must say why.
//
// Input: a byte choosing the extension; a mode byte (0: the rest is the whole file; else:
// bit 1 pads the block with spaces, no zero byte; bit 2 leaves the magic line out); then
// for the block modes 8 bytes of data size and the header text.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/support/FuzzInput.h"
#include "readers/KorFileAttributes.h"
#include "records/FileTypes.h"

namespace {

using namespace KorFuzz;
using namespace KorDataTypes;

const char* const kExtensions[] = {".qse", ".qst", ".qtt", ".qcs", ".qev", ".qvt", ".qts", ".qrd",
                                   ".qde", ".t",   ".qcc", ".QSE", ".lay", ".dat", "",     ".qsif"};

void Require(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const std::string extension = kExtensions[in.U8() % std::size(kExtensions)];
  const uint8_t mode = in.U8();
  const std::filesystem::path path = Scratch().File("examined" + extension);
  std::string block;
  uint64_t fileSize = 0;
  if (mode == 0) {
    block = std::string(in.Rest());
    fileSize = block.size();
  } else {
    const uint64_t dataSize = in.U64() % (uint64_t{1} << 40);
    if ((mode & 4) == 0) block = "######## Korvantis Data File Header\r\n";
    block += in.Rest();
    block.resize(16384, (mode & 2) ? ' ' : '\0');
    fileSize = 16384 + dataSize;
  }
  WriteFile(path, block);
  if (fileSize > block.size()) {
    std::error_code ec;
    std::filesystem::resize_file(path, fileSize, ec);
    if (ec) return 0;  // no sparse files here
  }

  auto attributes = std::make_unique<Korvantis::KorFileAttributes>();
  const int rc = attributes->InitializeKorFile(path.wstring());
  if (rc != 0) {
    Require(!attributes->GetLastErrorMessage().empty(), "a refusal says why");
    Require(!attributes->mFile.is_open(), "the file is closed after a refusal");
    return 0;
  }
  Require(!attributes->mFile.is_open(), "the file is closed");
  Require(attributes->mHasHeader, "a file without the magic is refused");
  Require(attributes->mFileSize == fileSize && attributes->mDataSize == fileSize - 16384, "sizes");
  Require(attributes->mRecordSize > 0, "record size above 0");
  KorDataType type = Invalid;
  int extensionSize = 0, timestampOffset = 0;
  Require(Korvantis::GetAttributesFromFileExtension(path.wstring(), type, extensionSize,
                                                    timestampOffset) == 0,
          "a file of an unknown extension is refused");
  Require(attributes->mType == type && attributes->mTimestampOffset == timestampOffset,
          "type and offset");
  if (type != Raw)
    Require(attributes->mRecordSize == extensionSize, "record size of the extension");
  Require(attributes->mRecordCount >= 0, "record count");
  // Whole records at the record size; a raw-data file whose header gives no "-RecordSize"
  // (the size is then the placeholder 8, as when the header says 8) counts at 72 + 4N.
  const uint64_t count = static_cast<uint64_t>(attributes->mRecordCount);
  const bool atSize =
      count == attributes->mDataSize / static_cast<uint64_t>(attributes->mRecordSize);
  const bool atRawStride =
      type == Raw && attributes->mRecordSize == 8 && attributes->mChannelCount > 0 &&
      count == attributes->mDataSize / (72 + 4 * static_cast<uint64_t>(attributes->mChannelCount));
  Require(atSize || atRawStride, "whole records");
  if (type == Raw) Require(attributes->mChannelCount >= 0, "channel count");
  // The text is the block's bytes widened, up to the first zero or the block's last byte.
  const std::wstring_view text = attributes->HeaderText();
  Require(text.size() < 16384, "header text inside the block");
  for (std::size_t i = 0; i < text.size(); ++i) {
    Require(text[i] == static_cast<wchar_t>(static_cast<unsigned char>(block[i])) && text[i] != 0,
            "widened text");
  }
  Require(text.size() == 16383 || block[text.size()] == '\0', "text ends at the first zero");
  const int64_t span = attributes->GetRecordTimeSpan();
  Require(span >= 0 || type == Video, "record time span");
  return 0;
}
