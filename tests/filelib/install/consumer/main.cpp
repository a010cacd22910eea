// Writes a one-record ".qse" file into the directory given and identifies it through the
// installed library. Exit status 0 when everything agrees.
#include <cstdio>
#include <fstream>
#include <string>

#include "readers/FileHeaderProcessor.h"
#include "readers/KorFileAttributes.h"
#include "records/FileTypes.h"
#include "text/KorText.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string path = std::string(argv[1]) + "/consumer.qse";
  FileHeaderProcessor processor;
  struct tm t {};
  t.tm_year = 117;
  t.tm_mon = 4;
  t.tm_mday = 3;
  std::wstring header = processor.CreateHeader(L"consumer.qse", t, t) + L"-RecordSize 112\r\n";
  std::string block = Korvantis::Text::WideToLatin1(header).value_or("");
  block.resize(16384 + 112, '\0');
  std::ofstream(path, std::ios::binary).write(block.data(), static_cast<std::streamsize>(block.size()));

  Korvantis::KorFileAttributes attributes;
  std::wstring wpath = Korvantis::Text::Utf8ToWide(path);
  if (attributes.InitializeKorFile(wpath) != 0) {
    std::printf("%s\n", Korvantis::Text::WideToUtf8(attributes.GetLastErrorMessage()).c_str());
    return 1;
  }
  bool ok = attributes.mType == KorDataTypes::SingleElectrode && attributes.mRecordCount == 1 &&
            Korvantis::GetFileTypeFromFileName(wpath.c_str()) == KorDataTypes::SingleElectrode;
  std::printf("consumer: %s\n", ok ? "ok" : "mismatch");
  return ok ? 0 : 1;
}
