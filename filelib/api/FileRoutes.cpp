#include "api/FileRoutes.h"

#include "api/FileObjectAdapters.h"
#include "persyst/PersystDatFileReader.h"
#include "persyst/PersystFileWriter.h"
#include "persyst/PersystLayFileReader.h"
#include "readers/FileReader.h"
#include "readers/FileReaderQCC.h"
#include "readers/FileReaderQRD.h"
#include "session/SessionIndexFile.h"
#include "session/SubjectFile.h"
#include "writers/FileWriter.h"
#include "writers/FileWriterQCC.h"
#include "writers/FileWriterQRD.h"

namespace Korvantis {

// Where each kind is served. To plug in a reader or writer, set its factory here to make an
// adapter (FileObjectAdapters.h) around the class. A kind left empty is refused at open with
// a text naming the kind.
FileRoutes DefaultFileRoutes() {
  FileRoutes routes;
  routes.recordReader = [](KorDataType type) -> std::unique_ptr<RecordReaderObject> {
    if (type == KorDataTypes::Raw) return std::make_unique<RecordReaderAdapter<FileReaderQRD>>();
    return std::make_unique<RecordReaderAdapter<FileReader>>();
  };
  routes.recordWriter = [](KorDataType type) -> std::unique_ptr<RecordWriterObject> {
    if (type == KorDataTypes::Raw) return std::make_unique<RecordWriterAdapter<FileWriterQRD>>();
    return std::make_unique<RecordWriterAdapter<FileWriter>>();
  };
  routes.qccReader = MakeAdapted<QccReaderAdapter, FileReaderQCC>;
  routes.qccWriter = MakeAdapted<QccWriterAdapter, FileWriterQCC>;
  routes.persystLayReader = MakeAdapted<PersystLayReaderAdapter, PersystLayFileReader>;
  routes.persystDatReader = MakeAdapted<PersystDatReaderAdapter, PersystDatFileReader>;
  routes.persystWriter = MakeAdapted<PersystWriterAdapter, PersystFileWriter>;
  routes.sessionIndex = MakeAdapted<SessionIndexAdapter, SessionIndexFile>;
  routes.subject = MakeAdapted<SubjectAdapter, SubjectFile>;
  return routes;
}

}  // namespace Korvantis
