#pragma once
// The wire protocol between StrevaClient and an acquisition server, shared by the client
// library, the loopback server, the tests and the benchmarks. Nothing here touches a socket.
//
// Two channels, both ZeroMQ over TCP:
// - Requests (client REQ, server REP): multipart messages of UTF-8 text frames. The first
//   frame is a verb; a reply starts with "OK" or "ERROR".
//     HELLO <protocol>        -> OK <protocol> <application name> <computer name> <stream port>
//                                [<run>]
//     OBJECTS                 -> OK <count> <name 0> <type 0> ... <name n-1> <type n-1>
//     APPNAME <name>          -> OK
//     COMMAND <text>          -> OK <reply text> | ERROR <reason>
// - Streams (server PUB/XPUB, client SUB): a heartbeat message of the one frame "h", sent
//   several times a second, and record batches of three frames:
//     topic   'b', the object name in UTF-8, a zero byte (so that "CSC1" never prefixes "CSC10"),
//             and with a server that tells its run, the opening (8 bytes, see below)
//     header  BatchHeader (16 bytes), or BatchHeaderRun (24 bytes) on an opening's topic
//     records count * recordSize bytes in the record-file layouts, little-endian, packed
//   A sender may number the batches of each object (kBatchSequenced): 0 for the first batch
//   after each opening of the object's stream, one more for every further batch of that object
//   it sends, modulo 2^16, so that a receiver sees a batch lost on the way. A sender that does
//   not leaves the flags and the number zero.
//   Subscribing to an object's topic opens its stream; unsubscribing closes it.
// - The run: the server's clock. A server whose greeting ends with its run (a number it
//   chooses when it starts, and again, never 0 nor the one before, whenever its clock goes
//   back by more than kOutOfOrderUs) stamps it in every batch of an opening, the new one from
//   the first batch of records on the new clock; every record of the old clock goes out
//   before it. So a receiver tells a new clock (a server that started again, or whose clock
//   went back) from a clock that ran on, whatever the batch numbers or the record times say;
//   a greeting tells the run of the moment it is given. Such a server also serves openings:
//   a client subscribes to the object's topic followed by an opening of its own choosing (8
//   bytes, unique to that subscription), and the server numbers and sends the object's
//   batches to each opening apart, on the opening's topic, from 0 at its start (a new run
//   numbers on). A batch sent before a stream was closed thus never reaches a later opening
//   of it (its topic is the old opening's). A subscription without an opening (the object's
//   topic alone) gets 16-byte headers, as from a server of the old kind (and, as its topic
//   begins every opening's of the object, their batches too while there are any).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/KorDataTypes.h"

namespace KorStreva::Wire {

inline constexpr char kProtocol[] = "STREVA/1";
inline constexpr std::uint16_t kDefaultCommandPort = 26090;

inline constexpr char kVerbHello[] = "HELLO";
inline constexpr char kVerbObjects[] = "OBJECTS";
inline constexpr char kVerbAppName[] = "APPNAME";
inline constexpr char kVerbCommand[] = "COMMAND";
inline constexpr char kStatusOk[] = "OK";
inline constexpr char kStatusError[] = "ERROR";

inline constexpr char kHeartbeatTopic[] = "h";
inline constexpr char kBatchTopicMark = 'b';

/// Microseconds the records of one clock may lie out of order across and within streams (a
/// sender's slices and batches interleave by a few ms). A server whose clock goes back by more
/// than this tells it with a new run (see the run, above); a receiver judges a lone record
/// stamped further than this ahead of every stream a stray timestamp.
inline constexpr std::uint64_t kOutOfOrderUs = 1'000'000;

/// Limits every receiver checks before it trusts a message.
inline constexpr std::size_t kMaxNameBytes = 255;        ///< object names and types
inline constexpr std::size_t kMaxTextBytes = 64 * 1024;  ///< commands, replies, server texts
inline constexpr std::size_t kMaxObjects = 4096;
inline constexpr std::uint32_t kMaxRecordsPerBatch = 65536;
/// Largest message a stream socket accepts (a full batch of the largest record plus slack).
inline constexpr std::int64_t kMaxStreamMessageBytes = 64LL * 1024 * 1024;

/// Object types a server reports, one per streamed record type.
inline constexpr wchar_t kTypeSE[] = L"SEScAcqEnt";
inline constexpr wchar_t kTypeST[] = L"STScAcqEnt";
inline constexpr wchar_t kTypeTT[] = L"TTScAcqEnt";
inline constexpr wchar_t kTypeCSC[] = L"CscAcqEnt";
inline constexpr wchar_t kTypeEvent[] = L"EventAcqEnt";

#pragma pack(push, 1)
/// Second frame of a batch (magic "KSB1").
struct BatchHeader {
  char magic[4];             ///< "KSB1"
  std::uint8_t recordType;   ///< KorDataTypes::KorDataType of every record
  std::uint8_t flags;        ///< kBatchSequenced, or zero
  std::uint16_t sequence;    ///< with kBatchSequenced: the object's batch number; else zero
  std::uint32_t count;       ///< records in the third frame, 1..kMaxRecordsPerBatch
  std::uint32_t recordSize;  ///< sizeof the record type
};
/// Second frame of a batch on an opening's topic (magic "KSB2"): the header and the run of
/// the server that sent it.
struct BatchHeaderRun {
  BatchHeader header;  ///< its magic "KSB2"
  std::uint64_t run;   ///< the server's run, never 0
};
#pragma pack(pop)
static_assert(sizeof(BatchHeader) == 16);
static_assert(offsetof(BatchHeader, recordType) == 4 && offsetof(BatchHeader, flags) == 5 &&
              offsetof(BatchHeader, sequence) == 6 && offsetof(BatchHeader, count) == 8 &&
              offsetof(BatchHeader, recordSize) == 12);
static_assert(sizeof(BatchHeaderRun) == 24 && offsetof(BatchHeaderRun, run) == 16);
inline constexpr char kBatchMagic[4] = {'K', 'S', 'B', '1'};
inline constexpr char kBatchRunMagic[4] = {'K', 'S', 'B', '2'};
/// Bytes of an opening in a topic.
inline constexpr std::size_t kOpeningBytes = 8;
/// BatchHeader::flags: the batch carries its object's batch number.
inline constexpr std::uint8_t kBatchSequenced = 0x01;

/// Record size of a type that travels in batches (single electrode, stereotrode, tetrode,
/// CSC, event); 0 for every other type.
std::size_t StreamRecordSize(std::uint8_t recordType);
/// The object type text that goes with a streamed record type; empty for other types.
std::wstring ObjectTypeOf(KorDataTypes::KorDataType recordType);

/// The subscription topic of an object (UTF-8 name), and of one opening of it.
std::string BatchTopic(std::string_view objectNameUtf8);
std::string BatchTopic(std::string_view objectNameUtf8, std::uint64_t opening);
/// The object name and opening of a batch topic; nothing when it is not one.
struct TopicParts {
  std::string_view objectName;
  std::optional<std::uint64_t> opening;
};
std::optional<TopicParts> ParseBatchTopic(std::string_view topic);
/// A header with the sender's run, for a batch of an opening.
BatchHeaderRun MakeBatchHeaderRun(KorDataTypes::KorDataType recordType, std::uint32_t count,
                                  std::uint16_t sequence, std::uint64_t run);
/// A header without a batch number, or with `sequence` as the object's batch number.
BatchHeader MakeBatchHeader(KorDataTypes::KorDataType recordType, std::uint32_t count);
BatchHeader MakeBatchHeader(KorDataTypes::KorDataType recordType, std::uint32_t count,
                            std::uint16_t sequence);

/// A batch that passed every check; views into the received frames.
struct BatchView {
  std::string_view objectName;  ///< UTF-8, without the topic mark and the zero byte
  KorDataTypes::KorDataType recordType = KorDataTypes::Invalid;
  std::uint32_t count = 0;
  const std::byte* records = nullptr;  ///< count * StreamRecordSize(recordType) bytes
  /// The sender's batch number of the object, when it numbers its batches.
  std::optional<std::uint16_t> sequence;
  /// The opening the batch was sent to (from its topic), when it was sent to one.
  std::optional<std::uint64_t> opening;
  /// The sender's run (BatchHeaderRun); 0 when its header does not say.
  std::uint64_t run = 0;
};

/// The timestamp of record `index` of a valid batch (microseconds).
std::uint64_t RecordTimestamp(const BatchView& batch, std::uint32_t index);

/// One received frame.
struct FrameView {
  const void* data = nullptr;
  std::size_t size = 0;
};

/// Checks a stream message of `frames` in a fixed order: frame count, topic (a name, and an
/// opening or none), header size and magic (16 bytes "KSB1", or 24 bytes "KSB2" with a run
/// that is not 0, on an opening's topic only), record type, record size, count, payload size
/// against count, then the fields the consumers index with (CSC valid-sample counts,
/// zero-terminated event strings). On failure returns nothing and sets `reason` to one line saying
/// what was wrong.
std::optional<BatchView> ParseBatch(const FrameView* frames, std::size_t frameCount,
                                    std::string& reason);
/// The message is a heartbeat.
bool IsHeartbeat(const FrameView* frames, std::size_t frameCount);

// ---- Replies to requests ------------------------------------------------------------------
// Each decoder checks a whole reply (its frames as received) before anything is taken from
// it; the client logs what they report and drops the reply.

/// The greeting of HELLO: OK <protocol> <application name> <computer name> <stream port>
/// [<run>].
struct Greeting {
  std::wstring application;
  std::wstring computer;
  std::uint16_t streamPort = 0;  ///< 1..65535
  /// The server's run (decimal, not 0): it serves openings and stamps its batches with it. 0
  /// for a server of the old kind, whose greeting ends with the stream port.
  std::uint64_t run = 0;
};
/// Nothing unless the frames are exactly such a greeting of this protocol, with UTF-8 names.
std::optional<Greeting> ParseGreeting(const std::vector<std::string>& frames);

enum class ReplyStatus { kOk, kError, kMalformed };
/// The status of a reply (its first frame). For ERROR, `reason` is the second frame when it
/// is valid UTF-8, otherwise a note saying what was wrong with it.
ReplyStatus ParseReplyStatus(const std::vector<std::string>& reply, std::string& reason);

/// One entry of the OBJECTS reply.
struct ServerObject {
  std::wstring name;
  std::wstring type;
};
/// The OBJECTS reply: OK <count> <name 0> <type 0> ... Nothing, with `reason` set, when the
/// frames do not match the count (at most kMaxObjects) or an entry is not an object name
/// (1..kMaxNameBytes of UTF-8) and a type (up to kMaxNameBytes of UTF-8).
std::optional<std::vector<ServerObject>> ParseObjectList(const std::vector<std::string>& reply,
                                                         std::string& reason);

/// The COMMAND reply: OK and one frame of UTF-8 text.
std::optional<std::wstring> ParseCommandReply(const std::vector<std::string>& reply);

/// UTF-8 <-> wide text. Characters that UTF-8 cannot hold (surrogates, values past U+10FFFF)
/// become U+FFFD. Decoding refuses malformed input, overlong forms and embedded zero bytes.
std::string ToUtf8(std::wstring_view text);
std::optional<std::wstring> FromUtf8(std::string_view bytes);

/// A name a server may give an object: 1..kMaxNameBytes bytes of UTF-8 with no control
/// character, blank or double quote (so that it survives the command language unquoted).
bool IsValidObjectName(std::string_view nameUtf8);

/// Decimal text of an unsigned value and its strict reading back (digits only, no sign, no
/// blanks, in range).
std::optional<std::uint64_t> ParseUnsigned(std::string_view text, std::uint64_t maximum);

}  // namespace KorStreva::Wire
