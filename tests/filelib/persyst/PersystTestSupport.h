#pragma once
// Helpers of the Persyst tests: whole files as bytes, char fields as strings, and layout
// records with their lists kept alive beside them.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "persyst/PersystRecords.h"
#include "text/KorText.h"

namespace PersystTest {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Narrow(const std::wstring& text) { return Korvantis::Text::WideToUtf8(text); }

/// A packed record's field as a value: the test macros bind references, which a packed
/// field's real address does not allow for wider types.
template <class T>
T Val(T value) {
  return value;
}

/// Fills a char field with `text`, cut to its width, the rest zero.
template <std::size_t N>
void SetField(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

/// A char field's text: up to its first zero byte, at most its width.
template <std::size_t N>
std::string FieldString(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

/// A layout record whose lists point into this object.
struct LayoutFixture {
  KorDataTypes::PersystLayRec rec;
  std::vector<std::string> names;
  std::vector<KorDataTypes::PersystChannelEntry> channels;
  std::vector<KorDataTypes::PersystSampleTimeEntry> times;
  std::vector<KorDataTypes::PersystComment> comments;

  void AddChannel(const std::string& name, int number) {
    names.push_back(name);
    channels.push_back({nullptr, static_cast<int32_t>(name.size()), number});
  }
  void AddTime(int sample, double time) { times.push_back({sample, time}); }
  void AddComment(double onset, double duration, const std::string& text) {
    KorDataTypes::PersystComment c;
    c.Onset = onset;
    c.Duration = duration;
    SetField(c.Text, text);
    comments.push_back(c);
  }
  /// Points the record at the lists; call after the last Add.
  KorDataTypes::PersystLayRec* Linked() {
    for (std::size_t i = 0; i < channels.size(); ++i) channels[i].Name = names[i].data();
    rec.ChannelMap = channels.empty() ? nullptr : channels.data();
    rec.NumChannels = static_cast<uint32_t>(channels.size());
    rec.SampleTimes = times.empty() ? nullptr : times.data();
    rec.NumSampleTimes = static_cast<uint32_t>(times.size());
    rec.Comments = comments.empty() ? nullptr : comments.data();
    rec.NumComments = static_cast<uint32_t>(comments.size());
    return &rec;
  }
};

/// The lines of CR LF text without their CR LF.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t pos; (pos = text.find("\r\n", start)) != std::string::npos; start = pos + 2) {
    lines.push_back(text.substr(start, pos - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace PersystTest
