// SubjectFile over any file image, opened in both directions, then driven by the input's
// operation bytes: comments and sessions read by index (each record handed out is read
// whole, a comment's text with its terminating zero), passwords right and wrong, header reads
// and writes (plain and encrypted), appends of both kinds while reading, and restarts of the
// reading side. Every call must return, a header's texts are never read under a password
// that was refused, and a header handed out carries the subject type tag.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../FuzzInput.h"
#include "session/SubjectFile.h"

using Korvantis::SubjectFile;
using Korvantis::SubjectHeaderRec;
using namespace KorDataTypes;

namespace {

void ReadAt(SubjectFile& file, int index, unsigned char type) {
  void* data = nullptr;
  int numRecords = 0, newlyCached = 0;
  if (file.GetDataFromIndex(index, data, numRecords, newlyCached, type) != 0) return;
  if (data == nullptr || numRecords < 1) __builtin_trap();
  if (type == kSubjectCommentType) {
    const auto* comment = static_cast<const SubjectCommentRec*>(data);
    SessionFuzz::Touch(comment, sizeof *comment);
    SessionFuzz::Touch(comment->Text, static_cast<std::size_t>(comment->TextLength));
    if (comment->Text[comment->TextLength] != '\0') __builtin_trap();
    SessionFuzz::Touch(comment + (numRecords - 1), sizeof *comment);
  } else {
    const auto* session = static_cast<const SubjectSessionRec*>(data);
    SessionFuzz::Touch(session, sizeof *session);
    SessionFuzz::Touch(session + (numRecords - 1), sizeof *session);
  }
}

const char* const kPasswords[] = {"fuzz", "", "wrong", "fuzz "};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const SessionFuzz::Input in = SessionFuzz::Split(data, size);
  const std::string& path = SessionFuzz::ScratchPath(".qsub");
  if (!SessionFuzz::WriteImage(path, in)) return 0;
  const std::wstring wpath(path.begin(), path.end());

  SubjectFile file;
  if (file.OpenKorFile(wpath, Subject, false) != 0) return 0;
  if (file.OpenKorFile(wpath, Subject, true) != 0) return 0;
  file.GetMaxNumBytesToUse();
  int appended = 0;
  for (std::size_t k = 0; k < in.opCount; ++k) {
    const uint8_t op = in.ops[k];
    const int arg = op >> 3;  // 0..31
    switch (op & 7) {
      case 0:
      case 1: {
        const unsigned char type = op & 1;
        int count = 0;
        file.GetNumRecordsInFile(count, type);
        ReadAt(file, count > 0 ? static_cast<int>(static_cast<int64_t>(count) * arg / 32) : arg,
               type);
        break;
      }
      case 2: {
        std::string password = kPasswords[arg % 4];
        const bool accepted = file.SetPassword(password);
        SubjectHeaderRec* header = nullptr;
        if (!accepted && file.GetHeader(header) == 0 && header->EncryptionType == 1) {
          // A refused password leaves no texts behind.
          for (const auto& field : header->SubjectFields) {
            for (char c : field) {
              if (c != 0) __builtin_trap();
            }
          }
        }
        break;
      }
      case 3: {
        SubjectHeaderRec* header = nullptr;
        if (file.GetHeader(header) == 0) {
          SessionFuzz::Touch(header, sizeof *header);
          // A header handed out is a subject file's: the file's own, or the defaults.
          if (std::memcmp(header->TypeTag, "program/vnd.korvantis-subject", 30) != 0) {
            __builtin_trap();
          }
        }
        break;
      }
      case 4: {
        if (appended >= 2000) break;
        const int n = arg + 1;
        std::vector<std::string> texts(static_cast<std::size_t>(n));
        std::vector<SubjectCommentRec> comments(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
          texts[i].assign(static_cast<std::size_t>((i * 7 + op) % 40),
                          static_cast<char>('a' + i % 26));
          comments[i].TextLength = texts[i].size();
          comments[i].Text = texts[i].data();
        }
        if (file.WriteDataToFile(&comments[0].Head, n) == 0) appended += n;
        break;
      }
      case 5: {
        if (appended >= 2000) break;
        const int n = arg % 4 + 1;
        std::vector<SubjectSessionRec> sessions(static_cast<std::size_t>(n));
        for (auto& s : sessions) std::memset(s.SessionData, op, sizeof s.SessionData);
        if (file.WriteDataToFile(&sessions[0].Head, n) == 0) appended += n;
        break;
      }
      case 6: {
        int freed = 0;
        file.ShutDown(freed);
        file.OpenKorFile(wpath, Subject, false);
        break;
      }
      default: {
        SubjectHeaderRec header;
        header.EncryptionType = static_cast<uint8_t>(arg & 3);
        header.GenderCode = static_cast<uint8_t>(arg >> 2);
        std::strcpy(header.SubjectFields[arg % 4], "fuzzed");
        file.SetHeader(&header);
        break;
      }
    }
  }
  // Every sector of both kinds once, from its first record.
  for (unsigned char type : {kSubjectCommentType, kSubjectSessionType}) {
    int count = 0;
    if (file.GetNumRecordsInFile(count, type) != 0) break;
    for (int i = 0; i < count;) {
      void* record = nullptr;
      int numRecords = 0, newlyCached = 0;
      if (file.GetDataFromIndex(i, record, numRecords, newlyCached, type) != 0 || numRecords < 1) {
        break;
      }
      ReadAt(file, i, type);
      i += numRecords;
    }
  }
  file.CloseKorFile();
  return 0;
}
