#pragma once
// Where the continuous-channel plots (average, overlay, spectrum) get a source's sampling
// frequency and amplitude range: from a CSC data file's header (File kinds) or by asking the
// acquisition server (live kinds).
//
// Header values are read as a decimal int from their first value token; a token that does not
// read as one (or lies outside int) reads as 0, as the plots have always read them.
//
// Threads: the UI thread (data-file interface and streaming-client calls); no lock held.

#include <optional>
#include <string>

#include "api/KorFileIO.h"

class StreamingClient;

/// The frequency a CSC File plot uses when its data file gives none.
inline constexpr int kFallbackSamplingFrequency = 32767;

/// The sampling frequency of open CSC file `fileId`: its header's "-SamplingFrequency" when
/// the header has the key (0 when the value does not read), else the frequency field of
/// record 0, else 0.
int ReadCscSamplingFrequency(Korvantis::KorFileIO& fileIO, int fileId);

/// The first value token of header key `key` of open file `fileId` as an int (0 when there
/// is none or it does not read); nothing when the header lacks the key.
std::optional<int> ReadHeaderInt(Korvantis::KorFileIO& fileIO, int fileId, const std::wstring& key);

/// A vertical zoom: the lowest and highest sample value shown.
struct ZoomRange {
  int low = 0;
  int high = 0;
  bool operator==(const ZoomRange&) const = default;
};

/// The zoom a CSC file's header gives: (-m, m) for "-ADMaxValue" m. Nothing when the header
/// lacks the key; nothing, with `warning` set, when m is not above 0.
std::optional<ZoomRange> ReadFileZoom(Korvantis::KorFileIO& fileIO, int fileId,
                                      const wchar_t* className, std::wstring& warning);

/// Asks the server for the amplitude range of acquisition object `object` ("-GetADRange
/// <object>"; the reply's tokens 1 and 2, CommandParsing's rules, each 0 when it does not
/// read). Nothing, with `warning` naming `className`'s SetDataSource1, when the command fails
/// (no connection, refused, no reply in time), the reply has fewer than three tokens or its
/// low bound is not below its high bound.
std::optional<ZoomRange> QueryServerZoom(StreamingClient& streams, const std::wstring& object,
                                         const wchar_t* className, std::wstring& warning);
