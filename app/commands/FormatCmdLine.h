#pragma once
// FormatCmdLine: the reader of one configuration script. It reads the script as 8-bit lines,
// classifies each line, keeps the script's variables, runs the variable lines and substitutes
// the variables into the command lines. One reader serves one run of one script: variables
// never carry over to another script.
//
// Text: the program writes its setups in Latin-1 (one character a byte), and as UTF-8 after a
// byte-order mark those that hold a character beyond Latin-1 (or whose Latin-1 would read as
// UTF-8). A file is read as UTF-8 when it is UTF-8 from its start to its end (Utf8Check) and
// holds a whole character beyond ASCII, which a UTF-8 byte-order mark is: so is what an editor
// saves as UTF-8; Latin-1 text with an accent never is. A UTF-8 file cut off inside its last
// character (a save or a copy cut short) is still read as UTF-8, and its line of the cut is
// refused (kCutCharacterLineMarker): no character is changed or lost without a word. Every
// other file is read as Latin-1, with a byte-order mark too. The file is read once to tell
// (memory does not grow with it); a file that is not a regular one (a pipe) is read as Latin-1.
//
// Lines: ended by LF or CR LF (one CR before the LF is dropped), the last one may lack its
// end, at most kMaxLineLength bytes of the file without the line end (a character of several
// bytes in UTF-8 counts for each: the bound is the same whatever the file's text, and
// IsWholeSetup judges it so too); a UTF-8 byte-order mark (the bytes EF BB BF, as some editors
// put before the text) at the very start of the file is skipped. The first character other
// than space and tab decides the kind: "-" command, "%" variable, "#" or "//" comment; an empty
// line or one of blanks only is blank; anything else is a syntax error.
// A command line ends at its first "//" or "#" outside a double-quoted word.
//
// Errors: every failure is logged at ERROR (the log also shows it in a box) and returns -1.
// UI thread only; no lock.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/CommandWords.h"

class LogFile;

class FormatCmdLine {
 public:
  /// Line kinds, as the filter and ProcessLine name them.
  static constexpr int kCommandLine = 100;
  static constexpr int kCommentLine = 101;
  static constexpr int kVariableLine = 102;
  static constexpr int kBlankLine = 103;
  /// What ClassifyLine gives a line of no kind (a syntax error).
  static constexpr int kInvalidLine = -1;
  /// The longest command line after substitution and the longest variable value: a bound
  /// on what variables that hold each other's names can grow to.
  static constexpr std::size_t kMaxExpandedLength = 65536;
  /// The most bytes a character takes in UTF-8, the widest form the setup writer writes.
  static constexpr std::size_t kMaxBytesPerCharacter = 4;
  /// The longest line in the file's bytes, line end not counted: a bound on the memory one
  /// line takes. Every line the setup writer writes reads back: it holds a command word, a
  /// plot's name and one value (a path, a source, an event string, a server, a list of cells,
  /// a number), each of at most kMaxScriptWordLength characters (CommandWords.h), which the
  /// command interpreter and the dialogs' fields hold them to, and each character of at most
  /// kMaxBytesPerCharacter bytes.
  static constexpr std::size_t kMaxLineLength = 1048576;
  static_assert(kMaxLineLength >= kMaxBytesPerCharacter * (2 * kMaxScriptWordLength + 1024),
                "every line the setup writer writes must read back");
  /// What GetNextLine hands out, with the line's own number, for a line that is too long.
  static constexpr wchar_t kLineTooLongMarker[] = L"(line longer than 1048576 bytes)";
  /// ... for a line the file system could not read.
  static constexpr wchar_t kUnreadableLineMarker[] = L"(line could not be read)";
  /// ... and for a line that holds a zero byte (no text file does; a copy cut off by a crash
  /// leaves them), which would end the line there.
  static constexpr wchar_t kZeroByteLineMarker[] = L"(line holds a zero byte)";
  /// ... and for a line of a file read as UTF-8 that is no UTF-8: its last character is cut
  /// short (a save or a copy cut off in it), or the file changed while it was read.
  static constexpr wchar_t kCutCharacterLineMarker[] = L"(line holds a character cut short)";

  using Variables = std::vector<std::pair<std::wstring, std::wstring>>;

  /// `log` (not owned) must outlive the reader. Every line kind starts disabled.
  explicit FormatCmdLine(LogFile& log);
  virtual ~FormatCmdLine();
  FormatCmdLine(const FormatCmdLine&) = delete;
  FormatCmdLine& operator=(const FormatCmdLine&) = delete;

  /// Whether GetNextLine hands out lines of `kind` (one of the four codes); others are read,
  /// processed (variables set) and skipped.
  void SetLineKindEnabled(int kind, bool enabled);

  /// Closes a file open before, then opens `fileName`: line number 0, no variables. 0, or -1
  /// when there is no such file or it cannot be opened (a directory cannot).
  int OpenFileCfg(const std::wstring& fileName);

  /// The next line of an enabled kind, processed (a command line cut and substituted), with
  /// its number (counted from 1). At the end of the file: 0 with `endOfFile` set. -1 on a read
  /// error or a line that fails to process; `line` and `lineNumber` then name the failing
  /// line (a marker text in place of a line too long, unreadable, holding a zero byte or a
  /// character cut short).
  int GetNextLine(std::wstring& line, int& lineNumber, bool& endOfFile);

  /// One raw line's bytes without its line end. 0 with `endOfFile` set when no line is left;
  /// -1 for a line longer than kMaxLineLength (`tooLong` set) or a failed read.
  int GetLineFromFile(std::string& bytes, bool& endOfFile, bool& tooLong);
  /// Latin-1 to wide, byte by byte, up to the first zero byte.
  static std::wstring ConvertLineToWide(std::string_view bytes);
  /// A line of the open file to wide: from UTF-8 when the file is read as UTF-8, else
  /// ConvertLineToWide.
  std::wstring ConvertLine(std::string_view bytes) const;
  /// Whether a file of `text` (from its start) is read as UTF-8: it is UTF-8 throughout, its
  /// last character possibly cut short at the end, and holds a whole character beyond ASCII
  /// (see the head of this file).
  static bool ReadsAsUtf8(std::string_view text);
  /// Whether the open file is read as UTF-8.
  bool IsReadingUtf8() const { return mUtf8; }
  /// The UTF-8 byte-order mark skipped at the start of a script.
  static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  /// `bytes` (a script's text from its start) without a leading byte-order mark.
  static std::string_view SkipByteOrderMark(std::string_view bytes);

  /// The kind of `line` (its first character other than space and tab), or kInvalidLine.
  static int ClassifyLine(std::wstring_view line);
  /// Classifies `line` into `kind` and processes it: a command line is cut and substituted
  /// in place, a variable line is run. 0, or -1 for a syntax error or a failing step.
  int ProcessLine(std::wstring& line, int& kind);
  /// Cuts the comment off a command line, then replaces each variable's name (in order of
  /// definition) by its value where a space, a tab or the end of the line follows the name;
  /// a value holding a space goes in double quotes. 0, or -1 when the line grows too long.
  int SubstituteVariables(std::wstring& line);
  /// Runs "%name op value" (op one of = := += -= *= /=). 0 or -1.
  int ProcessVariableLine(const std::wstring& line);
  /// Splits `line` into the word list; 0, or -1 on an unmatched double quote.
  int ParseCommandString(const std::wstring& line);

  const Variables& GetVariables() const { return mVariables; }
  const std::vector<std::wstring>& GetWords() const { return mWords; }
  int GetLineNumber() const { return mLineNumber; }
  const std::wstring& GetFileName() const { return mFileName; }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const;
  };

  void Report(int level, std::wstring message);
  Variables::iterator FindVariable(const std::wstring& name);
  /// The next byte of the file, or EOF: the bytes read ahead at its start come first.
  int NextByte();

  LogFile& mLog;
  bool mCommandEnabled = false;
  bool mCommentEnabled = false;
  bool mVariableEnabled = false;
  bool mBlankEnabled = false;
  int mLineNumber = 0;
  std::unique_ptr<std::FILE, FileCloser> mFile;
  /// The open file's text is UTF-8, not Latin-1.
  bool mUtf8 = false;
  /// No byte of the file read yet: its byte-order mark, if any, is still to be skipped.
  bool mAtFileStart = false;
  /// Bytes read ahead at the start that were no byte-order mark, to be read first.
  std::string mReadAhead;
  std::wstring mMessage;
  Variables mVariables;
  std::vector<std::wstring> mWords;
  std::wstring mFileName;
};
