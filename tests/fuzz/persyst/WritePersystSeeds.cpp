// Writes the seed inputs of the layout-parser fuzz target into the folder given as argv[1]:
// the layout text the library's writer produces for a full record, and short texts of each
// section's edge cases. Each file starts with the target's two cut bytes.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "persyst/PersystLayoutText.h"
#include "persyst/PersystRecords.h"

namespace {

// Writes the two cut bytes the layout target reads first, then the text unchanged, in binary mode
// so CR, LF and NUL bytes reach the file as given. With the defaults and a 100-byte text, the
// target gets cut1 = 17 % 101 = 17 and cut2 = 17 + 40 % 84 = 57, so its three feeds are 17, 40 and
// 43 bytes long.
void Write(const std::string& folder, const std::string& name, const std::string& text,
           char cut1 = 17, char cut2 = 40) {
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out.put(cut1);
  out.put(cut2);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Zero-fills the whole fixed-size field first, then copies at most N bytes of the text, so a
// shorter text is always followed by zeros.
template <std::size_t N>
void Set(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::memcpy(field, text, std::min(N, std::strlen(text)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  using namespace KorDataTypes;

  // The channel entries keep pointers into these strings rather than copies, so the strings must
  // stay alive until AppendLayout has run.
  std::string names[3] = {"Fp1-Ref", "C3", "EKG"};
  PersystChannelEntry channels[3];
  for (int c = 0; c < 3; ++c) {
    channels[c].Name = names[c].data();
    channels[c].NameLength = static_cast<int32_t>(names[c].size());
    channels[c].ChannelNumber = c;
  }
  PersystSampleTimeEntry times[2] = {{0, 0.0}, {256000, 1000.125}};
  PersystComment comments[2];
  comments[0].Onset = 1.25;
  Set(comments[0].Text, "spike");
  comments[1].Onset = 3600.5;
  comments[1].Duration = 2;
  // A comment text holding commas, for the comma-separated comment lines.
  Set(comments[1].Text, "a, b, c");
  PersystLayRec rec;
  Set(rec.FileName, "rec.dat");
  rec.SamplingRate = 256;
  rec.Calibration = 0.0762939;
  rec.WaveformCount = 3;
  rec.ChannelMap = channels;
  rec.NumChannels = 3;
  rec.SampleTimes = times;
  rec.NumSampleTimes = 2;
  Set(rec.First, "Jos\xe9");
  rec.MI = 'Q';
  Set(rec.TestDate, "03/04/2024");
  Set(rec.TestTime, "10:11:12");
  rec.Comments = comments;
  rec.NumComments = 2;
  std::string full;
  // AppendLayout is taken to succeed only when it returns an empty value; on anything else no seed
  // is written and the exit code is 1.
  if (!Korvantis::PersystLayoutText::AppendLayout(rec, full).empty()) return 1;
  Write(folder, "full.lay", full);
  // With both cut bytes zero, cut1 and cut2 are 0, so the whole text arrives in the target's third
  // feed.
  Write(folder, "full_uncut.lay", full, 0, 0);

  Write(folder, "before_section.lay", "\r\nSamplingRate=5\r\n[FileInfo]\r\n");
  Write(folder, "bad_number.lay", "[FileInfo]\r\nSamplingRate=abc\r\nCalibration=1e999\r\n");
  // Covers a value that is not a number, an empty name, a second '=', and 2147483648, one past the
  // largest 32-bit signed value.
  Write(folder, "channels.lay",
        "[ChannelMap]\r\nC3=1\r\nx=abc\r\n=5\r\na=b=5\r\nC4=2147483648\r\n");
  Write(folder, "times.lay", "[SampleTimes]\n-5=1.0\n5=1e3\n6=.5\n7=5.\n8=12\n9=1.2.3\n");
  Write(folder, "comments.lay",
        "[Comments]\r\n1,2,3,text\r\n1,,0,100,x\r\n1.5,0,0,100,a,b\r\n2,1,7,8,\r\n");
  // The array holds a NUL byte after "MI=". Building the string from sizeof minus 1 drops only the
  // array's terminating zero and keeps that NUL and the lone CR, whereas a string built from the
  // pointer alone would stop at the first NUL.
  static const char kPatient[] = "[Patient]\r\nMI=\0\r\nFirst=A\rB\r\nFirst=\r\nSex=Male\r\n";
  Write(folder, "patient.lay", std::string(kPatient, sizeof kPatient - 1));
  return 0;
}
