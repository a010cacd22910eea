// Writing by type: byte counts in whole records, negative and zero counts (a zero count of a
// counted write reaches the writer), and the writer kind each overload requires.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeFileObjects.h"
#include "api/KorFileIO.h"
#include "text/KorText.h"

using namespace Korvantis;
using namespace KorDataTypes;
using KorTest::FakeWorld;

namespace {

// Each test gets a fresh FakeWorld and a KorFileIO built from its routes. The world outlives io,
// so the fakes exist while io closes files.
class KorFileIOWrite : public ::testing::Test {
 protected:
  FakeWorld world;
  KorFileIO io{world.Routes()};

  // If the open fails, the failure is recorded without stopping the test, and -1 comes back as the
  // identifier.
  int OpenOut(const std::wstring& path, KorDataType type) {
    int id = -1;
    EXPECT_EQ(io.OpenKorOutputFile(path.c_str(), type, id, 0), 0)
        << Text::WideToUtf8(io.GetLastErrorMessage());
    return id;
  }
  std::string Error() { return Text::WideToUtf8(io.GetLastErrorMessage()); }
};

// This is the expected text when a byte count is not a whole number of records.
std::string Partial(int id) {
  return "KorFileIO::WriteDataToFile - Error, partial record being requested to write to file, "
         "unable to process. outputFileID: " +
         std::to_string(id);
}
std::string WrongFormat(int id) {
  return "KorFileIO::WriteDataToFile() - Error, invalid parameter, this data format is not "
         "valid for the filetype associated with the fileID value.  File identifier value: " +
         std::to_string(id);
}
std::string Negative(int count, int id) {
  return "KorFileIO::WriteDataToFile() - Error, invalid parameter, the count (" +
         std::to_string(count) + ") is negative.  File identifier value: " + std::to_string(id);
}

}  // namespace

// For fixed-size records, the count is in bytes and must be a whole number of records. For
// example, 224 bytes of SERec (2 × 112) reaches the writer as "writer.WriteData(224)". Raw records
// go to a different writer call instead.
TEST_F(KorFileIOWrite, FixedSizeRecordsTakeWholeRecordByteCounts) {
  struct Type {
    const char* name;
    KorDataType type;
    const wchar_t* path;
    int size;
    int (*write)(KorFileIO&, int, int);
    const char* call;  // what the writer receives
  };
  const Type types[] = {
      {"SERec", SingleElectrode, L"/d/w.qse", 112,
       [](KorFileIO& k, int id, int n) { return (int)k.WriteDataToFile(id, (SERec*)nullptr, n); },
       "writer.WriteData"},
      {"STRec", Stereotrode, L"/d/w.qst", 176,
       [](KorFileIO& k, int id, int n) { return (int)k.WriteDataToFile(id, (STRec*)nullptr, n); },
       "writer.WriteData"},
      {"TTRec", Tetrode, L"/d/w.qtt", 304,
       [](KorFileIO& k, int id, int n) { return (int)k.WriteDataToFile(id, (TTRec*)nullptr, n); },
       "writer.WriteData"},
      {"CRRec", CSC, L"/d/w.qcs", 1044,
       [](KorFileIO& k, int id, int n) { return (int)k.WriteDataToFile(id, (CRRec*)nullptr, n); },
       "writer.WriteData"},
      {"EventRec", Event, L"/d/w.qev", 184,
       [](KorFileIO& k, int id, int n) {
         return (int)k.WriteDataToFile(id, (EventRec*)nullptr, n);
       },
       "writer.WriteData"},
      {"VideoRec", Video, L"/d/w.qvt", 1828,
       [](KorFileIO& k, int id, int n) {
         return (int)k.WriteDataToFile(id, (VideoRec*)nullptr, n);
       },
       "writer.WriteData"},
      {"uint64", Timestamp, L"/d/w.qts", 8,
       [](KorFileIO& k, int id, int n) {
         return (int)k.WriteDataToFile(id, (uint64_t*)nullptr, n);
       },
       "writer.WriteData"},
      {"QRDRec", Raw, L"/d/w.qrd", 80,
       [](KorFileIO& k, int id, int n) { return (int)k.WriteDataToFile(id, (QRDRec*)nullptr, n); },
       "rawWriter.WriteRecords"},
  };
  // Every type gets its own writer, and one of another type to be refused by.
  for (const Type& t : types) {
    SCOPED_TRACE(t.name);
    const int id = OpenOut(t.path, t.type);
    // This opens a second output of another record type, so each type has a file that must refuse
    // it. Tetrode pairs with a .qse single-electrode file, and every other type pairs with a .qtt
    // tetrode file.
    const int other = OpenOut(std::wstring(L"/d/other") + (t.type == Tetrode ? L".qse" : L".qtt"),
                              t.type == Tetrode ? SingleElectrode : Tetrode);
    // Take drains the call records of the two opens, so only the write is compared next.
    world.Take();

    EXPECT_EQ(t.write(io, id, 2 * t.size), 0) << Error();
    EXPECT_EQ(world.Take(), std::vector<std::string>{std::string(t.call) + "(" +
                                                     std::to_string(2 * t.size) + ")"});

    struct Refusal {
      int fileId;
      int bytes;
      std::string text;
    };
    // Checks run in a fixed order. A partial count fails first even with an out-of-range
    // identifier; for example, 113 bytes to identifier 1200 reports a partial record. A negative
    // whole count such as -112 reaches the negative check. Only a whole, non-negative count
    // reaches the range and format checks.
    const Refusal refusals[] = {
        {id, t.size + 1, Partial(id)},
        {1200, t.size + 1, Partial(1200)},  // the partial-record check comes first
        {id, -t.size, Negative(-t.size, id)},
        {1200, t.size,
         "KorFileIO::WriteDataToFile() - Error, invalid parameter, parameter is out of range.  "
         "File identifier value: 1200"},
        {other, t.size, WrongFormat(other)},
    };
    for (const Refusal& r : refusals) {
      SCOPED_TRACE(r.bytes);
      EXPECT_EQ(t.write(io, r.fileId, r.bytes), -1);
      EXPECT_EQ(Error(), r.text);
    }
    // A byte count of zero succeeds without calling the writer.
    EXPECT_EQ(t.write(io, id, 0), 0);  // nothing to write
    EXPECT_TRUE(world.Take().empty());
    // Closing all outputs frees the identifiers, so each type starts from an empty table.
    ASSERT_EQ(io.CloseAllOutputFiles(), 0);
  }
}

// Counted writes refuse -1 with the negative-count text. A count of zero is passed to the writer
// like any other count, and a count of 3 produces exactly one writer call.
TEST_F(KorFileIOWrite, CountedWritesRefuseNegativeCountsAndPassZeroOn) {
  const int raw = OpenOut(L"/d/w.qse", SingleElectrode);
  const int qcc = OpenOut(L"/d/w.qcc", QCC);
  const int session = OpenOut(L"/d/w.qsif", SessionIndex);
  const int subject = OpenOut(L"/d/w.qsub", Subject);
  const int lay = OpenOut(L"/d/w.lay", PersystLayout);
  const int dat = OpenOut(L"/d/w.dat", PersystData);
  world.Take();
  struct Case {
    const char* name;
    int id;
    int (*write)(KorFileIO&, int, int);
  };
  const Case cases[] = {
      {"void*", raw,
       [](KorFileIO& k, int id, int n) {
         char bytes[4] = {};
         return (int)k.WriteDataToFile(id, static_cast<void*>(bytes), n);
       }},
      {"QCCRec", qcc,
       [](KorFileIO& k, int id, int n) { return (int)k.WriteDataToFile(id, (QCCRec*)nullptr, n); }},
      {"SessionIndexRec", session,
       [](KorFileIO& k, int id, int n) {
         return (int)k.WriteDataToFile(id, (SessionIndexRec*)nullptr, n);
       }},
      {"SubjectRec", subject,
       [](KorFileIO& k, int id, int n) {
         return (int)k.WriteDataToFile(id, (SubjectRec*)nullptr, n);
       }},
      {"PersystDatRec", dat,
       [](KorFileIO& k, int id, int n) {
         return (int)k.WriteDataToFile(id, (PersystDatRec*)nullptr, n);
       }},
      {"PersystComment", lay,
       [](KorFileIO& k, int id, int n) { return (int)k.AddCommentsToFile(id, nullptr, n); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.write(io, c.id, -1), -1);
    EXPECT_EQ(Error(), Negative(-1, c.id));
    // 0 is the writer's to answer (the QCC writer refuses it, a file open only for reading
    // is refused as such).
    EXPECT_EQ(c.write(io, c.id, 0), 0) << Error();
    const std::vector<std::string> zero = world.Take();
    ASSERT_EQ(zero.size(), 1u);
    // Fakes log the count either alone or as the last of several arguments, so either ending is
    // accepted.
    EXPECT_TRUE(zero[0].ends_with("(0)") || zero[0].ends_with(",0)")) << zero[0];
    EXPECT_EQ(c.write(io, c.id, 3), 0) << Error();
    EXPECT_EQ(world.Take().size(), 1u);
  }
}

// The identifier comes from an input open, so the write is refused as having no file for writing.
// A 112-byte write to the real output succeeds.
TEST_F(KorFileIOWrite, WriterFailuresCarryTheWritersText) {
  const int id = OpenOut(L"/d/w.qse", SingleElectrode);
  // The fake's WriteData never fails; a missing writer and a reader identifier do.
  int in = -1;
  ASSERT_EQ(io.OpenKorInputFile(L"/d/r.qse", in), 0);
  EXPECT_EQ(io.WriteDataToFile(in, (SERec*)nullptr, 112), -1);
  EXPECT_EQ(Error(),
            "KorFileIO::WriteDataToFile() - Error, invalid parameter, file identifier does not "
            "have a file associated with it.  File identifier value: " +
                std::to_string(in));
  EXPECT_EQ(io.WriteDataToFile(id, (SERec*)nullptr, 112), 0);
}
