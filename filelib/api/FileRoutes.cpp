/*
 * Fills one factory for each kind of file. The record reader and writer factories choose between
 * the raw-data class and the text-header class by the type they are given, and wrap the chosen
 * class in an adapter. Every other kind gets a factory that default-constructs its class. The
 * routes are returned by value, and KorFileIO's default constructor passes them on.
 */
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

namespace {

// A pointer to this instantiation fits a std::function returning the interface's unique_ptr,
// because unique_ptr<Derived> converts to unique_ptr<Base>.
template <class Object>
std::unique_ptr<Object> Make() {
  return std::make_unique<Object>();
}

}  // namespace

// Where each kind is served. A kind left empty is refused at open with a text naming the
// kind.
FileRoutes DefaultFileRoutes() {
  FileRoutes routes;
  // Only `Raw` gets the raw-data reader; every other type gets the text-header reader, including
  // any type the caller failed to route elsewhere.
  routes.recordReader = [](KorDataType type) -> std::unique_ptr<RecordReaderObject> {
    if (type == KorDataTypes::Raw) return std::make_unique<RecordReaderAdapter<FileReaderQRD>>();
    return std::make_unique<RecordReaderAdapter<FileReader>>();
  };
  // Mirrors the reader choice: `Raw` maps to the raw-data writer and any other type to the
  // text-header writer.
  routes.recordWriter = [](KorDataType type) -> std::unique_ptr<RecordWriterObject> {
    if (type == KorDataTypes::Raw) return std::make_unique<RecordWriterAdapter<FileWriterQRD>>();
    return std::make_unique<RecordWriterAdapter<FileWriter>>();
  };
  routes.qccReader = Make<FileReaderQCC>;
  routes.qccWriter = Make<FileWriterQCC>;
  routes.persystLayReader = Make<PersystLayFileReader>;
  routes.persystDatReader = Make<PersystDatFileReader>;
  routes.persystWriter = Make<PersystFileWriter>;
  routes.sessionIndex = Make<SessionIndexFile>;
  routes.subject = Make<SubjectFile>;
  return routes;
}

}  // namespace Korvantis
