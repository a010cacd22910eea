#pragma once
// Which object `KorFileIO` creates for each kind of file: one factory per kind. A factory
// that is empty, or that returns null for a type, marks a kind this build of the library
// cannot serve; opening such a file fails with a text that names the operation and the kind.
//
// Plugging in a reader or writer is a local change in FileRoutes.cpp (DefaultFileRoutes):
// set the kind's factory to make the class (one that implements the kind's interface, or
// an adapter around a record-file reader or writer). Nothing in KorFileIO itself changes.

#include <functional>
#include <memory>

#include "KorExport.h"
#include "api/FileObjects.h"

namespace Korvantis {

struct FileRoutes {
  /// Record-file readers, by the file's type (every type but 10, 11, 12, 14, 15); `Raw`
  /// files take the raw-data reader.
  std::function<std::unique_ptr<RecordReaderObject>(KorDataType type)> recordReader;
  std::function<std::unique_ptr<QccReaderObject>()> qccReader;
  std::function<std::unique_ptr<PersystLayReaderObject>()> persystLayReader;
  std::function<std::unique_ptr<PersystDatReaderObject>()> persystDatReader;
  std::function<std::unique_ptr<SessionIndexObject>()> sessionIndex;
  std::function<std::unique_ptr<SubjectObject>()> subject;
  /// Record-file writers, by the type the caller asked for; `Raw` takes the raw-data writer.
  std::function<std::unique_ptr<RecordWriterObject>(KorDataType type)> recordWriter;
  std::function<std::unique_ptr<QccWriterObject>()> qccWriter;
  std::function<std::unique_ptr<PersystWriterObject>()> persystWriter;
};

/// The routes of this build: every reader and writer the library has.
KORFILEIO_API FileRoutes DefaultFileRoutes();

}  // namespace Korvantis
