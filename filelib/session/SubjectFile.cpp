/*
 * Reads and writes a subject file: a header whose subject block may be AES-encrypted under a
 * password key, followed by comment and session records. Every public method takes mLock, and
 * several call one another while holding it, so the lock must allow the same thread to take it
 * again. Reading starts lazily in InitFileReader: the type tag is checked, ListRecords scans the
 * file from mListedTo into the two record lists, and each SubjectSectorCache builds its sectors
 * from them. WriteDataToFile checks every record, writes them in pieces, and ListWritten adds
 * their positions to the lists so the reading side sees them without another scan.
 */
#include "session/SubjectFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "session/SubjectFormat.h"
#include "text/KorText.h"

namespace Korvantis {

using KorDataTypes::kSubjectCommentType;
using KorDataTypes::kSubjectSessionType;
using KorDataTypes::SubjectCommentRec;
using KorDataTypes::SubjectRec;
using KorDataTypes::SubjectSessionRec;
using Text::FormatInt;

namespace {

// SetHeader copies this text, terminator included, into every subject field that starts empty.
constexpr char kNotSpecified[] = "Not Specified";
/// Encoded records are written in pieces of about this many bytes.
constexpr std::size_t kWritePieceBytes = 1 << 20;

}  // namespace

// Each cache is bound to one record type, so comments and sessions are counted and served
// separately.
SubjectFile::SubjectFile()
    : SessionFileBase(Kind{L"SubjectFile", L".qsub", KorDataTypes::Subject, kSubjectChecksumOffset,
                           kSubjectTypeTag, sizeof SubjectHeaderRec::TypeTag},
                      &mHeader.Checksum),
      mComments(kSubjectCommentType),
      mSessions(kSubjectSessionType) {}

// Order matters: the writing side closes first, then the caches are released, the key is wiped,
// and only then is the file closed.
SubjectFile::~SubjectFile() {
  std::lock_guard lock(mLock);
  CloseKorFile();
  int bytesFreed = 0;
  ShutDown(bytesFreed);
  ForgetPassword();
  mFile.Close();
}

int SubjectFile::ShutDown(int& bytesFreed) {
  std::lock_guard lock(mLock);
  // A reading side that never started leaves bytesFreed as the caller passed it.
  if (mReaderInitialised) {
    // The two caches' byte counts are summed in 64 bits and clamped to INT_MAX before narrowing.
    bytesFreed = static_cast<int>(
        std::min<uint64_t>(mComments.AllocatedBytes() + mSessions.AllocatedBytes(), INT_MAX));
    mComments.Release();
    mSessions.Release();
    mReaderInitialised = false;
  }
  mOpenForReading = false;
  return 0;
}

uint32_t SubjectFile::GetMaxNumBytesToUse() {
  std::lock_guard lock(mLock);
  // Starting the reader can fail (no open file, wrong tag, bad scan); that case reports 0 bytes
  // rather than an error.
  if (InitFileReader() != 0) return 0;
  return static_cast<uint32_t>(
      std::min<uint64_t>(mComments.AllocatedBytes() + mSessions.AllocatedBytes(), UINT32_MAX));
}

// ---- Password and header ----------------------------------------------------------------

void SubjectFile::ForgetPassword() {
  SubjectCipher::Wipe(mKey);
  mPasswordSet = false;
}

bool SubjectFile::CheckPasswordValidation(const SubjectCipher::Key& key, const uint8_t* block,
                                          uint8_t* plain) {
  // A library failure counts as a wrong password.
  if (!SubjectCipher::DecryptBlock(key, block, plain)) return false;
  // The check area as a zero-terminated text, compared with the phrase.
  const auto* area = reinterpret_cast<const char*>(plain);
  // strnlen stops at 128 bytes, so an area with no zero in it cannot be read past. The length must
  // be exactly 34: a wrong key gives random bytes, whose first zero almost never falls right after
  // a matching phrase.
  const std::size_t length = strnlen(area, kSubjectCheckAreaBytes);
  return length == sizeof SubjectCipher::kCheckPhrase - 1 &&
         std::memcmp(area, SubjectCipher::kCheckPhrase, length) == 0;
}

int SubjectFile::ReadHeader(bool& passwordRejected) {
  passwordRejected = false;
  int error = 0;
  const int64_t size = FileSize(error);
  if (size < 0) return Fail(SystemFailure(L"GetHeader", L"Exception seeking in file", error));
  // A file shorter than a header, such as a new one, is not an error; mHeader keeps whatever it
  // held.
  if (size < static_cast<int64_t>(kSubjectHeaderBytes)) return 0;
  uint8_t bytes[kSubjectHeaderBytes];
  const int64_t got = mFile.ReadAt(0, bytes, sizeof bytes, error);
  if (got != static_cast<int64_t>(sizeof bytes)) {
    // A short read returns a byte count, not an error code, so EIO is reported instead.
    return Fail(SystemFailure(L"GetHeader", L"Exception seeking in file", got < 0 ? error : EIO));
  }
  // The tag is checked before any field is decoded, so a foreign file never fills mHeader.
  if (!IsTypeTag(reinterpret_cast<const char*>(bytes))) return Fail(WrongTypeTagText(L"GetHeader"));
  TypeTagSeen();
  SubjectFormat::DecodeHeaderFields(bytes, mHeader);
  const uint8_t* block = bytes + kSubjectBlockOffset;
  // Any encryption type other than 1 is taken as a plain block, including values SetHeader would
  // refuse.
  if (mHeader.EncryptionType != 1) {
    std::memcpy(mHeader.CheckArea, block, kSubjectCheckAreaBytes);
    std::memcpy(mHeader.SubjectFields, block + kSubjectCheckAreaBytes,
                sizeof mHeader.SubjectFields);
    return 0;
  }
  // Encrypted: the texts only under a key that opens the block; the check area stays.
  std::memset(mHeader.SubjectFields, 0, sizeof mHeader.SubjectFields);
  if (!mPasswordSet) return 0;
  uint8_t plain[kSubjectBlockBytes];
  if (CheckPasswordValidation(mKey, block, plain)) {
    std::memcpy(mHeader.SubjectFields, plain + kSubjectCheckAreaBytes,
                sizeof mHeader.SubjectFields);
  } else {
    passwordRejected = true;
  }
  // The decrypted block is zeroed before return so no plaintext stays on the stack.
  std::memset(plain, 0, sizeof plain);
  return 0;
}

int SubjectFile::GetHeader(SubjectHeaderRec*& header) {
  std::lock_guard lock(mLock);
  // A file of another kind is named as such, before the reading side would refuse it.
  if (mOpen && CheckFileTypeTag(L"GetHeader") != 0) return -1;
  // The reader starts even for a header-only read, so a file whose records do not scan also fails
  // here.
  if (InitFileReader() != 0) {
    return Fail(Line(L"GetHeader", L"Could not initialize file reader."));
  }
  bool passwordRejected = false;
  if (ReadHeader(passwordRejected) != 0) return -1;
  // A rejected key is forgotten here, so later calls see no password.
  if (passwordRejected) {
    ForgetPassword();
    return Fail(Line(L"GetHeader", L"Password was not correct. Try Again.  FilePath: " + mPath));
  }
  // The pointer is set only on success; on failure the caller's header is left unchanged.
  header = &mHeader;
  return 0;
}

bool SubjectFile::SetPassword(std::string& password) {
  std::lock_guard lock(mLock);
  // The key and flag are set before GetHeader so that ReadHeader decrypts the block with this key.
  mKey = SubjectCipher::DeriveKey(password);
  mPasswordSet = true;
  SubjectHeaderRec* header = nullptr;
  if (GetHeader(header) != 0) {
    // Refused (GetHeader forgot the key and said so), or not checkable (the header could not
    // be read): either way no key stays that has not opened the block.
    if (mPasswordSet) {
      Fail(Line(L"SetPassword",
                L"Error, the file header failed could not be read. FilePath: " + mPath));
    }
    ForgetPassword();
    return false;
  }
  return true;
}

int SubjectFile::SetHeader(SubjectHeaderRec* header) {
  std::lock_guard lock(mLock);
  constexpr const wchar_t* kOp = L"SetHeader";
  // The checks come before anything is encoded, so a refused header leaves the file as it was.
  if (!mOpenForWriting) return Fail(Line(kOp, L"Error, the file must be open."));
  if (header == nullptr) return Fail(Line(kOp, L"Error, no header was given."));
  // No reader would take the file back under another tag.
  if (!IsTypeTag(header->TypeTag)) {
    return Fail(Line(kOp, L"Error, the header's type tag is not \"" +
                              Text::Latin1ToWide(std::string_view(kSubjectTypeTag)) + L"\"."));
  }
  // Type 1 needs a key; without one the block could not be encrypted.
  if (header->EncryptionType == 1 && !mPasswordSet) {
    return Fail(Line(kOp, L"File Password not set; cannot encrypt subject information."));
  }
  if (header->EncryptionType > 1) return Fail(Line(kOp, L"The encryption type was not valid."));
  if (header->GenderCode > kSubjectMaxCode) {
    return Fail(Line(kOp, L"The gender code was not valid."));
  }
  if (header->HandednessCode > kSubjectMaxCode) {
    return Fail(Line(kOp, L"The handedness code was not valid."));
  }
  // This writes into the caller's header as well.
  for (auto& field : header->SubjectFields) {
    if (field[0] == '\0') std::memcpy(field, kNotSpecified, sizeof kNotSpecified);
  }
  uint8_t block[kSubjectBlockBytes];
  // An encrypted block always carries the check phrase, whatever the caller's CheckArea holds; a
  // plain block stores the caller's area unchanged.
  if (header->EncryptionType == 1) {
    const auto area = SubjectCipher::CheckArea();
    std::memcpy(block, area.data(), area.size());
  } else {
    std::memcpy(block, header->CheckArea, kSubjectCheckAreaBytes);
  }
  std::memcpy(block + kSubjectCheckAreaBytes, header->SubjectFields, sizeof header->SubjectFields);
  // Encryption runs in place, since in and out may be the same buffer.
  if (header->EncryptionType == 1 && !SubjectCipher::EncryptBlock(mKey, block, block)) {
    return Fail(Line(kOp, L"Error, the subject block could not be encrypted.  FilePath: " + mPath));
  }
  // The caller's checksum is zeroed too; the real checksum is stored when the writing side closes.
  header->Checksum = 0;
  uint8_t bytes[kSubjectHeaderBytes];
  SubjectFormat::EncodeHeader(*header, block, bytes);
  // Only the header's bytes at offset 0 are overwritten, so records after it stay in place.
  if (int error = mFile.WriteAt(0, bytes, sizeof bytes); error != 0) {
    return Fail(SystemFailure(kOp, L"Exception writing to file", error));
  }
  TypeTagSeen();
  mHeader = *header;
  return 0;
}

// ---- Records ------------------------------------------------------------------------------

int SubjectFile::ListRecords(const wchar_t* operation, uint64_t fileSize) {
  // Nothing is rescanned once the list already reaches fileSize.
  if (mListedTo >= fileSize) return 0;
  auto read = [this](uint64_t offset, void* buffer, std::size_t n, int& error) {
    return mFile.ReadAt(offset, buffer, n, error);
  };
  ++mScans;
  // Numbering goes on from the records already listed: 3 comments and 2 sessions give 6.
  const int64_t firstNumber =
      static_cast<int64_t>(mComments.Records().size() + mSessions.Records().size()) + 1;
  SubjectFormat::ScanResult found =
      SubjectFormat::ScanRecords(read, mListedTo, fileSize, firstNumber, mPath);
  if (!found.error.empty()) return Fail(Line(operation, found.error));
  auto& comments = mComments.Records();
  auto& sessions = mSessions.Records();
  // Both lists stay within int because the caches report their counts as int.
  if (comments.size() + found.comments.size() > static_cast<std::size_t>(INT_MAX) ||
      sessions.size() + found.sessions.size() > static_cast<std::size_t>(INT_MAX)) {
    return Fail(Line(operation, L"Error, the file holds more than " + FormatInt(INT_MAX) +
                                    L" records of one kind.  FilePath: " + mPath));
  }
  comments.insert(comments.end(), found.comments.begin(), found.comments.end());
  sessions.insert(sessions.end(), found.sessions.begin(), found.sessions.end());
  // mListedTo advances only after a successful scan, so a failed scan is retried from the same
  // point.
  mListedTo = found.scannedTo;
  return 0;
}

int SubjectFile::InitFileReader() {
  // Once started, the reader stays up until ShutDown; repeated calls cost nothing.
  if (mReaderInitialised) return 0;
  constexpr const wchar_t* kOp = L"InitFileReader";
  if (!mOpen) return Fail(Line(kOp, L"Error, the file must be opened. FilePath: " + mPath));
  try {
    int error = 0;
    const int64_t size = FileSize(error);
    if (size < 0) {
      return Fail(Line(kOp, L"Error indexing records. FilePath: " + mPath + L" (" +
                                ReadWriteFile::ErrorText(error) + L")"));
    }
    if (CheckFileTypeTag(kOp) != 0) return -1;
    // ListRecords may already have extended the lists before Build throws; mListedTo has moved
    // with them, so a later start does not scan those bytes again.
    if (ListRecords(kOp, static_cast<uint64_t>(size)) != 0) return -1;
    auto read = [this](uint64_t offset, void* buffer, std::size_t n, int& e) {
      return mFile.ReadAt(offset, buffer, n, e);
    };
    mComments.Build(read, mPath);
    mSessions.Build(read, mPath);
  } catch (const std::bad_alloc&) {
    mComments.Release();
    mSessions.Release();
    return Fail(Line(kOp, L"Error indexing records, out of memory. FilePath: " + mPath));
  }
  mReaderInitialised = true;
  return 0;
}

int SubjectFile::WriteDataToFile(SubjectRec* records, int count) {
  std::lock_guard lock(mLock);
  constexpr const wchar_t* kOp = L"WriteDataToFile";
  if (!mOpenForWriting) return Fail(Line(kOp, L"Error, the file must be open for writing."));
  // A non-positive count succeeds before records is even checked for null.
  if (count <= 0) return 0;
  if (records == nullptr) return Fail(Line(kOp, L"Error, no records were given."));
  int error = 0;
  const int64_t size = FileSize(error);
  if (size < 0) return Fail(SystemFailure(kOp, L"Exception seeking in file", error));
  // Records may only follow a whole header, since the lists start at kSubjectHeaderBytes.
  if (size < static_cast<int64_t>(kSubjectHeaderBytes)) {
    return Fail(Line(kOp, L"file header not complete; cannot write data."));
  }
  // Records appended to a file of another kind would never read back.
  if (CheckFileTypeTag(kOp) != 0) return -1;
  // The first record's type fixes how the whole array is read.
  const uint8_t form = records->RecordType;
  if (form != kSubjectCommentType && form != kSubjectSessionType) {
    return Fail(Line(kOp, L"Exception casting to valid record type.  FilePath: " + mPath));
  }
  const bool comments = form == kSubjectCommentType;
  auto* commentArray = reinterpret_cast<SubjectCommentRec*>(records);
  auto* sessionArray = reinterpret_cast<SubjectSessionRec*>(records);
  // The two arrays have different element sizes, so each record's head is reached through the
  // array the first type chose.
  auto head = [&](int i) -> SubjectRec& {
    return comments ? commentArray[i].Head : sessionArray[i].Head;
  };

  // Every record is checked before anything is written.
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) {
    if (head(i).RecordType != form) {
      const wchar_t* array = comments ? L"comments (0)" : L"sessions (1)";
      return Fail(Line(kOp, L"Error, record " + FormatInt(i) + L" has type " +
                                FormatInt(head(i).RecordType) +
                                L", but the first record makes "
                                L"this an array of " +
                                array +
                                L"; nothing was written.  "
                                L"FilePath: " +
                                mPath));
    }
    // A session has a fixed encoded size; a comment adds its text length to the fixed part.
    uint64_t bytes = SubjectFormat::kSessionBytes;
    if (comments) {
      const uint64_t length = commentArray[i].TextLength;
      if (length > 0 && commentArray[i].Text == nullptr) {
        return Fail(Line(kOp, L"Error, comment " + FormatInt(i) + L" has a text length of " +
                                  Text::FormatUInt(length) +
                                  L" but no text; nothing was "
                                  L"written.  FilePath: " +
                                  mPath));
      }
      // Checked before adding, so total plus this comment can never go beyond INT64_MAX.
      if (length > static_cast<uint64_t>(INT64_MAX) - total - SubjectFormat::kCommentFixedBytes) {
        return Fail(Line(kOp, L"Error, comment " + FormatInt(i) +
                                  L" is too long; nothing was "
                                  L"written.  FilePath: " +
                                  mPath));
      }
      bytes = SubjectFormat::kCommentFixedBytes + length;
    }
    total += bytes;
  }

  // Encoded and written in pieces; a failure cuts the file back to where it was, so that no
  // partial record is left for a later scan to stumble over.
  const uint64_t start = static_cast<uint64_t>(size);
  uint64_t at = start;
  std::vector<SubjectFormat::ListedRecord> written;
  try {
    std::vector<uint8_t> piece;
    // The reserve is capped so that a large total does not reserve all its bytes at once.
    piece.reserve(static_cast<std::size_t>(std::min<uint64_t>(total, kWritePieceBytes + 8023)));
    written.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const std::size_t offset = piece.size();
      if (comments) {
        SubjectFormat::AppendComment(commentArray[i], piece);
      } else {
        SubjectFormat::AppendSession(sessionArray[i], piece);
      }
      // Each record's position is the piece's file offset plus its offset within the piece.
      written.push_back({at + offset, piece.size() - offset});
      // A piece is flushed once it reaches 1 MiB or at the last record: with 300 KiB records the
      // fourth one brings it to 1.2 MiB and triggers the write.
      if (piece.size() >= kWritePieceBytes || i == count - 1) {
        if ((error = mFile.WriteAt(at, piece.data(), piece.size())) != 0) {
          // Truncating to start also removes pieces written earlier in this call.
          mFile.Truncate(start);
          return Fail(SystemFailure(kOp, L"Exception writing to file", error));
        }
        at += piece.size();
        piece.clear();
      }
    }
  } catch (const std::bad_alloc&) {
    // Nothing needs cutting back when no piece reached the file yet.
    if (at != start) mFile.Truncate(start);
    return Fail(Line(kOp, L"Error allocating memory; nothing was written.  FilePath: " + mPath));
  }
  ListWritten(start, at, comments, written);
  return 0;
}

void SubjectFile::ListWritten(uint64_t start, uint64_t end, bool comments,
                              const std::vector<SubjectFormat::ListedRecord>& written) {
  // Only the list of the kind just written is extended directly.
  auto& list = (comments ? mComments : mSessions).Records();
  const std::size_t listedBefore = list.size();
  // Kept so that a failed rescan does not leave its error as the last error of a write that
  // succeeded.
  const std::wstring lastError = mLastError;
  try {
    // When the list ends exactly where this write began, no one else has written in between, and
    // the known positions are added without a scan.
    if (mListedTo == start) {
      list.insert(list.end(), written.begin(), written.end());
      mListedTo = end;
    } else if (mReaderInitialised && ListRecords(L"WriteDataToFile", end) != 0) {
      // Someone else wrote to the file since it was listed, and what they wrote does not
      // scan: the reading side keeps what it has. The write itself succeeded.
      mLastError = lastError;
      return;
    }
    if (mReaderInitialised) {
      // The caches take in the entries just added to the lists.
      mComments.Extend();
      mSessions.Extend();
    }
  } catch (const std::bad_alloc&) {
    // The records are in the file; the list is what is short. It is completed by the scan
    // of the next start of the reading side, from where it ends.
    list.resize(listedBefore);
    if (mReaderInitialised) {
      mComments.Release();
      mSessions.Release();
      mReaderInitialised = false;
    }
  }
}

SubjectSectorCache& SubjectFile::CacheOf(unsigned char recordType) {
  // Every type but comments maps to sessions, so callers check the type first.
  return recordType == kSubjectCommentType ? mComments : mSessions;
}

int SubjectFile::GetNumRecordsInFile(int& count) {
  std::lock_guard lock(mLock);
  // count is zeroed first, so a failure reports 0.
  count = 0;
  if (InitFileReader() != 0) return -1;
  count = mComments.RecordCount() + mSessions.RecordCount();
  return 0;
}

int SubjectFile::GetNumRecordsInFile(int& count, unsigned char recordType) {
  std::lock_guard lock(mLock);
  count = 0;
  // The reader starts before the type is checked, so a bad type on a file that cannot be read
  // reports the reader's failure.
  if (InitFileReader() != 0) return -1;
  if (recordType != kSubjectCommentType && recordType != kSubjectSessionType) {
    return Fail(Line(L"GetNumRecordsInFile",
                     L"Invalid Record Type: " + FormatInt(recordType) + L"  FilePath: " + mPath));
  }
  count = CacheOf(recordType).RecordCount();
  return 0;
}

int SubjectFile::GetDataFromIndex(int recordIndex, void*& data, int& numRecords,
                                  int& bytesNewlyCached, unsigned char recordType) {
  std::lock_guard lock(mLock);
  // All outputs are cleared first, so a failed call never returns a stale pointer.
  data = nullptr;
  numRecords = 0;
  bytesNewlyCached = 0;
  constexpr const wchar_t* kOp = L"GetDataFromIndex";
  if (InitFileReader() != 0) return -1;
  const int64_t total = int64_t{mComments.RecordCount()} + mSessions.RecordCount();
  // The index is first checked against both kinds together: with 3 comments and 5 sessions,
  // comment index 4 passes here and fails below as a missing sector.
  if (recordIndex < 0 || recordIndex >= total) {
    return Fail(Line(kOp, L"Invalid value for Record Index: " + FormatInt(recordIndex) +
                              L"  FilePath: " + mPath));
  }
  if (recordType != kSubjectCommentType && recordType != kSubjectSessionType) {
    return Fail(Line(kOp, L"Record Type value is not valid: " + FormatInt(recordType) +
                              L"  FilePath: " + mPath));
  }
  SubjectSectorCache& cache = CacheOf(recordType);
  if (recordIndex >= cache.RecordCount()) {
    return Fail(Line(kOp, L"Could not locate sector for Record Index: " + FormatInt(recordIndex) +
                              L"  FilePath: " + mPath));
  }
  // On a cache failure the cache's own error line is passed on; bytesNewlyCached keeps what the
  // cache set.
  if (cache.GetRecord(recordIndex, data, numRecords, bytesNewlyCached) != 0) {
    data = nullptr;
    numRecords = 0;
    return Fail(cache.LastError());
  }
  return 0;
}

}  // namespace Korvantis
