#pragma once
// The tokenizer of the acquisition server's text replies (such as the answer to
// "-GetADRange CSC1"): the reply is split into tokens at blanks, a token that starts with a
// double quote runs to the next double quote and keeps its blanks.
//
// Rules, in order:
// - every white-space character of the "C" locale (space, tab, LF, VT, FF, CR) counts as a
//   blank;
// - an odd number of double quotes gives no tokens at all;
// - blanks at both ends of what is left are skipped before each token; a quoted token ends at
//   the next double quote (the next token starts right after it), any other at the next
//   blank; a quoted token without its closing quote gives no tokens at all;
// - an empty reply gives no tokens, a reply of blanks only one empty token.
//
// The reply is outside input of any length: the scan is one pass, allocates only the tokens
// and never throws but for memory.

#include <string>
#include <vector>

#include "log/KorLogging.h"

namespace CommandParsing {

/// The tokens of `command`. A reply that gives no tokens for a quote is reported to `log`
/// (may be null) at ERROR, with the reply's text.
std::vector<std::wstring> ParseCommandLine(const std::wstring& command, KorLogging::ILogFile* log);

}  // namespace CommandParsing
