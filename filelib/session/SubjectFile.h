#pragma once
// SubjectFile: reads and writes one subject file (".qsub", type 12; layout in
// session/SubjectRecords.h). One object serves both directions; KorFileIO creates it at the
// first open in either direction and deletes it when both are closed.
//
// The subject block: SetPassword derives the key (session/SubjectBlockCipher.h). A header
// written with encryption type 1 has its block encrypted under that key; reading such a
// header gives its four texts only under the right password, and empty texts without one.
// A password that does not open the file's block is refused and forgotten (key and flag),
// so neither GetHeader nor SetHeader ever uses it. The key is kept in memory only and wiped
// when it is forgotten; no password or key is stored or reported anywhere.
//
// A file that holds a whole header must begin with the type tag (kSubjectTypeTag): reading
// the header or the records and appending refuse a file of another kind, and SetHeader a
// header with another tag.
//
// Records: WriteDataToFile appends comments or sessions (the first record's type decides the
// form of the whole array). Reading lists the records once, by a scan of the file from where
// the list ends (records written through this object are listed as they are written), and
// serves each kind through its own sector cache (session/SubjectSectorCache.h).
//
// Memory: the reading side accounts exactly for what its caches allocate: at first 0
// (GetMaxNumBytesToUse), then what a read newly allocates (bytesNewlyCached), all of it
// given back by ShutDown (bytesFreed).
//
// Errors, threads: as SessionFileBase.

#include <cstdint>
#include <string>
#include <vector>

#include "KorExport.h"
#include "session/SessionFileBase.h"
#include "session/SubjectBlockCipher.h"
#include "session/SubjectFormat.h"
#include "session/SubjectSectorCache.h"

namespace Korvantis {

class KORFILEIO_API SubjectFile final : public SessionFileBase<SubjectObject> {
 public:
  SubjectFile();
  /// Closes the writing side (header checksum) and the reading side, then the file.
  ~SubjectFile() override;

  /// Ends the reading side: bytesFreed = the bytes it accounted for (left as it was when the
  /// reading side never started). The record list and the file stay.
  int ShutDown(int& bytesFreed) override;
  /// Starts the reading side if needed; the bytes its caches hold now, 0 on failure.
  uint32_t GetMaxNumBytesToUse() override;

  /// Takes the key of `password` (its bytes as given). True when the password opens the
  /// file's encrypted subject block, or when there is none to check (no header yet, or a
  /// plain block); on false the key is forgotten.
  bool SetPassword(std::string& password) override;
  /// Checks the header (encryption type 0 or 1, type 1 only with a password; gender and
  /// handedness codes 0..3), fills each empty text with "Not Specified" (in the caller's
  /// header too), writes it with a checksum of 0 (also set in the caller's header) and keeps
  /// a copy. Records already in the file stay.
  int SetHeader(SubjectHeaderRec* header) override;
  /// header = the object's header (owned by the object, valid until it is deleted), read
  /// from the file when it holds a whole header. An encrypted block gives its texts under the
  /// password; without one they are empty. A password that no longer opens the block is
  /// forgotten, the texts are emptied, and the call fails.
  int GetHeader(SubjectHeaderRec*& header) override;

  /// Appends `count` records, comments or sessions as the first record's type says: a
  /// pointer to the first record's head of an array of SubjectCommentRec or
  /// SubjectSessionRec. Every record must have the first one's type; the marker is written
  /// by the library. The checksum (and marker) of each record is stored in the caller's
  /// record. Nothing is written when a record is refused.
  int WriteDataToFile(KorDataTypes::SubjectRec* records, int count) override;

  /// Comments and sessions together.
  int GetNumRecordsInFile(int& count) override;
  /// recordType 0 comments, 1 sessions.
  int GetNumRecordsInFile(int& count, unsigned char recordType) override;
  /// Record `recordIndex` of kind `recordType` (0 .. records of that kind - 1): data points
  /// to a SubjectCommentRec or SubjectSessionRec in the cache, valid until a later call on
  /// this object unloads or evicts its sector (a comment's text lives as long);
  /// numRecords = records from it to the end of its sector.
  int GetDataFromIndex(int recordIndex, void*& data, int& numRecords, int& bytesNewlyCached,
                       unsigned char recordType) override;

  /// The reading side's caches (for tests and measurements).
  const SubjectSectorCache& CommentCache() const { return mComments; }
  const SubjectSectorCache& SessionCache() const { return mSessions; }
  /// Scans of the file that listed records so far.
  uint64_t ScanCount() const { return mScans; }

 private:
  int InitFileReader();
  /// Lists the records from the end of the list to `fileSize`; the caches take them when
  /// the reading side runs. Failure lines name `operation`.
  int ListRecords(const wchar_t* operation, uint64_t fileSize);
  /// Reads the header from the file into mHeader (when the file holds one), decrypting the
  /// texts of an encrypted block with the key; passwordRejected = the key does not open it.
  int ReadHeader(bool& passwordRejected);
  /// Decrypts `block` (as stored) with `key` into `plain` (both kSubjectBlockBytes); true
  /// when its check area holds the check phrase.
  static bool CheckPasswordValidation(const SubjectCipher::Key& key, const uint8_t* block,
                                      uint8_t* plain);
  /// Lists records just written from `start` to `end` (their positions and sizes in
  /// `written`) and hands them to the reading side when it runs.
  void ListWritten(uint64_t start, uint64_t end, bool comments,
                   const std::vector<SubjectFormat::ListedRecord>& written);
  void ForgetPassword();
  SubjectSectorCache& CacheOf(unsigned char recordType);

  SubjectHeaderRec mHeader;
  SubjectCipher::Key mKey{};
  bool mPasswordSet = false;
  bool mReaderInitialised = false;
  SubjectSectorCache mComments;
  SubjectSectorCache mSessions;
  /// The record lists hold every record from the header's end up to here.
  uint64_t mListedTo = kSubjectHeaderBytes;
  uint64_t mScans = 0;
};

}  // namespace Korvantis
