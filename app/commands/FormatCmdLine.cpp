#include "commands/FormatCmdLine.h"

#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "commands/CommandWords.h"
#include "log/LogFile.h"
#include "log/LogLevel.h"
#include "text/KorText.h"

namespace {

constexpr bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// What the arithmetic operators make of a value: the standard text-to-double conversion
// in the "C" locale (hexadecimal too; 0 when no number starts the text), then single
// precision rounded to nearest: up to half a unit beyond FLT_MAX still gives FLT_MAX, from
// there on infinity.
float ToSingle(const std::wstring& text) {
  const std::optional<Korvantis::Text::StandardDouble> converted =
      Korvantis::Text::StandardToDouble(text);
  const double value = converted ? converted->value : 0.0;
  if (std::isnan(value)) return std::signbit(value) ? -NAN : NAN;
  constexpr double kHalfwayToInfinity = 0x1.ffffffp+127;  // FLT_MAX + 2^103
  if (std::fabs(value) >= kHalfwayToInfinity) return std::signbit(value) ? -INFINITY : INFINITY;
  if (std::fabs(value) > FLT_MAX) return std::signbit(value) ? -FLT_MAX : FLT_MAX;
  return static_cast<float>(value);
}

// "%.2f" of the result with every ".00" taken out, so whole numbers carry no decimals.
std::wstring FormatArithmetic(float value) {
  std::wstring text = Korvantis::Text::FormatFixed(static_cast<double>(value), 2);
  for (std::size_t at; (at = text.find(L".00")) != std::wstring::npos;) text.erase(at, 3);
  return text;
}

// The reader's rule for a file's text (ReadsAsUtf8), taken a byte at a time from the start of
// the file: UTF-8 when every byte can be UTF-8 and a whole character beyond ASCII came (a
// byte-order mark is one). A character still open at the end of the file (a file cut off in
// it) leaves the file UTF-8: the line that holds it is refused when it is read (GetNextLine),
// rather than the whole file read as Latin-1 with every character beyond ASCII changed. A
// lone first byte at the end with nothing beyond ASCII before it is Latin-1 ("café" without a
// line end).
class TextRule {
 public:
  /// Takes the next byte; false once the bytes can no longer be UTF-8 (and from then on).
  bool Add(unsigned char byte) {
    if (!mValid || !mCheck.Add(byte)) return mValid = false;
    if (byte >= 0x80 && mCheck.IsWhole()) mWholeCharacterBeyondAscii = true;
    return true;
  }
  /// Whether the bytes so far, as a whole file, read as UTF-8.
  bool ReadsAsUtf8() const { return mValid && mWholeCharacterBeyondAscii; }

 private:
  Korvantis::Text::Utf8Check mCheck;
  bool mValid = true;
  bool mWholeCharacterBeyondAscii = false;
};

// Whether `file` reads as UTF-8 (ReadsAsUtf8): read once from its start to its end, or to the
// first byte that cannot be UTF-8, then back at its start. A failed read counts as no; the
// line reads report it.
bool IsUtf8File(std::FILE* file) {
  TextRule rule;
  for (int c; (c = getc_unlocked(file)) != EOF;) {
    if (!rule.Add(static_cast<unsigned char>(c))) break;
  }
  const bool utf8 = !std::ferror(file) && std::feof(file) && rule.ReadsAsUtf8();
  std::rewind(file);
  return utf8;
}

// Whether `bytes` (one line) are UTF-8 throughout, every character whole.
bool IsWholeUtf8(std::string_view bytes) {
  Korvantis::Text::Utf8Check check;
  for (char c : bytes) {
    if (!check.Add(static_cast<unsigned char>(c))) return false;
  }
  return check.IsWhole();
}

}  // namespace

void FormatCmdLine::FileCloser::operator()(std::FILE* file) const {
  if (file != nullptr) std::fclose(file);
}

FormatCmdLine::FormatCmdLine(LogFile& log) : mLog(log) {}

FormatCmdLine::~FormatCmdLine() = default;

void FormatCmdLine::SetLineKindEnabled(int kind, bool enabled) {
  switch (kind) {
    case kCommandLine: mCommandEnabled = enabled; break;
    case kCommentLine: mCommentEnabled = enabled; break;
    case kVariableLine: mVariableEnabled = enabled; break;
    case kBlankLine: mBlankEnabled = enabled; break;
    default: break;
  }
}

void FormatCmdLine::Report(int level, std::wstring message) {
  mMessage = std::move(message);
  mLog.Log(level, mMessage);
}

int FormatCmdLine::OpenFileCfg(const std::wstring& fileName) {
  mFile.reset();
  const std::string native = Korvantis::Text::PathToNative(fileName);
  std::error_code ec;
  if (!std::filesystem::exists(native, ec)) {
    Report(LogLevel::ERROR,
           fmt::format(L"FormatCmdLine::OpenFileCfg() - Could not find the file {}.", fileName));
    return -1;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(native.c_str(), "rbe"));
  struct stat info {};
  if (!file || fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) {
    Report(LogLevel::ERROR,
           fmt::format(L"FormatCmdLine::OpenFileCfg() - Error, attempt to open filename failed.  "
                       L"filename: {}",
                       fileName));
    return -1;
  }
  mFile = std::move(file);
  mUtf8 = S_ISREG(info.st_mode) && IsUtf8File(mFile.get());
  mAtFileStart = true;
  mReadAhead.clear();
  mLineNumber = 0;
  mVariables.clear();
  mFileName = fileName;
  return 0;
}

int FormatCmdLine::NextByte() {
  if (!mReadAhead.empty()) {
    const auto c = static_cast<unsigned char>(mReadAhead.front());
    mReadAhead.erase(0, 1);
    return c;
  }
  return getc_unlocked(mFile.get());
}

int FormatCmdLine::GetLineFromFile(std::string& bytes, bool& endOfFile, bool& tooLong) {
  bytes.clear();
  endOfFile = false;
  tooLong = false;
  std::FILE* file = mFile.get();
  if (mAtFileStart) {
    // Only as many bytes as still match the mark are read ahead (a pipe is read no further).
    mAtFileStart = false;
    const std::string_view mark = kByteOrderMark;
    for (int c; mReadAhead.size() < mark.size() && (c = getc_unlocked(file)) != EOF;) {
      mReadAhead.push_back(static_cast<char>(c));
      if (mReadAhead.back() != mark[mReadAhead.size() - 1]) break;
    }
    if (mReadAhead == mark) mReadAhead.clear();
  }
  bool any = false;
  int c;
  // One byte more than the longest line is kept, so that a CR before the LF can still be
  // dropped; a line that goes beyond is read to its end (the next line starts clean).
  while ((c = NextByte()) != EOF) {
    any = true;
    if (c == '\n') break;
    if (bytes.size() <= kMaxLineLength) {
      bytes.push_back(static_cast<char>(c));
    } else {
      tooLong = true;
    }
  }
  if (std::ferror(file)) {
    Report(LogLevel::ERROR,
           L"FormatCmdLine::GetLineFromFile() - Error, unable to get next line from file.");
    return -1;
  }
  if (!any) {
    Report(LogLevel::NOTICE,
           L"FormatCmdLine::GetLineFromFile() - The end of the file has been reached.");
    endOfFile = true;
    return 0;
  }
  if (!bytes.empty() && bytes.back() == '\r' && !tooLong) bytes.pop_back();
  if (tooLong || bytes.size() > kMaxLineLength) {
    tooLong = true;
    Report(LogLevel::ERROR,
           fmt::format(L"FormatCmdLine::GetLineFromFile() - Error, unable to get next line from "
                       L"file.  Line Number: {} is longer than {} bytes.",
                       mLineNumber + 1, kMaxLineLength));
    return -1;
  }
  return 0;
}

std::string_view FormatCmdLine::SkipByteOrderMark(std::string_view bytes) {
  const std::string_view mark = kByteOrderMark;
  if (bytes.substr(0, mark.size()) == mark) bytes.remove_prefix(mark.size());
  return bytes;
}

std::wstring FormatCmdLine::ConvertLineToWide(std::string_view bytes) {
  return Korvantis::Text::Latin1ToWide(bytes);
}

bool FormatCmdLine::ReadsAsUtf8(std::string_view text) {
  TextRule rule;
  for (char c : text) {
    if (!rule.Add(static_cast<unsigned char>(c))) return false;
  }
  return rule.ReadsAsUtf8();
}

std::wstring FormatCmdLine::ConvertLine(std::string_view bytes) const {
  return mUtf8 ? Korvantis::Text::Utf8ToWide(bytes) : ConvertLineToWide(bytes);
}

int FormatCmdLine::GetNextLine(std::wstring& line, int& lineNumber, bool& endOfFile) {
  endOfFile = false;
  if (!mFile) {
    Report(LogLevel::ERROR,
           L"FormatCmdLine::GetNextLine() - Error, a file in not currently opened.");
    return -1;
  }
  std::string bytes;
  for (;;) {
    bool tooLong = false;
    if (GetLineFromFile(bytes, endOfFile, tooLong) != 0) {
      // The failing line is the next one: name it by its own number.
      lineNumber = ++mLineNumber;
      line = tooLong ? kLineTooLongMarker : kUnreadableLineMarker;
      return -1;
    }
    if (endOfFile) return 0;
    lineNumber = ++mLineNumber;
    if (bytes.find('\0') != std::string::npos) {
      // The conversion would end the line at the zero byte: a command cut short would run,
      // or a line of zeros pass as blank.
      Report(LogLevel::ERROR,
             fmt::format(L"FormatCmdLine::GetNextLine() - Error, Line Number: {} holds a zero "
                         L"byte; a configuration file holds text only.",
                         mLineNumber));
      line = kZeroByteLineMarker;
      return -1;
    }
    if (mUtf8 && !IsWholeUtf8(bytes)) {
      // Only the last line of a file read as UTF-8 can end in a character cut short (a save or
      // a copy cut off in it), or the file changed after it was told UTF-8. Converted, the
      // character would be lost; read as Latin-1, this line's characters would not be the
      // other lines' ones.
      Report(LogLevel::ERROR,
             fmt::format(L"FormatCmdLine::GetNextLine() - Error, Line Number: {} holds a character "
                         L"cut short or bytes that are no UTF-8, in a file read as UTF-8: the file "
                         L"was cut off there (as a save or a copy cut short leaves it) or changed "
                         L"while it was read.",
                         mLineNumber));
      line = kCutCharacterLineMarker;
      return -1;
    }
    std::wstring text = ConvertLine(bytes);
    Report(LogLevel::NOTICE,
           fmt::format(L"FormatCmdLine::GetNextLine() - Processing line number: {}", mLineNumber));
    Report(LogLevel::NOTICE, L"FormatCmdLine::GetNextLine() - Processing line: " + text);
    int kind = kBlankLine;
    const int result = ProcessLine(text, kind);
    line = std::move(text);
    if (result != 0) return -1;
    const bool enabled =
        (kind == kCommandLine && mCommandEnabled) || (kind == kCommentLine && mCommentEnabled) ||
        (kind == kVariableLine && mVariableEnabled) || (kind == kBlankLine && mBlankEnabled);
    if (enabled) return 0;
  }
}

int FormatCmdLine::ClassifyLine(std::wstring_view line) {
  std::size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  if (first == line.size()) return kBlankLine;
  switch (line[first]) {
    case L'-': return kCommandLine;
    case L'%': return kVariableLine;
    case L'#': return kCommentLine;
    case L'/':
      if (first + 1 < line.size() && line[first + 1] == L'/') return kCommentLine;
      break;
    default: break;
  }
  return kInvalidLine;
}

int FormatCmdLine::ProcessLine(std::wstring& line, int& kind) {
  const int classified = ClassifyLine(line);
  kind = classified == kInvalidLine ? kBlankLine : classified;
  switch (classified) {
    case kBlankLine:
    case kCommentLine: return 0;
    case kCommandLine: return SubstituteVariables(line);
    case kVariableLine: return ProcessVariableLine(line);
    default: break;
  }
  Report(LogLevel::ERROR,
         L"FormatCmdLine::ProcessLine() - Error, Invalid Syntax, unable to determine what type of "
         L"line to process.");
  return -1;
}

int FormatCmdLine::SubstituteVariables(std::wstring& line) {
  const std::size_t comment = FindCommentStart(line);
  if (comment != std::wstring::npos) line.erase(comment);
  for (const auto& [name, value] : mVariables) {
    const std::wstring inserted =
        value.find(L' ') == std::wstring::npos ? value : L"\"" + value + L"\"";
    std::size_t at = 0;
    while ((at = line.find(name, at)) != std::wstring::npos) {
      const std::size_t end = at + name.size();
      if (end < line.size() && !IsBlank(line[end])) {
        ++at;  // not followed by a blank or the end: not this variable
        continue;
      }
      if (line.size() - name.size() + inserted.size() > kMaxExpandedLength) {
        Report(
            LogLevel::ERROR,
            fmt::format(L"FormatCmdLine::SubstituteVariables() - Error, the command line would be "
                        L"longer than {} characters after substituting {}.",
                        kMaxExpandedLength, name));
        return -1;
      }
      line.replace(at, name.size(), inserted);
      at += inserted.size();
    }
  }
  return 0;
}

int FormatCmdLine::ParseCommandString(const std::wstring& line) {
  const CommandSplit split = SplitCommandWords(line, mWords);
  if (!split.ok) {
    Report(LogLevel::ERROR,
           L"FormatCmdLine::ParseCommandString() - Error Processing command string, unable to find "
           L"matching double quotes. command string: " +
               split.unmatchedText);
    return -1;
  }
  return 0;
}

FormatCmdLine::Variables::iterator FormatCmdLine::FindVariable(const std::wstring& name) {
  for (auto it = mVariables.begin(); it != mVariables.end(); ++it) {
    if (it->first == name) return it;
  }
  return mVariables.end();
}

int FormatCmdLine::ProcessVariableLine(const std::wstring& line) {
  if (ParseCommandString(line) != 0) return -1;
  if (mWords.size() < 3) {
    Report(LogLevel::ERROR,
           L"FormatCmdLine::ProcessVariableLine() - Error, Invalid number of arguments, unable to "
           L"process variable substitution line.  A variable substitution line must contain a "
           L"variable, operator and a value.  commandLine: " +
               line);
    return -1;
  }
  const std::wstring name = mWords[0];
  const std::wstring op = mWords[1];
  std::wstring value = mWords[2];
  if (name.empty() || op.empty() || value.empty()) {
    Report(LogLevel::ERROR,
           L"FormatCmdLine::ProcessVariableLine() - Error, Invalid Syntax for variable operation, "
           L"not all parameters present.");
    return -1;
  }
  if (op != L"=" && op != L"+=" && op != L"-=" && op != L"*=" && op != L"/=" && op != L":=") {
    Report(LogLevel::ERROR,
           fmt::format(L"FormatCmdLine::ProcessVariableLine() - Error, Invalid Syntax for variable "
                       L"operation, unknown operator ({}).",
                       op));
    return -1;
  }
  auto variable = FindVariable(name);
  // A value naming another variable takes that one's value. Stored values never begin with
  // "%", so one step is all it takes; the bound only guards the loop.
  for (std::size_t steps = 0; !value.empty() && value.front() == L'%'; ++steps) {
    auto source = FindVariable(value);
    if (source == mVariables.end() || steps > mVariables.size()) {
      Report(LogLevel::ERROR,
             L"FormatCmdLine::ProcessVariableLine() - Error, Invalid Syntax, Macro substitution "
             L"value not found, value = " +
                 value);
      return -1;
    }
    value = source->second;
  }
  if (op == L"=") {
    if (variable != mVariables.end()) {
      variable->second = value;
    } else {
      mVariables.emplace_back(name, value);
    }
    return 0;
  }
  if (variable == mVariables.end()) {
    Report(LogLevel::ERROR,
           L"FormatCmdLine::ProcessVariableLine() - Error, Invalid Syntax, Attempting to modify a "
           L"variable that does not exist.");
    return -1;
  }
  if (op == L":=") {
    if (variable->second.size() + value.size() > kMaxExpandedLength) {
      Report(LogLevel::ERROR,
             fmt::format(L"FormatCmdLine::ProcessVariableLine() - Error, the value of {} would be "
                         L"longer than {} characters.",
                         name, kMaxExpandedLength));
      return -1;
    }
    variable->second += value;
    return 0;
  }
  const float a = ToSingle(variable->second);
  const float b = ToSingle(value);
  float result;
  switch (op[0]) {
    case L'+': result = a + b; break;
    case L'-': result = a - b; break;
    case L'*': result = a * b; break;
    default: result = a / b; break;
  }
  variable->second = FormatArithmetic(result);
  return 0;
}
