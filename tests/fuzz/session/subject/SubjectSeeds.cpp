// Seeds of the subject fuzz target, written into the folder given (argv[1]): small valid
// files through the library's own writer (plain, and encrypted under the target's first
// password, "fuzz"), each followed by a few operation bytes and their count (see
// ../FuzzInput.h).

#include <cstring>
#include <string>
#include <vector>

#include "../FuzzInput.h"
#include "session/SubjectFile.h"

namespace {

using SessionFuzz::Bytes;
using SessionFuzz::WriteSeed;
using namespace KorDataTypes;

Bytes WrittenFile(const std::string& scratch, bool encrypted, int comments, int sessions) {
  return SessionFuzz::WrittenImage(scratch, [&](const std::wstring& path) {
    Korvantis::SubjectFile file;
    file.OpenKorFile(path, Subject, true);
    std::string password = "fuzz";
    if (encrypted) file.SetPassword(password);
    Korvantis::SubjectHeaderRec header;
    header.EncryptionType = encrypted ? 1 : 0;
    std::strcpy(header.SubjectFields[0], "seed subject");
    file.SetHeader(&header);
    std::vector<std::string> texts;
    std::vector<SubjectCommentRec> records(static_cast<std::size_t>(comments));
    texts.reserve(records.size());
    for (int i = 0; i < comments; ++i) {
      texts.push_back("note " + std::to_string(i));
      records[i].TextLength = texts.back().size();
      records[i].Text = texts.back().data();
    }
    if (comments > 0) file.WriteDataToFile(&records[0].Head, comments);
    std::vector<SubjectSessionRec> sessionRecords(static_cast<std::size_t>(sessions));
    if (sessions > 0) file.WriteDataToFile(&sessionRecords[0].Head, sessions);
    file.CloseKorFile();
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const std::string scratch = dir + "/scratch.qsub";
  // op & 7: 0 read comment, 1 read session, 2 password (op >> 3) % 4, 3 header, 4 append
  // comments, 5 append sessions, 6 restart reading, 7 set header.
  WriteSeed(dir, "empty", {}, {});
  WriteSeed(dir, "plain", WrittenFile(scratch, false, 3, 1), {0x00, 0x01, 0x03, 0x80, 0x09});
  WriteSeed(dir, "encrypted", WrittenFile(scratch, true, 2, 0), {0x02, 0x03, 0x0A, 0x03, 0x07});
  WriteSeed(dir, "append_while_reading", WrittenFile(scratch, false, 1, 1),
            {0x00, 0x24, 0x00, 0x05, 0x01, 0x06, 0xF8, 0x01});
  WriteSeed(dir, "header_only", WrittenFile(scratch, false, 0, 0), {0x03, 0x04, 0x00, 0x0F});
  Bytes cut = WrittenFile(scratch, false, 2, 1);
  cut.resize(cut.size() - 100);
  WriteSeed(dir, "cut_session", cut, {0x00, 0x01});
  return 0;
}
