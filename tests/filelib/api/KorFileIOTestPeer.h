/*
 * This class gives tests direct access to KorFileIO members that otherwise sit behind the inline
 * helpers: the raw-array getters for the last error, a file path and header metadata, FreeArray
 * and SetLastErrorMessage. Each static method passes its arguments unchanged to the member of the
 * same name and returns that member's result.
 */
#pragma once
// Reaches the interface's private exports, which callers otherwise reach only through the
// inline helpers of KorFileIO.h.

#include <string>

#include "api/KorFileIO.h"

namespace Korvantis {

class KorFileIOTestPeer {
 public:
  // The text comes back as an array allocated by the interface, which tests release with
  // FreeArray.
  static KorDataTypes::KorRetVal GetLastErrorMessageInternal(KorFileIO& io, wchar_t*& text) {
    return io.GetLastErrorMessageInternal(text);
  }
  static KorDataTypes::KorRetVal GetFilePathInternal(KorFileIO& io, int fileId, wchar_t*& path) {
    return io.GetFilePathInternal(fileId, path);
  }
  static KorDataTypes::KorRetVal GetHeaderMetaDataInternal(KorFileIO& io, int fileId,
                                                           const wchar_t* key, wchar_t***& values,
                                                           int& count, int*& valueCounts) {
    return io.GetHeaderMetaDataInternal(fileId, key, values, count, valueCounts);
  }
  static void FreeArray(KorFileIO& io, void* p) { io.FreeArray(p); }
  static void SetLastErrorMessage(KorFileIO& io, const wchar_t* text) {
    io.SetLastErrorMessage(text);
  }
};

}  // namespace Korvantis
