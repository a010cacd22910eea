// Seeds of the header target: header texts of the fixture builders, each with the key byte
// of every key the target looks up.

#include <string>

#include "fuzz/support/FuzzInput.h"
#include "support/RecordFixtures.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path dir = argv[1];
  const KorTest::HeaderBuilder headers[] = {
      KorTest::HeaderBuilder().Key("-SamplingFrequency", "32000").Key("-ADMaxValue", "32767"),
      KorTest::HeaderBuilder()
          .Key("-OriginalFileName", "\"C:\\data\\a b.qse\"")
          .Key("-TimeCreated", "2017/05/03 14:07:09")
          .Key("-TimeClosed", "2017/05/03 14:09:00"),
      KorTest::HeaderBuilder()
          .Key("-NumADChannels", "4")
          .Key("-RecordSize", "88")
          .Line("# -NumADChannels 2"),
      KorTest::HeaderBuilder()
          .Key("-AcqEntName", "\"Sc 1\"")
          .Key("-samplingfrequency", "1e5 2")
          .Key("-K", ""),
      KorTest::HeaderBuilder().Line("-SamplingFrequency\t3\r-SamplingFrequency \"\" x"),
  };
  int n = 0;
  for (const auto& header : headers) {
    for (char key = 0; key < 9; ++key) {
      KorFuzz::WriteFile(dir / ("seed-" + std::to_string(n++)),
                         std::string(1, key) + header.Text());
    }
  }
  return 0;
}
