// Writes, through KorFileIO, the files that check_session_files.py parses without the
// library:
//   <dir>/sample.qsif  37 session records, record i with start 5000000 + 1000 i and last
//                      5000500 + 1000 i (records 3 and 30 swapped in time, so that the
//                      extremes are not the first and the last record), data bytes i;
//   <dir>/sample.qsub  a subject file whose block is encrypted under the password given on
//                      the command line, texts "Rat 42", "", "right", "héllo wörld" (UTF-8),
//                      gender 1, handedness 2, then comments "first" and "second" and one
//                      session of bytes 0x5A.
// Prints "first_ts <n>" and "last_ts <n>" as the library reads them back, and "check_phrase
// <text>". Exit status 0 when every call succeeded.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/KorFileIO.h"
#include "session/SessionIndexRecords.h"
#include "session/SubjectBlockCipher.h"
#include "session/SubjectRecords.h"
#include "text/KorText.h"

namespace {

int Fail(const char* step, const std::wstring& error) {
  std::fprintf(stderr, "%s failed: %s\n", step, Korvantis::Text::WideToUtf8(error).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <directory> <password>\n", argv[0]);
    return 2;
  }
  using namespace KorDataTypes;
  const std::wstring dir = Korvantis::Text::Utf8ToWide(argv[1]);
  Korvantis::KorFileIO io;

  const std::wstring indexPath = dir + L"/sample.qsif";
  int index = -1;
  if (io.OpenKorOutputFile(indexPath.c_str(), SessionIndex, index, 0) != 0) {
    return Fail("open qsif", io.GetLastErrorMessage());
  }
  Korvantis::SessionIndexHeaderRec indexHeader;
  indexHeader.Carried70[0] = 0x42;
  if (io.SetHeader(index, &indexHeader) != 0) return Fail("qsif header", io.GetLastErrorMessage());
  std::vector<SessionIndexRec> records(37);
  for (int i = 0; i < 37; ++i) {
    std::memset(&records[i], i, sizeof records[i]);
    const int slot = i == 3 ? 30 : i == 30 ? 3 : i;
    records[i].StartTimeStamp = 5000000 + 1000 * static_cast<uint64_t>(slot);
    records[i].LastTimeStamp = 5000500 + 1000 * static_cast<uint64_t>(slot);
  }
  if (io.WriteDataToFile(index, records.data(), 20) != 0 ||
      io.WriteDataToFile(index, records.data() + 20, 17) != 0) {
    return Fail("qsif records", io.GetLastErrorMessage());
  }
  if (io.CloseKorOutputFile(index) != 0) return Fail("close qsif", io.GetLastErrorMessage());
  if (io.OpenKorInputFile(indexPath.c_str(), index) != 0) {
    return Fail("reopen qsif", io.GetLastErrorMessage());
  }
  uint64_t first = 0, last = 0;
  if (io.GetFirstTS(index, first) != 0 || io.GetLastTS(index, last) != 0) {
    return Fail("qsif times", io.GetLastErrorMessage());
  }
  std::printf("first_ts %llu\nlast_ts %llu\n", static_cast<unsigned long long>(first),
              static_cast<unsigned long long>(last));
  io.CloseKorInputFile(index);

  const std::wstring subjectPath = dir + L"/sample.qsub";
  int subject = -1;
  if (io.OpenKorOutputFile(subjectPath.c_str(), Subject, subject, 0) != 0) {
    return Fail("open qsub", io.GetLastErrorMessage());
  }
  std::string password = argv[2];
  if (io.SetPassword(subject, password) != 0) return Fail("password", io.GetLastErrorMessage());
  Korvantis::SubjectHeaderRec header;
  header.EncryptionType = 1;
  header.GenderCode = 1;
  header.HandednessCode = 2;
  const char* texts[4] = {"Rat 42", "", "right", "h\xc3\xa9llo w\xc3\xb6rld"};
  for (int f = 0; f < 4; ++f) std::strcpy(header.SubjectFields[f], texts[f]);
  if (io.SetHeader(subject, &header) != 0) return Fail("qsub header", io.GetLastErrorMessage());
  std::string firstText = "first", secondText = "second";
  SubjectCommentRec comments[2];
  comments[0].TextLength = firstText.size();
  comments[0].Text = firstText.data();
  comments[1].TextLength = secondText.size();
  comments[1].Text = secondText.data();
  static SubjectSessionRec session;
  std::memset(session.SessionData, 0x5A, sizeof session.SessionData);
  if (io.WriteDataToFile(subject, &comments[0].Head, 2) != 0 ||
      io.WriteDataToFile(subject, &session.Head, 1) != 0) {
    return Fail("qsub records", io.GetLastErrorMessage());
  }
  if (io.CloseKorOutputFile(subject) != 0) return Fail("close qsub", io.GetLastErrorMessage());
  std::printf("check_phrase %s\n", Korvantis::SubjectCipher::kCheckPhrase);
  return 0;
}
