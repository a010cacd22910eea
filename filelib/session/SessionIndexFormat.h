#pragma once
// Where the parts of a session-index file lie on disk (layout in session/SessionIndexRecords.h),
// shared by the file and its sector cache.

#include <cstdint>

#include "session/SessionIndexRecords.h"

namespace Korvantis {

/// Bytes of the header on disk; record 0 starts here.
inline constexpr uint32_t kSessionIndexHeaderBytes = 1098;
/// Offset of the header checksum, which covers the bytes before it.
inline constexpr uint32_t kSessionIndexChecksumOffset = 1094;
/// Bytes of a record covered by its checksum.
inline constexpr uint32_t kSessionIndexRecordChecksumBytes = 8059;

/// The type tag a session-index file begins with (zero-terminated in its 36 bytes).
inline constexpr char kSessionIndexTypeTag[] = "program/vnd.korvantis-session-index";

static_assert(sizeof kSessionIndexTypeTag <= sizeof SessionIndexHeaderRec::TypeTag);

}  // namespace Korvantis
