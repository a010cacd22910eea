#pragma once

/// Marks the symbols that libKorFileIO3 exports; everything else stays hidden.
#if defined(KORFILEIO_BUILDING)
#define KORFILEIO_API __attribute__((visibility("default")))
#else
#define KORFILEIO_API
#endif
