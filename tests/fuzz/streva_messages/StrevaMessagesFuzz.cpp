// The streaming client's decoding of what it receives, on any frames: stream messages
// (record batches and heartbeats) and the replies to its requests (greeting, status, object
// list, command reply). A batch that passes must be safe to hand to the record callbacks as
// it stands; decoded text must be the frames' UTF-8 exactly.
//
// Input: frames, each a 16-bit length and that many bytes, at most 6 of them.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/FuzzInput.h"
#include "protocol/StrevaWire.h"

namespace {

namespace Wire = KorStreva::Wire;
using namespace KorDataTypes;
using KorFuzz::Check;

void CheckText(const std::string& bytes) {
  const auto wide = Wire::FromUtf8(bytes);
  if (wide) Check(Wire::ToUtf8(*wide) == bytes, "UTF-8 round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KorFuzz::FuzzInput in(data, size);
  std::vector<std::string> frames;
  while (in.Left() > 0 && frames.size() < 6) frames.emplace_back(in.Bytes(in.U16()));

  std::vector<Wire::FrameView> views;
  for (const std::string& f : frames) views.push_back({f.data(), f.size()});
  std::string reason;
  const auto batch = Wire::ParseBatch(views.data(), views.size(), reason);
  if (!batch) Check(!reason.empty(), "a refused batch says why");
  if (batch) {
    Check(views.size() == 3, "three frames");
    const std::size_t recordSize = Wire::StreamRecordSize(batch->recordType);
    Check(recordSize > 0 && batch->count >= 1 && batch->count <= Wire::kMaxRecordsPerBatch,
          "count");
    Check(frames[2].size() == batch->count * recordSize, "payload holds the records");
    Check(Wire::FromUtf8(batch->objectName).has_value() &&
              batch->objectName.size() <= Wire::kMaxNameBytes,
          "name");
    Check((batch->opening ? Wire::BatchTopic(batch->objectName, *batch->opening)
                          : Wire::BatchTopic(batch->objectName)) == frames[0],
          "topic");
    Check(batch->opening ? batch->run != 0 : batch->run == 0, "a run with an opening only");
    for (uint32_t i = 0; i < batch->count; ++i) {
      const std::byte* rec = batch->records + i * recordSize;
      if (batch->recordType == CSC) {
        uint32_t valid;
        std::memcpy(&valid, rec + offsetof(CRRec, NumValidSamples), 4);
        Check(valid <= 512, "valid samples of a CSC record");
      } else if (batch->recordType == Event) {
        Check(std::memchr(rec + offsetof(EventRec, EventString), 0, kEventStringLength) != nullptr,
              "event text ends");
      }
    }
  }
  Wire::IsHeartbeat(views.data(), views.size());

  if (const auto greeting = Wire::ParseGreeting(frames)) {
    Check(greeting->streamPort >= 1, "stream port");
    Check(frames.size() == 5 ? greeting->run == 0 : greeting->run != 0, "run");
    Check(Wire::ToUtf8(greeting->application) == frames[2] &&
              Wire::ToUtf8(greeting->computer) == frames[3],
          "names");
  }
  Wire::ParseReplyStatus(frames, reason);
  if (const auto objects = Wire::ParseObjectList(frames, reason)) {
    Check(frames.size() == 2 + 2 * objects->size(), "object count");
    for (std::size_t i = 0; i < objects->size(); ++i) {
      Check(!(*objects)[i].name.empty() && Wire::ToUtf8((*objects)[i].name) == frames[2 + 2 * i],
            "object name");
    }
  }
  if (const auto reply = Wire::ParseCommandReply(frames))
    Check(Wire::ToUtf8(*reply) == frames[1], "command reply");
  for (const std::string& f : frames) {
    CheckText(f);
    Wire::IsValidObjectName(f);
    if (const auto v = Wire::ParseUnsigned(f, 65535)) {
      Check(*v <= 65535 && !f.empty() && f.find_first_not_of("0123456789") == std::string::npos,
            "unsigned text");
    }
  }
  return 0;
}
