// Seeds of the streaming-message target: record batches of every streamed type as the
// loopback server sends them (to an object's topic, and to an opening with the server's run),
// a heartbeat, and the replies of each request.

#include <string>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "protocol/StrevaWire.h"
#include "support/RecordFixtures.h"

namespace Wire = KorStreva::Wire;

// Writes one seed file per call of seed into the folder named by argv[1] and returns 2 when no
// folder is given.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path dir = argv[1];
  int n = 0;
  // Each frame gets its length as two bytes, low byte first, which is the order FuzzInput::U16
  // reads it back in the streaming target.
  auto seed = [&](const std::vector<std::string>& frames) {
    std::string bytes;
    for (const std::string& f : frames) {
      bytes.push_back(static_cast<char>(f.size()));
      bytes.push_back(static_cast<char>(f.size() >> 8));
      bytes += f;
    }
    // Files are named seed-0, seed-1 and so on, in the order of the calls below.
    KorFuzz::WriteFile(dir / ("seed-" + std::to_string(n++)), bytes);
  };
  // The batch header goes in as the raw bytes of the struct as it sits in memory.
  auto header = [](KorDataTypes::KorDataType type, uint32_t count) {
    const Wire::BatchHeader h = Wire::MakeBatchHeader(type, count);
    return std::string(reinterpret_cast<const char*>(&h), sizeof h);
  };
  seed({Wire::BatchTopic("SE1"), header(KorDataTypes::SingleElectrode, 2),
        KorTest::SERecord(1000) + KorTest::SERecord(2000)});
  seed({Wire::BatchTopic("ST1"), header(KorDataTypes::Stereotrode, 1), KorTest::STRecord(1000)});
  seed({Wire::BatchTopic("TT\xc3\xa9"), header(KorDataTypes::Tetrode, 1), KorTest::TTRecord(1000)});
  seed({Wire::BatchTopic("CSC1"), header(KorDataTypes::CSC, 1),
        KorTest::CRRecord(1000, 32000, 512)});
  seed({Wire::BatchTopic("Events"), header(KorDataTypes::Event, 1),
        KorTest::EventRecord(1000, 3, "Trigger")});
  // The opening batch pairs a header that carries a run with a topic that carries a 64-bit
  // opening, the case where the target requires a nonzero run.
  const Wire::BatchHeaderRun withRun =
      Wire::MakeBatchHeaderRun(KorDataTypes::SingleElectrode, 1, 7, 0x1234567890ULL);
  seed({Wire::BatchTopic("SE1", 0x0000002A00000003ULL),
        std::string(reinterpret_cast<const char*>(&withRun), sizeof withRun),
        KorTest::SERecord(3000)});
  seed({"h"});
  // The five-frame greeting has no run, while the six-frame one carries a run, matching the
  // target's check that five frames mean run 0.
  seed({"OK", Wire::kProtocol, "Falcora", "rig-2", "26091"});
  seed({"OK", Wire::kProtocol, "Falcora", "rig-2", "26091", "78187493520"});
  seed({"OK", "2", "SE1", "SEScAcqEnt", "Events", "EventAcqEnt"});
  seed({"OK", "done"});
  seed({"ERROR", "busy"});
  return 0;
}
