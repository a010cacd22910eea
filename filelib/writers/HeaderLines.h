#pragma once
// Line edits of a text header, written out by hand: the header is CR LF text, and a
// multiline regular expression would also take a CR for a line start and eat the LF after
// it.

#include <string>

namespace Korvantis::HeaderLines {

/// Replaces every line whose first non-blank text begins with "-TimeClosed" (the blanks
/// before it included) by `replacement`, up to but not including the line's CR or LF. Lines
/// begin at the start of the text and after every LF; blanks are space, tab, VT and FF, so a
/// match never reaches into another line.
void ReplaceTimeClosedLines(std::wstring& header, const std::wstring& replacement);

/// `line` is "-NumADChannels N" + CR LF. Every run "-NumADChannels " + digits + CR LF in
/// `header` is replaced by `line` when the first such run differs from it; with no such run
/// `line` is appended, after a CR LF of its own when the text does not end in a line break.
void ReplaceOrAppendChannelLine(std::wstring& header, const std::wstring& line);

}  // namespace Korvantis::HeaderLines
