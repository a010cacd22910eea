#pragma once

/// Marks the symbols that libStrevaClient3 exports; everything else stays hidden.
#if defined(STREVA_BUILDING)
#define STREVA_API __attribute__((visibility("default")))
#else
#define STREVA_API
#endif
