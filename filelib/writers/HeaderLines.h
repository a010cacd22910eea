#pragma once
// Line edits of a text header, written out by hand: the header is CR LF text, and a
// multiline regular expression would also take a CR for a line start and eat the LF after
// it.

#include <cstddef>
#include <string>
#include <string_view>

namespace Korvantis::HeaderLines {

/// Replaces every line whose first non-blank text begins with "-TimeClosed" (the blanks
/// before it included) by `replacement`, up to but not including the line's CR or LF. Lines
/// begin at the start of the text and after every LF; blanks are space, tab, VT and FF, so a
/// match never reaches into another line.
void ReplaceTimeClosedLines(std::wstring& header, const std::wstring& replacement);

/// Leaves `line` (a key line ending in CR LF, such as "-NumADChannels 4" CR LF) as the only
/// line of its key: every line whose first non-blank text begins with `key` (in any letter
/// case, whatever follows the key and however the line ends: CR LF, LF, CR or the end of
/// the text) is removed, and `line` takes the place of the first of them. With no such line
/// it is appended, after a CR LF of its own when the text does not end in a line break, or,
/// when `appendWhenMissing` is false, the text stays as it is. A line that would end past
/// `keptChars` (the characters of a header a file keeps) goes right after the first line
/// instead, so that it is never cut off.
void SetKeyLine(std::wstring& header, std::wstring_view key, const std::wstring& line,
                std::size_t keptChars, bool appendWhenMissing);

}  // namespace Korvantis::HeaderLines
