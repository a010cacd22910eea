// Writes, through KorFileIO, the Persyst pair that check_persyst_files.py and
// check_persyst_with_mne.py read without the library:
//   <dir>/sample.lay  File=sample.dat, 1000 samples/s, calibration 0.5 uV, 6 channels named
//                     "Fp1-Ref", "Fp2-Ref", "C3-Ref", "C4-Ref", "EKG", "Resp" (numbers 0-5),
//                     sample times 0=0.000 and 1000=1.000, patient Ann Lee (F, R), test on
//                     03/04/2024 at 10:11:12, comments (0.5, 0, "start") and
//                     (1.25, 0.5, "stim, left") in the layout, (2.999, 0.001, "end") added;
//   <dir>/sample.dat  3000 frames of 6 interleaved little-endian int16 samples, sample c of
//                     frame i = ((i * 37 + c * 5000) % 65536) - 32768, written in 3 calls.
// Exit status 0 when every call succeeded.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/KorFileIO.h"
#include "persyst/PersystRecords.h"
#include "text/KorText.h"

namespace {

using namespace KorDataTypes;

// Prints the failed step with the library's last error message, converted to UTF-8 for stderr, and
// returns exit status 1, so each caller can return its result directly.
int Fail(const char* step, const std::wstring& error) {
  std::fprintf(stderr, "%s failed: %s\n", step, Korvantis::Text::WideToUtf8(error).c_str());
  return 1;
}

// Copies at most N bytes of text into a fixed char field and zeroes the rest. A text as long as
// the field, or longer, fills it with no terminating zero.
template <std::size_t N>
void Set(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  std::memcpy(field, text, std::min(N, std::strlen(text)));
}

// Builds one comment entry. It is used both for the comments written with the layout and for the
// one added afterwards.
PersystComment Comment(double onset, double duration, const char* text) {
  PersystComment c;
  c.Onset = onset;
  c.Duration = duration;
  Set(c.Text, text);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  // A usage error exits with 2, so it stays apart from the 1 that Fail gives for a failed library
  // call.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  const std::wstring dir = Korvantis::Text::Utf8ToWide(argv[1]);
  const std::wstring layPath = dir + L"/sample.lay";
  const std::wstring datPath = dir + L"/sample.dat";
  constexpr int kChannels = 6;
  constexpr int kFrames = 3000;

  Korvantis::KorFileIO io;
  int lay = -1, dat = -1;
  // Each file gets its own handle from the same KorFileIO object, and every later call names the
  // handle it works on.
  if (io.OpenKorOutputFile(layPath.c_str(), PersystLayout, lay, 0) != 0)
    return Fail("open lay", io.GetLastErrorMessage());
  if (io.OpenKorOutputFile(datPath.c_str(), PersystData, dat, 0) != 0)
    return Fail("open dat", io.GetLastErrorMessage());

  // Each channel entry keeps only a pointer into these strings plus a separate length, so the
  // strings must stay alive until the layout has been written.
  std::string names[kChannels] = {"Fp1-Ref", "Fp2-Ref", "C3-Ref", "C4-Ref", "EKG", "Resp"};
  PersystChannelEntry channels[kChannels];
  for (int c = 0; c < kChannels; ++c) {
    channels[c].Name = names[c].data();
    channels[c].NameLength = static_cast<int32_t>(names[c].size());
    channels[c].ChannelNumber = c;
  }
  // Each entry pairs a sample index with its time in seconds. Sample 1000 at 1.0 s agrees with the
  // rate of 1000 samples per second set below.
  PersystSampleTimeEntry times[2] = {{0, 0.0}, {1000, 1.0}};
  PersystComment comments[2] = {Comment(0.5, 0, "start"), Comment(1.25, 0.5, "stim, left")};

  PersystLayRec layout;
  Set(layout.FileName, "sample.dat");
  layout.SamplingRate = 1000;
  layout.Calibration = 0.5;
  layout.WaveformCount = kChannels;
  layout.ChannelMap = channels;
  layout.NumChannels = kChannels;
  layout.SampleTimes = times;
  layout.NumSampleTimes = 2;
  Set(layout.First, "Ann");
  Set(layout.Last, "Lee");
  layout.Sex = 'F';
  layout.Hand = 'R';
  Set(layout.TestDate, "03/04/2024");
  Set(layout.TestTime, "10:11:12");
  layout.Comments = comments;
  layout.NumComments = 2;
  // The layout is written once with its channel, time and comment lists; the third comment goes in
  // later through AddCommentsToFile.
  if (io.WriteDataToFile(lay, &layout) != 0) return Fail("layout", io.GetLastErrorMessage());

  // Every value stays inside int16, so the cast never wraps. For example, frame 0, channel 1 gives
  // 5000 - 32768 = -27768, and frame 2999, channel 5 gives (110963 + 25000) % 65536 - 32768 =
  // -27877.
  std::vector<int16_t> samples(static_cast<std::size_t>(kChannels) * kFrames);
  for (int i = 0; i < kFrames; ++i) {
    for (int c = 0; c < kChannels; ++c) {
      samples[static_cast<std::size_t>(i) * kChannels + c] =
          static_cast<int16_t>((i * 37 + c * 5000) % 65536 - 32768);
    }
  }
  // The samples are handed to the writer as the vector's raw bytes, in the machine's own byte
  // order.
  auto* bytes = reinterpret_cast<uint8_t*>(samples.data());
  // 6 × 3000 samples × 2 bytes = 36000 bytes, so a third is 12000 bytes, exactly 1000 frames. The
  // three pieces cover the buffer with no remainder, and each piece ends on a frame boundary.
  const uint32_t third = static_cast<uint32_t>(samples.size() * 2 / 3);
  for (int k = 0; k < 3; ++k) {
    PersystDatRec piece{bytes + k * third, third};
    if (io.WriteDataToFile(dat, &piece, 1) != 0) return Fail("data", io.GetLastErrorMessage());
  }
  // The extra comment goes through the layout handle after all data writes and before either file
  // is closed.
  PersystComment end = Comment(2.999, 0.001, "end");
  if (io.AddCommentsToFile(lay, &end, 1) != 0) return Fail("comments", io.GetLastErrorMessage());
  // The layout is closed before the data file; the exit status is 0 only when both closes succeed.
  if (io.CloseKorOutputFile(lay) != 0) return Fail("close lay", io.GetLastErrorMessage());
  if (io.CloseKorOutputFile(dat) != 0) return Fail("close dat", io.GetLastErrorMessage());
  return 0;
}
