#include "api/FileRoutes.h"

#include "api/FileObjectAdapters.h"

namespace Korvantis {

// Where each kind is served. A kind left empty here is refused at open, with a text naming
// the kind:
//   - raw-data reader (`FileReaderQRD`) and record writers (`FileWriter`, `FileWriterQRD`):
//     recordReader for `Raw`, recordWriter;
//   - QCC reader and writer: qccReader, qccWriter;
//   - session-index and subject files: sessionIndex, subject;
//   - Persyst readers and writer: persystLayReader, persystDatReader, persystWriter.
FileRoutes DefaultFileRoutes() {
  FileRoutes routes;
  return routes;
}

}  // namespace Korvantis
