// The layout parser over any bytes: the first two bytes pick where the rest is cut into
// three feeds (so lines split across reads are exercised), the rest is the file. The parse
// must finish, and a successful one must hand out a record whose lists match its counts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "persyst/PersystLayoutParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::size_t cut1 = text.empty() ? 0 : data[0] % (text.size() + 1);
  const std::size_t cut2 =
      cut1 + (text.size() - cut1 == 0 ? 0 : data[1] % (text.size() - cut1 + 1));

  Korvantis::ParsedPersystLayout layout;
  Korvantis::PersystLayoutParser parser(layout);
  using Status = Korvantis::PersystLayoutParser::Status;
  Status status = parser.Feed(text.substr(0, cut1));
  if (status == Status::kOk) status = parser.Feed(text.substr(cut1, cut2 - cut1));
  if (status == Status::kOk) status = parser.Feed(text.substr(cut2));
  if (status == Status::kOk) status = parser.Finish();
  if (status != Status::kOk) return 0;

  const KorDataTypes::PersystLayRec& rec = layout.record;
  if (rec.NumChannels != layout.channels.size() ||
      rec.NumSampleTimes != layout.sampleTimes.size() ||
      rec.NumComments != layout.comments.size()) {
    std::abort();
  }
  std::size_t nameBytes = 0;
  for (uint32_t i = 0; i < rec.NumChannels; ++i) {
    const KorDataTypes::PersystChannelEntry& channel = rec.ChannelMap[i];
    if (channel.NameLength <= 0 || channel.Name == nullptr) std::abort();
    // Every name lies inside the parser's name buffer.
    if (channel.Name < layout.channelNames.data() ||
        channel.Name + channel.NameLength >
            layout.channelNames.data() + layout.channelNames.size()) {
      std::abort();
    }
    nameBytes += static_cast<std::size_t>(channel.NameLength);
  }
  if (nameBytes != layout.channelNames.size()) std::abort();
  return 0;
}
