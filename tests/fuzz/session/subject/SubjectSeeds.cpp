// Seeds of the subject fuzz target, written into the folder given (argv[1]): small valid
// files through the library's own writer (plain, and encrypted under the target's first
// password, "fuzz"), each followed by a few operation bytes and their count (see
// ../FuzzInput.h).

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session/SubjectFile.h"

namespace {

using Bytes = std::vector<unsigned char>;
using namespace KorDataTypes;

Bytes WrittenFile(const std::string& scratch, bool encrypted, int comments, int sessions) {
  std::remove(scratch.c_str());
  {
    Korvantis::SubjectFile file;
    const std::wstring path(scratch.begin(), scratch.end());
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
  }
  std::ifstream in(scratch, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(scratch.c_str());
  return bytes;
}

void Seed(const std::string& dir, const char* name, Bytes image, const Bytes& ops) {
  image.insert(image.end(), ops.begin(), ops.end());
  image.push_back(static_cast<unsigned char>(ops.size()));
  std::ofstream(dir + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const std::string scratch = dir + "/scratch.qsub";
  // op & 7: 0 read comment, 1 read session, 2 password (op >> 3) % 4, 3 header, 4 append
  // comments, 5 append sessions, 6 restart reading, 7 set header.
  Seed(dir, "empty", {}, {});
  Seed(dir, "plain", WrittenFile(scratch, false, 3, 1), {0x00, 0x01, 0x03, 0x80, 0x09});
  Seed(dir, "encrypted", WrittenFile(scratch, true, 2, 0), {0x02, 0x03, 0x0A, 0x03, 0x07});
  Seed(dir, "append_while_reading", WrittenFile(scratch, false, 1, 1),
       {0x00, 0x24, 0x00, 0x05, 0x01, 0x06, 0xF8, 0x01});
  Seed(dir, "header_only", WrittenFile(scratch, false, 0, 0), {0x03, 0x04, 0x00, 0x0F});
  Bytes cut = WrittenFile(scratch, false, 2, 1);
  cut.resize(cut.size() - 100);
  Seed(dir, "cut_session", cut, {0x00, 0x01});
  return 0;
}
