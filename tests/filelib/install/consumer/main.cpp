// A program outside the project. Through the installed package alone (the interface header,
// which brings every record type, and the text helpers) it writes one file of every kind the
// interface writes into the directory given, reads each back through the interface and
// compares: a record file, raw data, a QCC container, a Persyst pair, a session-index file
// and a subject file whose subject block is encrypted under a password. Exit status 0 when
// everything agrees; otherwise it prints the step that failed and the library's last error.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "api/KorFileIO.h"
#include "text/KorText.h"

namespace {

using Korvantis::KorFileIO;
using namespace KorDataTypes;

/// A call that must succeed.
bool Call(KorFileIO& io, const char* step, int result) {
  // Returns true only for a zero result. Otherwise it prints the step, the code and the library's
  // last error converted to UTF-8. The round trips chain these calls with || so the first failing
  // step stops the rest and is the one reported.
  if (result == 0) return true;
  std::printf("consumer: %s failed (%d): %s\n", step, result,
              Korvantis::Text::WideToUtf8(io.GetLastErrorMessage()).c_str());
  return false;
}

/// Something read back that must agree with what was written.
bool Expect(const char* what, bool holds) {
  // Prints only on a mismatch and hands the flag back unchanged, so checks can be chained with &&
  // and the first one that fails ends the chain.
  if (!holds) std::printf("consumer: %s read back wrong\n", what);
  return holds;
}

template <std::size_t N>
void SetText(char (&field)[N], const char* text) {
  // The whole field is zeroed first, so a shorter text leaves zeros after it. A text of N or more
  // bytes is cut to N bytes with no terminating zero; for example, a 10-byte text in a field of 4
  // keeps its first 4 bytes.
  std::memset(field, 0, N);
  std::memcpy(field, text, std::min(N, std::strlen(text)));
}

template <std::size_t N>
std::string TextOf(const char (&field)[N]) {
  // Bounded by N because SetText may have filled the field with no terminating zero.
  return std::string(field, strnlen(field, N));
}

// ---- a spike file of the record-file family ------------------------------------------------

bool RecordFileRoundTrip(KorFileIO& io, const std::wstring& dir) {
  const std::wstring path = dir + L"/consumer.qse";
  int out = -1;
  // Both records start zeroed and only the timestamps are set. Record 1 (2500) is the one read
  // back.
  SERec records[2] = {};
  records[0].TimeStamp = 1000;
  records[1].TimeStamp = 2500;
  // For this kind of file the write's third argument is the byte size of the array, 2 *
  // sizeof(SERec), not a record count. The header's "-SamplingFrequency 32000" line is what
  // GetHeaderMetaData later returns as a single value "32000".
  if (!Call(io, "open .qse for writing",
            io.OpenKorOutputFile(path.c_str(), SingleElectrode, out, 0)) ||
      !Call(io, "set the .qse header",
            io.SetHeader(out,
                         L"######## Korvantis Data File Header\r\n"
                         L"-SamplingFrequency 32000\r\n")) ||
      !Call(io, "write .qse records",
            io.WriteDataToFile(out, records, static_cast<int>(sizeof records))) ||
      !Call(io, "close .qse", io.CloseKorOutputFile(out))) {
    return false;
  }

  int in = -1, count = 0;
  KorDataType type = Invalid;
  void* data = nullptr;
  std::vector<std::vector<std::wstring>> values;
  // Index 1 is the second record written, so its timestamp must be 2500.
  if (!Call(io, "open .qse for reading", io.OpenKorInputFile(path.c_str(), in)) ||
      !Call(io, "type of .qse", io.GetFiletype(in, type)) ||
      !Call(io, "count .qse records", io.GetNumRecordsInFile(in, count)) ||
      !Call(io, "read .qse record 1", io.GetDataFromIndex(in, 1, data)) ||
      !Call(io, ".qse header value", io.GetHeaderMetaData(in, L"-SamplingFrequency", values))) {
    return false;
  }
  const uint64_t time = static_cast<const SERec*>(data)->TimeStamp;
  // Both the type stored in the file and the type derived from the .qse name must be
  // SingleElectrode.
  return Expect(".qse type", type == SingleElectrode && Korvantis::GetFileTypeFromFileName(
                                                            path.c_str()) == SingleElectrode) &&
         Expect(".qse records", count == 2 && time == 2500) &&
         Expect(".qse header", values == std::vector<std::vector<std::wstring>>{{L"32000"}}) &&
         Call(io, "close .qse input", io.CloseKorInputFile(in));
}

// ---- raw data: records with their samples --------------------------------------------------

bool RawDataRoundTrip(KorFileIO& io, const std::wstring& dir) {
  const std::wstring path = dir + L"/consumer.qrd";
  constexpr int kChannels = 3;
  // The second row holds values outside the 16-bit range and is compared byte for byte with record
  // 1 after reading back.
  int32_t samples[2][kChannels] = {{1, -2, 3}, {-400000, 500000, -6}};
  QRDRec records[2];
  for (int i = 0; i < 2; ++i) {
    // Read back, PacketSize must equal this same sum, and GetSubChannelCount must report
    // kChannels.
    records[i].PacketSize = kChannels + kRawExtraWordCount;
    // Timestamps are 5000 and 5040 and ParallelInput is 7 and 8, the values record 1 must show.
    records[i].TimeStamp = 5000 + 40 * static_cast<uint64_t>(i);
    records[i].ParallelInput = 7 + static_cast<uint32_t>(i);
    // Records point into samples rather than owning their data, so samples must stay alive until
    // the write is done.
    records[i].Samples = samples[i];
  }
  int out = -1;
  // As with the .qse file, the write is given the array's byte size.
  if (!Call(io, "open .qrd for writing", io.OpenKorOutputFile(path.c_str(), Raw, out, 0)) ||
      !Call(io, "write .qrd records",
            io.WriteDataToFile(out, records, static_cast<int>(sizeof records))) ||
      !Call(io, "close .qrd", io.CloseKorOutputFile(out))) {
    return false;
  }

  int in = -1, count = 0, channels = 0;
  void* data = nullptr;
  if (!Call(io, "open .qrd for reading", io.OpenKorInputFile(path.c_str(), in)) ||
      !Call(io, "count .qrd records", io.GetNumRecordsInFile(in, count)) ||
      !Call(io, ".qrd channels", io.GetSubChannelCount(in, channels)) ||
      !Call(io, "read .qrd record 1", io.GetDataFromIndex(in, 1, data))) {
    return false;
  }
  // The record at data is read in place; its Samples are compared with samples[1], 3 * 4 bytes.
  const QRDRec& back = *static_cast<const QRDRec*>(data);
  return Expect(".qrd records", count == 2 && channels == kChannels) &&
         Expect(".qrd record 1",
                back.TimeStamp == 5040 && back.ParallelInput == 8 &&
                    back.PacketSize == uint32_t{kChannels + kRawExtraWordCount} &&
                    std::memcmp(back.Samples, samples[1], sizeof samples[1]) == 0) &&
         Call(io, "close .qrd input", io.CloseKorInputFile(in));
}

// ---- a QCC container: header, block table and blocks ---------------------------------------

bool QccRoundTrip(KorFileIO& io, const std::wstring& dir) {
  const std::wstring path = dir + L"/consumer.qcc";
  // 1 kHz, blocks of at most 10 ms: 10 samples from t to t + 9 ms span the whole 10 ms, so
  // both blocks are entered in the table.
  Korvantis::QCCHeaderRec header;
  // Blocks are capped at 10 ms at 1 kHz. BlockCapacity 4 is the table size expected back as
  // Blocks.size(), while BlockCount counts only the 2 blocks written.
  header.SamplingFrequency = 1000.0;
  header.MaxBlockDurationMs = 10;
  header.BlockCapacity = 4;
  // A marker byte that must survive the round trip in the header.
  header.Carried1093[0] = 0x5A;
  uint8_t payloads[2][40];
  QCCRec blocks[2];
  for (int b = 0; b < 2; ++b) {
    // Block 0 holds bytes 0..39 and block 1 holds 100..139, so reading the wrong block fails the
    // payload comparison.
    for (int j = 0; j < 40; ++j) payloads[b][j] = static_cast<uint8_t>(b * 100 + j);
    // Block 0 spans 0 to 9000 and block 1 spans 10000 to 19000, so GetLastTS must give 19000, the
    // end of block 1.
    blocks[b].StartTimeStamp = 10000 * static_cast<uint64_t>(b);
    blocks[b].EndTimeStamp = 10000 * static_cast<uint64_t>(b) + 9000;
    blocks[b].NumSamples = 10;
    // Length counts the frame bytes plus the 40 payload bytes.
    blocks[b].Length = kQccBlockFrameBytes + static_cast<uint32_t>(sizeof payloads[b]);
    blocks[b].Payload = payloads[b];
  }
  int out = -1;
  if (!Call(io, "open .qcc for writing", io.OpenKorOutputFile(path.c_str(), QCC, out, 0)) ||
      !Call(io, "set the .qcc header", io.SetHeader(out, &header)) ||
      !Call(io, "write .qcc blocks", io.WriteDataToFile(out, blocks, 2)) ||
      !Call(io, "close .qcc", io.CloseKorOutputFile(out))) {
    return false;
  }

  int in = -1, count = 0;
  Korvantis::QCCHeaderRec* back = nullptr;
  void* data = nullptr;
  uint64_t last = 0;
  if (!Call(io, "open .qcc for reading", io.OpenKorInputFile(path.c_str(), in)) ||
      !Call(io, "count .qcc blocks", io.GetNumRecordsInFile(in, count)) ||
      !Call(io, ".qcc header", io.GetHeader(in, back)) ||
      !Call(io, "read .qcc block 1", io.GetDataFromIndex(in, 1, data)) ||
      !Call(io, "last .qcc time", io.GetLastTS(in, last))) {
    return false;
  }
  const QCCRec& block = *static_cast<const QCCRec*>(data);
  const uint64_t start = block.StartTimeStamp;
  // The checksum read back is compared with the one held in blocks[1] after the write.
  const uint32_t length = block.Length, checksum = block.Checksum, sent = blocks[1].Checksum;
  return Expect(".qcc header", back->SamplingFrequency == 1000.0 &&
                                   back->MaxBlockDurationMs == 10 && back->BlockCount == 2 &&
                                   back->Blocks.size() == 4 && back->Blocks[1].BlockNumber == 1 &&
                                   back->Carried1093[0] == 0x5A) &&
         Expect(".qcc blocks", count == 2 && last == 19000) &&
         Expect(".qcc block 1", start == 10000 && length == blocks[1].Length && checksum == sent &&
                                    std::memcmp(block.Payload, payloads[1], 40) == 0) &&
         Call(io, "close .qcc input", io.CloseKorInputFile(in));
}

// ---- a Persyst pair: the layout with a comment added later, and the samples ----------------

bool PersystRoundTrip(KorFileIO& io, const std::wstring& dir) {
  const std::wstring layPath = dir + L"/consumer.lay";
  const std::wstring datPath = dir + L"/consumer.dat";
  // The names live in std::string so the channel entries can point at their buffers. The 3 in each
  // entry is the name's length and is read back as NameLength.
  std::string names[2] = {"Fp1", "Fp2"};
  PersystChannelEntry channels[2] = {{names[0].data(), 3, 0}, {names[1].data(), 3, 1}};
  // A single sample-time entry: sample 0 at time 12.5.
  PersystSampleTimeEntry times[1] = {{0, 12.5}};
  PersystComment comments[1];
  comments[0].Onset = 0.25;
  SetText(comments[0].Text, "start");
  PersystLayRec layout;
  SetText(layout.FileName, "consumer.dat");
  layout.SamplingRate = 500;
  layout.Calibration = 0.5;
  layout.WaveformCount = 2;
  layout.ChannelMap = channels;
  layout.NumChannels = 2;
  layout.SampleTimes = times;
  layout.NumSampleTimes = 1;
  SetText(layout.First, "Ada");
  layout.Comments = comments;
  layout.NumComments = 1;
  // This comment is added only after the layout is written, through AddCommentsToFile. The layout
  // read back must list it second, after "start", with onset 0.75.
  PersystComment late;
  late.Onset = 0.75;
  late.Duration = 0.5;
  SetText(late.Text, "end");
  // 8 frames of two int16 channels, 32 bytes, written as one buffer and expected back as one .dat
  // record of that size.
  int16_t frames[8][2];
  for (int i = 0; i < 8; ++i) {
    frames[i][0] = static_cast<int16_t>(100 * i);
    frames[i][1] = static_cast<int16_t>(-100 * i);
  }
  PersystDatRec buffer{frames, static_cast<uint32_t>(sizeof frames)};

  int lay = -1, dat = -1;
  // Both files are open together. The layout is written and then the late comment is appended
  // before either file is closed.
  if (!Call(io, "open .lay for writing",
            io.OpenKorOutputFile(layPath.c_str(), PersystLayout, lay, 0)) ||
      !Call(io, "open .dat for writing",
            io.OpenKorOutputFile(datPath.c_str(), PersystData, dat, 0)) ||
      !Call(io, "write the layout", io.WriteDataToFile(lay, &layout)) ||
      !Call(io, "add a layout comment", io.AddCommentsToFile(lay, &late, 1)) ||
      !Call(io, "write the samples", io.WriteDataToFile(dat, &buffer, 1)) ||
      !Call(io, "close .lay", io.CloseKorOutputFile(lay)) ||
      !Call(io, "close .dat", io.CloseKorOutputFile(dat))) {
    return false;
  }

  PersystLayRec* back = nullptr;
  void* data = nullptr;
  int count = 0;
  // The output handle variables are reused for the input handles.
  if (!Call(io, "open .lay for reading", io.OpenKorInputFile(layPath.c_str(), lay)) ||
      !Call(io, "open .dat for reading", io.OpenKorInputFile(datPath.c_str(), dat)) ||
      !Call(io, "read the layout", io.GetDataPersystLayRecord(lay, back)) ||
      !Call(io, "count .dat records", io.GetNumRecordsInFile(dat, count)) ||
      !Call(io, "read .dat record 0", io.GetDataFromIndex(dat, 0, data))) {
    return false;
  }
  const int32_t rate = back->SamplingRate, waveforms = back->WaveformCount;
  const double calibration = back->Calibration;
  const uint32_t numChannels = back->NumChannels, numTimes = back->NumSampleTimes;
  const uint32_t numComments = back->NumComments;
  bool layoutAgrees = rate == 500 && calibration == 0.5 && waveforms == 2 && numChannels == 2 &&
                      numTimes == 1 && numComments == 2 && TextOf(back->First) == "Ada" &&
                      TextOf(back->FileName) == "consumer.dat";
  // The arrays are indexed only once the counts agree, so ChannelMap[1], SampleTimes[0] and
  // Comments[1] are known to exist.
  if (layoutAgrees) {
    const PersystChannelEntry second = back->ChannelMap[1];
    const PersystSampleTimeEntry time = back->SampleTimes[0];
    const double lateOnset = back->Comments[1].Onset;
    layoutAgrees = std::string(second.Name, static_cast<std::size_t>(second.NameLength)) == "Fp2" &&
                   second.ChannelNumber == 1 && time.SampleNumber == 0 && time.Time == 12.5 &&
                   TextOf(back->Comments[0].Text) == "start" &&
                   TextOf(back->Comments[1].Text) == "end" && lateOnset == 0.75;
  }
  const PersystDatRec samples = *static_cast<const PersystDatRec*>(data);
  return Expect("Persyst layout", layoutAgrees) &&
         Expect("Persyst samples", count == 1 && samples.NumBytes == sizeof frames &&
                                       std::memcmp(samples.Data, frames, sizeof frames) == 0) &&
         Call(io, "close .lay input", io.CloseKorInputFile(lay)) &&
         Call(io, "close .dat input", io.CloseKorInputFile(dat));
}

// ---- a session-index file ------------------------------------------------------------------

bool SessionIndexRoundTrip(KorFileIO& io, const std::wstring& dir) {
  const std::wstring path = dir + L"/consumer.qsif";
  Korvantis::SessionIndexHeaderRec header;
  header.Carried70[0] = 0x42;
  std::vector<SessionIndexRec> records(3);
  for (int i = 0; i < 3; ++i) {
    // Every byte of record i is first set to 0x10 + i, so the session data of record 2 starts with
    // 0x12. Only the timestamps are then overwritten.
    std::memset(&records[i], 0x10 + i, sizeof records[i]);
    // Record i starts at (i + 1) * 1000000 and ends 999 later, so the file's first time is 1000000
    // and its last is 3000999.
    records[i].StartTimeStamp = 1000000 * static_cast<uint64_t>(i + 1);
    records[i].LastTimeStamp = 1000000 * static_cast<uint64_t>(i + 1) + 999;
  }
  int out = -1;
  if (!Call(io, "open .qsif for writing",
            io.OpenKorOutputFile(path.c_str(), KorDataTypes::SessionIndex, out, 0)) ||
      !Call(io, "set the .qsif header", io.SetHeader(out, &header)) ||
      !Call(io, "write .qsif records", io.WriteDataToFile(out, records.data(), 3)) ||
      !Call(io, "close .qsif", io.CloseKorOutputFile(out))) {
    return false;
  }

  int in = -1, count = 0;
  uint64_t first = 0, last = 0;
  void* data = nullptr;
  Korvantis::SessionIndexHeaderRec* back = nullptr;
  if (!Call(io, "open .qsif for reading", io.OpenKorInputFile(path.c_str(), in)) ||
      !Call(io, "count .qsif records", io.GetNumRecordsInFile(in, count)) ||
      !Call(io, "first .qsif time", io.GetFirstTS(in, first)) ||
      !Call(io, "last .qsif time", io.GetLastTS(in, last)) ||
      !Call(io, "read .qsif record 2", io.GetDataFromIndex(in, 2, data)) ||
      !Call(io, ".qsif header", io.GetHeader(in, back))) {
    return false;
  }
  const SessionIndexRec& record = *static_cast<const SessionIndexRec*>(data);
  const uint64_t start = record.StartTimeStamp;
  // The checksum of record 2 read back is compared with the one held in records[2] after the
  // write.
  const uint32_t checksum = record.Checksum, sent = records[2].Checksum;
  return Expect(".qsif records", count == 3 && first == 1000000 && last == 3000999) &&
         Expect(".qsif record 2",
                start == 3000000 && record.SessionData[0] == 0x12 && checksum == sent) &&
         Expect(".qsif header", back->Carried70[0] == 0x42 && back->Checksum != 0 &&
                                    std::strcmp(back->TypeTag, header.TypeTag) == 0) &&
         Call(io, "close .qsif input", io.CloseKorInputFile(in));
}

// ---- a subject file with an encrypted subject block ----------------------------------------

bool SubjectRoundTrip(KorFileIO& io, const std::wstring& dir) {
  const std::wstring path = dir + L"/consumer.qsub";
  std::string password = "consumer's password";
  Korvantis::SubjectHeaderRec header;
  // Encryption type 1, with the password given to the handle before the header is set.
  header.EncryptionType = 1;
  header.GenderCode = 2;
  header.HandednessCode = 1;
  // Fields 0 and 2 are set and field 1 is left alone; field 1 is expected back as "Not Specified".
  SetText(header.SubjectFields[0], "Rat 7");
  SetText(header.SubjectFields[2], "left");
  std::string text = "first comment";
  SubjectCommentRec comment;
  // The comment carries its text by pointer and length, so text must outlive the write.
  comment.TextLength = text.size();
  comment.Text = text.data();
  SubjectSessionRec session;
  std::memset(session.SessionData, 0x5A, sizeof session.SessionData);
  int out = -1;
  if (!Call(io, "open .qsub for writing",
            io.OpenKorOutputFile(path.c_str(), KorDataTypes::Subject, out, 0)) ||
      !Call(io, "set the .qsub password", io.SetPassword(out, password)) ||
      !Call(io, "set the .qsub header", io.SetHeader(out, &header)) ||
      !Call(io, "write a .qsub comment", io.WriteDataToFile(out, &comment.Head, 1)) ||
      !Call(io, "write a .qsub session", io.WriteDataToFile(out, &session.Head, 1)) ||
      !Call(io, "close .qsub", io.CloseKorOutputFile(out))) {
    return false;
  }

  int in = -1, comments = 0, sessions = 0, numRecords = 0;
  if (!Call(io, "open .qsub for reading", io.OpenKorInputFile(path.c_str(), in))) return false;
  std::string wrong = "not the password";
  // A wrong password must be refused with a nonzero result before the right one is given.
  if (!Expect(".qsub refusal of a wrong password", io.SetPassword(in, wrong) != 0)) return false;
  Korvantis::SubjectHeaderRec* back = nullptr;
  void* commentData = nullptr;
  // The header and records are read only after the right password is accepted.
  if (!Call(io, "the .qsub password", io.SetPassword(in, password)) ||
      !Call(io, ".qsub header", io.GetHeader(in, back)) ||
      !Call(io, "count .qsub comments",
            io.GetSubjectNumRecordsInFile(in, comments, kSubjectCommentType)) ||
      !Call(io, "count .qsub sessions",
            io.GetSubjectNumRecordsInFile(in, sessions, kSubjectSessionType)) ||
      !Call(io, "read .qsub comment 0",
            io.GetSubjectDataFromIndex(in, 0, commentData, numRecords, kSubjectCommentType))) {
    return false;
  }
  const SubjectCommentRec& commentBack = *static_cast<const SubjectCommentRec*>(commentData);
  const std::string textBack(commentBack.Text, static_cast<std::size_t>(commentBack.TextLength));
  const bool headerAgrees =
      back->EncryptionType == 1 && back->GenderCode == 2 && back->HandednessCode == 1 &&
      TextOf(back->SubjectFields[0]) == "Rat 7" &&
      TextOf(back->SubjectFields[1]) == "Not Specified" && TextOf(back->SubjectFields[2]) == "left";
  void* sessionData = nullptr;
  // The session is read only after the header, the counts and the comment text agree.
  if (!Expect(".qsub header", headerAgrees) ||
      !Expect(".qsub records", comments == 1 && sessions == 1 && textBack == text) ||
      !Call(io, "read .qsub session 0",
            io.GetSubjectDataFromIndex(in, 0, sessionData, numRecords, kSubjectSessionType))) {
    return false;
  }
  const SubjectSessionRec& sessionBack = *static_cast<const SubjectSessionRec*>(sessionData);
  return Expect(".qsub session", sessionBack.Head.RecordType == kSubjectSessionType &&
                                     std::memcmp(sessionBack.SessionData, session.SessionData,
                                                 sizeof session.SessionData) == 0) &&
         Call(io, "close .qsub input", io.CloseKorInputFile(in));
}

}  // namespace

int main(int argc, char** argv) {
  // Status 2 marks a wrong argument count, apart from 1 for a mismatch.
  if (argc != 2) return 2;
  // Record files that exist already are continued, not replaced: start from none.
  for (const char* name : {"consumer.qse", "consumer.qrd", "consumer.qcc", "consumer.lay",
                           "consumer.dat", "consumer.qsif", "consumer.qsub"}) {
    // A file that does not exist is not an error for std::filesystem::remove; the call just
    // returns false.
    std::filesystem::remove(std::filesystem::path(argv[1]) / name);
  }
  // The library takes wide paths, so the UTF-8 argument is converted once and shared by every
  // round trip.
  const std::wstring dir = Korvantis::Text::Utf8ToWide(argv[1]);
  KorFileIO io;
  // The round trips run in this order and stop at the first failure. The last check needs every
  // input and output handle closed again.
  const bool ok = RecordFileRoundTrip(io, dir) && RawDataRoundTrip(io, dir) &&
                  QccRoundTrip(io, dir) && PersystRoundTrip(io, dir) &&
                  SessionIndexRoundTrip(io, dir) && SubjectRoundTrip(io, dir) &&
                  Expect("the count of open files",
                         io.GetNumInputFilesOpen() == 0 && io.GetNumOutputFilesOpen() == 0);
  std::printf("consumer: %s\n", ok ? "ok" : "mismatch");
  return ok ? 0 : 1;
}
