#pragma once
// Records that the interface passes through by pointer only. Each is defined beside the
// format that owns it (raw-data reader, QCC container, session-index, subject and Persyst
// files); the interface never looks inside them.

namespace KorDataTypes {
class QRDRec;
struct QCCRec;
struct SessionIndexRec;
struct SubjectRec;
struct PersystLayRec;
struct PersystDatRec;
struct PersystComment;
}  // namespace KorDataTypes

namespace Korvantis {
struct QCCHeaderRec;
struct SessionIndexHeaderRec;
struct SubjectHeaderRec;

/// Bytes of one in-memory raw-data record (`QRDRec`); writes of such records take byte
/// counts in multiples of it.
inline constexpr int kQrdRecordSize = 80;
}  // namespace Korvantis
