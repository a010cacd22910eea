#include "api/FileRoutes.h"

#include "api/FileObjectAdapters.h"
#include "readers/FileReader.h"

namespace Korvantis {

// Where each kind is served. To plug in a reader or writer, set its factory here to make an
// adapter (FileObjectAdapters.h) around the class. A kind left empty is refused at open with
// a text naming the kind. Still to come:
//   - raw-data reader (`FileReaderQRD`): recordReader for `Raw`;
//   - record writers (`FileWriter`, `FileWriterQRD` for `Raw`): recordWriter;
//   - QCC reader and writer: qccReader, qccWriter;
//   - session-index and subject files: sessionIndex, subject;
//   - Persyst readers and writer: persystLayReader, persystDatReader, persystWriter.
FileRoutes DefaultFileRoutes() {
  FileRoutes routes;
  routes.recordReader = [](KorDataType type) -> std::unique_ptr<RecordReaderObject> {
    if (type == KorDataTypes::Raw) return nullptr;
    return std::make_unique<RecordReaderAdapter<FileReader>>();
  };
  return routes;
}

}  // namespace Korvantis
