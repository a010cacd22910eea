/*
 * Builds and checks the messages of a record-streaming wire protocol: batch topics and headers,
 * greetings, status replies and object lists, plus the UTF-8 and number parsing they share.
 * Senders build a topic with BatchTopic and a header with MakeBatchHeader or MakeBatchHeaderRun.
 * Receivers pass the three frames of a batch to ParseBatch, which checks the topic, name, header
 * magic, record type, size, count and each record's length fields before returning a view that
 * points into the frames. Control replies go through ParseReplyStatus, ParseObjectList,
 * ParseCommandReply and ParseGreeting, which check text with FromUtf8.
 */
#include "protocol/StrevaWire.h"

#include <bit>
#include <charconv>
#include <cstring>

#include <fmt/format.h>

#include "text/KorText.h"

// Openings, runs and header integers are copied with memcpy and never byte-swapped, so only a
// little-endian build reads them as the sender wrote them.
static_assert(std::endian::native == std::endian::little,
              "records travel in the machine's own layout, which must be little-endian");

namespace KorStreva::Wire {

using namespace KorDataTypes;

// A result of 0 marks a type that is not streamed; ParseBatch relies on that zero to reject such
// batches.
std::size_t StreamRecordSize(std::uint8_t recordType) {
  switch (recordType) {
    case SingleElectrode: return sizeof(SERec);
    case Stereotrode: return sizeof(STRec);
    case Tetrode: return sizeof(TTRec);
    case CSC: return sizeof(CRRec);
    case Event: return sizeof(EventRec);
    default: return 0;
  }
}

// Types that are not streamed give an empty string.
std::wstring ObjectTypeOf(KorDataType recordType) {
  switch (recordType) {
    case SingleElectrode: return kTypeSE;
    case Stereotrode: return kTypeST;
    case Tetrode: return kTypeTT;
    case CSC: return kTypeCSC;
    case Event: return kTypeEvent;
    default: return {};
  }
}

// The topic is the mark byte, the name, then a zero byte that ParseBatchTopic uses to find where
// the name ends; a 2-byte name gives a 4-byte topic, which is what the reserve of size + 2 covers.
std::string BatchTopic(std::string_view objectNameUtf8) {
  std::string topic;
  topic.reserve(objectNameUtf8.size() + 2);
  topic.push_back(kBatchTopicMark);
  topic.append(objectNameUtf8);
  topic.push_back('\0');
  return topic;
}

// The opening's 8 bytes follow the zero in the machine's own order, so a 2-byte name gives 4 + 8 =
// 12 bytes.
std::string BatchTopic(std::string_view objectNameUtf8, std::uint64_t opening) {
  std::string topic = BatchTopic(objectNameUtf8);
  topic.append(reinterpret_cast<const char*>(&opening), sizeof opening);
  return topic;
}

std::optional<TopicParts> ParseBatchTopic(std::string_view topic) {
  // 'b', a name without zero bytes, a zero byte, then an opening or nothing.
  if (topic.size() < 3 || topic[0] != kBatchTopicMark) return std::nullopt;
  // The search starts after the mark, and a zero right after the mark means an empty name, which
  // is refused.
  const std::size_t end = topic.find('\0', 1);
  if (end == std::string_view::npos || end == 1) return std::nullopt;
  TopicParts parts{topic.substr(1, end - 1), std::nullopt};
  // Nothing after the zero means the object's own topic; anything else must be exactly one
  // opening.
  const std::string_view rest = topic.substr(end + 1);
  if (rest.empty()) return parts;
  if (rest.size() != kOpeningBytes) return std::nullopt;
  std::uint64_t opening = 0;
  std::memcpy(&opening, rest.data(), sizeof opening);
  parts.opening = opening;
  return parts;
}

// The header is built as a sequenced one and then gets the run magic, so ParseBatch can match the
// header form against the topic form.
BatchHeaderRun MakeBatchHeaderRun(KorDataType recordType, std::uint32_t count,
                                  std::uint16_t sequence, std::uint64_t run) {
  BatchHeaderRun header{MakeBatchHeader(recordType, count, sequence), run};
  std::memcpy(header.header.magic, kBatchRunMagic, sizeof header.header.magic);
  return header;
}

BatchHeader MakeBatchHeader(KorDataType recordType, std::uint32_t count) {
  // Value-initialisation leaves flags at zero, so a header from this overload is unsequenced and
  // ParseBatch leaves the view's sequence unset.
  BatchHeader header{};
  std::memcpy(header.magic, kBatchMagic, sizeof header.magic);
  header.recordType = recordType;
  header.count = count;
  header.recordSize = static_cast<std::uint32_t>(StreamRecordSize(recordType));
  return header;
}

BatchHeader MakeBatchHeader(KorDataType recordType, std::uint32_t count, std::uint16_t sequence) {
  BatchHeader header = MakeBatchHeader(recordType, count);
  header.flags = kBatchSequenced;
  header.sequence = sequence;
  return header;
}

// Event records keep the timestamp at the offset of TimeStamp; every other type is read from the
// first 8 bytes of the record. Index 3 of a Tetrode batch reads at 3 * sizeof(TTRec). The index is
// not checked and must be below the batch count.
std::uint64_t RecordTimestamp(const BatchView& batch, std::uint32_t index) {
  const std::size_t offset = batch.recordType == Event ? offsetof(EventRec, TimeStamp) : 0;
  std::uint64_t ts = 0;
  std::memcpy(&ts, batch.records + index * StreamRecordSize(batch.recordType) + offset, sizeof ts);
  return ts;
}

// A heartbeat is one frame of one byte equal to the first byte of kHeartbeatTopic.
bool IsHeartbeat(const FrameView* frames, std::size_t frameCount) {
  return frameCount == 1 && frames[0].size == 1 &&
         static_cast<const char*>(frames[0].data)[0] == kHeartbeatTopic[0];
}

namespace {

// Checks the fields that consumers use as lengths or indexes; returns the index of the first
// bad record, or -1.
long FirstBadRecord(KorDataType type, const std::byte* records, std::uint32_t count) {
  // NumValidSamples must not exceed kCscSamplesPerRecord. It is read by memcpy because records may
  // sit at any alignment in the payload.
  if (type == CSC) {
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t valid;
      std::memcpy(&valid, records + i * sizeof(CRRec) + offsetof(CRRec, NumValidSamples),
                  sizeof valid);
      if (valid > static_cast<std::uint32_t>(kCscSamplesPerRecord)) return static_cast<long>(i);
    }
  } else if (type == Event) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::byte* text = records + i * sizeof(EventRec) + offsetof(EventRec, EventString);
      // The event string must hold a zero byte within kEventStringLength so readers stop inside
      // the record; types other than CSC and Event pass unchecked.
      if (std::memchr(text, 0, kEventStringLength) == nullptr) return static_cast<long>(i);
    }
  }
  return -1;
}

}  // namespace

// On failure, reason gets the cause and nothing is returned. On success, objectName and records
// point into frames 0 and 2, so those frames must outlive the view.
std::optional<BatchView> ParseBatch(const FrameView* frames, std::size_t frameCount,
                                    std::string& reason) {
  if (frameCount != 3) {
    reason = fmt::format("batch has {} frames, expected 3", frameCount);
    return std::nullopt;
  }
  const std::string_view topic(static_cast<const char*>(frames[0].data), frames[0].size);
  const std::optional<TopicParts> parts = ParseBatchTopic(topic);
  if (!parts) {
    reason = fmt::format("batch topic of {} bytes is not a terminated object name", topic.size());
    return std::nullopt;
  }
  const std::string_view name = parts->objectName;
  // The name's length is checked before it is decoded, so an overlong name fails without being
  // decoded.
  if (name.size() > kMaxNameBytes || !FromUtf8(name)) {
    reason = fmt::format("batch object name of {} bytes is not valid UTF-8 text", name.size());
    return std::nullopt;
  }
  // An opening's batches carry the sender's run; the object's own topic has the plain header.
  const std::size_t headerSize = parts->opening ? sizeof(BatchHeaderRun) : sizeof(BatchHeader);
  if (frames[1].size != headerSize) {
    reason = fmt::format("batch header of {} bytes, expected {}", frames[1].size, headerSize);
    return std::nullopt;
  }
  // The zeroed struct keeps run at 0 when only a plain header is copied, and the copy avoids
  // reading the frame at an unaligned address.
  BatchHeaderRun withRun{};
  std::memcpy(&withRun, frames[1].data, headerSize);
  const BatchHeader& header = withRun.header;
  // Each form has its own magic, so a header of the wrong form is refused even if its size
  // happened to match.
  const char* magic = parts->opening ? kBatchRunMagic : kBatchMagic;
  if (std::memcmp(header.magic, magic, sizeof header.magic) != 0) {
    reason = "batch header has no batch magic";
    return std::nullopt;
  }
  if (parts->opening && withRun.run == 0) {
    reason = "batch header of an opening has no run";
    return std::nullopt;
  }
  const std::size_t recordSize = StreamRecordSize(header.recordType);
  if (recordSize == 0) {
    reason = fmt::format("batch record type {} is not streamed", header.recordType);
    return std::nullopt;
  }
  if (header.recordSize != recordSize) {
    reason = fmt::format("batch record size {} does not match type {} ({} bytes)",
                         header.recordSize, header.recordType, recordSize);
    return std::nullopt;
  }
  // Capping the count keeps the payload product below; for example, 10 Tetrode records need
  // exactly 10 * sizeof(TTRec) payload bytes.
  if (header.count == 0 || header.count > kMaxRecordsPerBatch) {
    reason = fmt::format("batch record count {} outside 1..{}", header.count, kMaxRecordsPerBatch);
    return std::nullopt;
  }
  if (frames[2].size != header.count * recordSize) {
    reason = fmt::format("batch payload of {} bytes does not hold {} records of {} bytes",
                         frames[2].size, header.count, recordSize);
    return std::nullopt;
  }
  BatchView view;
  view.objectName = name;
  view.recordType = static_cast<KorDataType>(header.recordType);
  view.count = header.count;
  view.records = static_cast<const std::byte*>(frames[2].data);
  // The sequence is taken only when the sender set kBatchSequenced.
  if (header.flags & kBatchSequenced) view.sequence = header.sequence;
  view.opening = parts->opening;
  view.run = parts->opening ? withRun.run : 0;
  // Record contents are checked last, once the payload is known to hold count whole records.
  if (long bad = FirstBadRecord(view.recordType, view.records, view.count); bad >= 0) {
    reason = fmt::format("batch record {} of type {} has an out-of-range length field", bad,
                         header.recordType);
    return std::nullopt;
  }
  return view;
}

// Frames are status, protocol, application, computer, port and an optional run; the port must be 1
// to 65535.
std::optional<Greeting> ParseGreeting(const std::vector<std::string>& frames) {
  if ((frames.size() != 5 && frames.size() != 6) || frames[0] != kStatusOk ||
      frames[1] != kProtocol) {
    return std::nullopt;
  }
  std::optional<std::wstring> application = FromUtf8(frames[2]);
  std::optional<std::wstring> computer = FromUtf8(frames[3]);
  std::optional<std::uint64_t> port = ParseUnsigned(frames[4], 65535);
  // With five frames the run is an engaged 0, so the !run test below passes and the greeting
  // carries run 0.
  std::optional<std::uint64_t> run =
      frames.size() == 6 ? ParseUnsigned(frames[5], UINT64_MAX) : std::uint64_t{0};
  if (!application || !computer || !port || *port == 0 || !run) return std::nullopt;
  // A run that is sent must be nonzero, the same rule ParseBatch applies to opening headers.
  if (frames.size() == 6 && *run == 0) return std::nullopt;
  return Greeting{std::move(*application), std::move(*computer), static_cast<std::uint16_t>(*port),
                  *run};
}

// The reason is cleared first, so only a kError result leaves text in it.
ReplyStatus ParseReplyStatus(const std::vector<std::string>& reply, std::string& reason) {
  reason.clear();
  if (reply.empty()) return ReplyStatus::kMalformed;
  if (reply[0] == kStatusOk) return ReplyStatus::kOk;
  if (reply[0] != kStatusError) return ReplyStatus::kMalformed;
  reason = reply.size() > 1 ? reply[1] : std::string("no reason given");
  // A reason that is not valid UTF-8 is replaced rather than passed on.
  if (!FromUtf8(reason)) reason = "(reason not valid UTF-8)";
  return ReplyStatus::kError;
}

// Frame 0 is not read here; frame 1 is the count, then name and type pairs follow. A count of 2
// needs 6 frames, and kMaxObjects bounds the reserve.
std::optional<std::vector<ServerObject>> ParseObjectList(const std::vector<std::string>& reply,
                                                         std::string& reason) {
  std::optional<std::uint64_t> n =
      reply.size() >= 2 ? ParseUnsigned(reply[1], kMaxObjects) : std::nullopt;
  if (!n || reply.size() != 2 + 2 * *n) {
    reason = fmt::format("object list of {} frames does not match its count", reply.size());
    return std::nullopt;
  }
  std::vector<ServerObject> objects;
  objects.reserve(static_cast<std::size_t>(*n));
  for (std::size_t i = 0; i < *n; ++i) {
    const std::string& name = reply[2 + 2 * i];
    const std::string& type = reply[3 + 2 * i];
    std::optional<std::wstring> wideName = FromUtf8(name);
    std::optional<std::wstring> wideType = FromUtf8(type);
    // Names must be non-empty, while a type may be empty.
    if (name.empty() || name.size() > kMaxNameBytes || type.size() > kMaxNameBytes || !wideName ||
        !wideType) {
      reason = fmt::format("object list entry {} is not a valid name and type", i);
      return std::nullopt;
    }
    objects.push_back({std::move(*wideName), std::move(*wideType)});
  }
  return objects;
}

// Exactly two frames are needed: the OK status and one UTF-8 text.
std::optional<std::wstring> ParseCommandReply(const std::vector<std::string>& reply) {
  if (reply.size() != 2 || reply[0] != kStatusOk) return std::nullopt;
  return FromUtf8(reply[1]);
}

// The text library's encoder gives these bytes (U+FFFD for what UTF-8 cannot hold).
std::string ToUtf8(std::wstring_view text) { return Korvantis::Text::WideToUtf8(text); }

// Decodes strictly: zero bytes, stray continuation bytes, truncated sequences, overlong forms,
// surrogates and values above 0x10FFFF all give nothing. For example, 0xC3 0xA9 yields 0x03, then
// (0x03 << 6) | 0x29 = 0xE9, which is accepted; 0xC0 0x80 yields 0, which is below 0x80 and
// refused.
std::optional<std::wstring> FromUtf8(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead == 0) return std::nullopt;
    int extra;
    std::uint32_t c;
    std::uint32_t minimum;
    if (lead < 0x80) {
      out.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, c = lead & 0x07, minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    // The lead byte plus extra continuation bytes must all lie before the end, so the bytes left
    // must be more than extra.
    if (bytes.size() - i <= static_cast<std::size_t>(extra)) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out.push_back(static_cast<wchar_t>(c));
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// Bytes up to space, DEL and the double quote are refused; bytes from 0x80 up are allowed only
// inside valid UTF-8.
bool IsValidObjectName(std::string_view nameUtf8) {
  if (nameUtf8.empty() || nameUtf8.size() > kMaxNameBytes) return false;
  for (char ch : nameUtf8) {
    const auto b = static_cast<unsigned char>(ch);
    if (b <= 0x20 || b == 0x7F || b == '"') return false;
  }
  return FromUtf8(nameUtf8).has_value();
}

// Twenty characters is the length of the largest 64-bit value. from_chars refuses signs and
// reports overflow, while leading zeros pass, so "065535" with a maximum of 65535 gives 65535.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t maximum) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value > maximum) {
    return std::nullopt;
  }
  return value;
}

}  // namespace KorStreva::Wire
