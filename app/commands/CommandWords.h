#pragma once
// How a line of the command language is split into words, shared by the command interpreter
// and the script reader's variable lines (each reports a failure under its own name).
//
// Tab, CR and LF count as spaces. Words are separated by spaces; a double quote counts only
// at the start of a word, and then the word runs to the next double quote (it may hold
// spaces and may be empty) and the next word starts right after it. Inside a word a double
// quote is an ordinary character: '"a"b' gives the words a and b, 'a"b' the word a"b. The
// ends of the remaining text are trimmed of space, tab, CR, LF, vertical tab and form feed
// before each word, so a line of blanks gives one empty word and an empty line none.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct CommandSplit {
  /// False when a word opened with a double quote has no closing one.
  bool ok = true;
  /// On failure: the text after the unmatched opening quote (for the error line).
  std::wstring unmatchedText;
};

/// Fills `words` (emptied first) with the words of `line`. On an unmatched quote the words
/// found before it stay in the list.
CommandSplit SplitCommandWords(std::wstring_view line, std::vector<std::wstring>& words);

/// Where a comment begins in a command line: the first "//" or "#" outside a double-quoted
/// word (quoted words as SplitCommandWords finds them), or npos. An unmatched quote runs to
/// the end of the line, so nothing after it is a comment.
std::size_t FindCommentStart(std::wstring_view line);

/// The longest name, source, event string or server a command takes, and the longest list of
/// cell numbers as the setup writer writes it ("<n> " each): so every line of a written setup (a
/// command word, a plot's name and one such value) stays within the lines the script reader
/// takes (FormatCmdLine::kMaxLineLength, in bytes, wide enough for such a line in UTF-8 of
/// characters of four bytes each). The dialogs' fields are shorter (32,767 characters;
/// paths at most 4,095 bytes).
constexpr std::size_t kMaxScriptWordLength = 65536;

/// Whether `value` can be written as a double-quoted word of a script and read back
/// unchanged: it must not hold a double quote (no script can carry one inside a quoted
/// word). The command interpreter refuses such values where they are entered; so should
/// every other place that takes a name, a source or an event string from the user.
bool CanBeQuotedInScript(std::wstring_view value);
