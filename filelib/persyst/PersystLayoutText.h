#pragma once
// The text of a layout file (".lay") as PersystFileWriter writes it, composed in memory.
// Numbers never depend on the global locale. Values go into the text only when they cannot
// change its structure: a line break in any value, an "=" in a channel name, an empty
// channel name, a negative channel number or a sample time that would not read back refuse
// the whole record.

#include <string>

#include "KorExport.h"
#include "persyst/PersystRecords.h"

namespace Korvantis::PersystLayoutText {

/// Appends the whole layout, each line ending with CR LF:
///   [FileInfo] File, FileType=Interleaved, SamplingRate, HeaderLength=0, Calibration (6
///   significant digits, as a stream's default format), WaveformCount, DataType=0;
///   [ChannelMap] name=number; [SampleTimes] sample=time ("%.3f"); [Patient] the 14 keys in
///   order (an unset one-character field gives an empty value); [Comments] one line per
///   comment with a text (see AppendCommentLine), comments without text skipped.
/// Returns an empty text, or the reason the record cannot be written (`out` then holds a
/// part of the text and must not be used).
KORFILEIO_API std::wstring AppendLayout(const KorDataTypes::PersystLayRec& layout,
                                        std::string& out);

enum class CommentStatus { kWritten, kEmpty, kLineBreak };

/// Appends "onset,duration,0,100,text" and CR LF, the times with "%.3f", the text up to its
/// first zero byte. An empty text or one holding CR or LF appends nothing.
KORFILEIO_API CommentStatus AppendCommentLine(const KorDataTypes::PersystComment& comment,
                                              std::string& out);

/// The calibration as a stream's default format writes it ("%g": 6 significant digits).
KORFILEIO_API std::string FormatCalibration(double value);

}  // namespace Korvantis::PersystLayoutText
