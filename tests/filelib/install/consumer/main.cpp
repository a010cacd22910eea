// Writes a one-record ".qse" file into the directory given and identifies it, through the
// installed library's public headers only (the interface, the record layouts, the file types
// and the text helpers). Exit status 0 when everything agrees.
#include <cstdio>
#include <string>

#include "api/KorFileIO.h"
#include "records/FileTypes.h"
#include "records/KorDataTypes.h"
#include "text/KorText.h"

namespace {

int Failed(Korvantis::KorFileIO& io) {
  std::printf("%s\n", Korvantis::Text::WideToUtf8(io.GetLastErrorMessage()).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::wstring wpath = Korvantis::Text::Utf8ToWide(std::string(argv[1]) + "/consumer.qse");
  Korvantis::KorFileIO io;

  int out = -1;
  if (io.OpenKorOutputFile(wpath.c_str(), KorDataTypes::SingleElectrode, out, 0) != 0) {
    return Failed(io);
  }
  KorDataTypes::SERec record{};
  record.TimeStamp = 1000;
  if (io.WriteDataToFile(out, &record, static_cast<int>(sizeof(record))) != 0) return Failed(io);
  if (io.CloseKorOutputFile(out) != 0) return Failed(io);

  int in = -1;
  KorDataTypes::KorDataType type = KorDataTypes::Invalid;
  int count = 0;
  if (io.OpenKorInputFile(wpath.c_str(), in) != 0 || io.GetFiletype(in, type) != 0 ||
      io.GetNumRecordsInFile(in, count) != 0) {
    return Failed(io);
  }
  bool ok = type == KorDataTypes::SingleElectrode && count == 1 &&
            Korvantis::GetFileTypeFromFileName(wpath.c_str()) == KorDataTypes::SingleElectrode;
  std::printf("consumer: %s\n", ok ? "ok" : "mismatch");
  return ok ? 0 : 1;
}
