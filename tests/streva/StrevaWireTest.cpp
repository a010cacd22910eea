// The wire helpers that every receiver relies on before it trusts a message.

#include <gtest/gtest.h>

#include "protocol/StrevaWire.h"

namespace {

namespace Wire = KorStreva::Wire;

// The table pairs raw bytes with the text FromUtf8 must return; nullopt means the whole input is
// rejected and no partial text comes back.
TEST(StrevaWireUtf8, DecodesOnlyWellFormedText) {
  struct Case {
    std::string bytes;
    std::optional<std::wstring> wide;
  };
  // The two-byte and four-byte rows cover multi-byte sequences; the four-byte one maps to a single
  // wide-character literal outside the sixteen-bit range.
  const Case cases[] = {
      {"CSC1", L"CSC1"},
      {"", L""},
      {"\xc3\xa9t\xc3\xa9", L"\u00e9t\u00e9"},
      {"\xf0\x9f\x90\x80", L"\U0001F400"},
      {"\xc3", std::nullopt},              // cut short
      {"\xc0\xaf", std::nullopt},          // overlong
      {"\xed\xa0\x80", std::nullopt},      // surrogate
      {"\xf4\x90\x80\x80", std::nullopt},  // past U+10FFFF
      {"\x80", std::nullopt},              // stray continuation
      {std::string("a\0b", 3), std::nullopt},
  };
  for (const Case& c : cases) {
    // The size is printed because the row with an embedded NUL byte would otherwise be hard to
    // tell apart in the trace.
    SCOPED_TRACE(::testing::Message() << "bytes of size " << c.bytes.size() << ": " << c.bytes);
    EXPECT_EQ(Wire::FromUtf8(c.bytes), c.wide);
    // Only accepted rows are encoded again: ToUtf8 of the decoded text must give back exactly the
    // original bytes, so the two functions invert each other on well-formed input.
    if (c.wide) {
      EXPECT_EQ(Wire::ToUtf8(*c.wide), c.bytes);
    }
  }
  // Encoding is not strict the way decoding is: a lone surrogate (0xD800) does not fail but comes
  // out as the fixed three-byte sequence shown.
  EXPECT_EQ(Wire::ToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");
}

// The rows pin the limits of a name: nonempty, no space, quote or tab, valid UTF-8, and at most
// 255 bytes, so 255 'a' passes and 256 fails.
TEST(StrevaWireNames, ObjectNamesSurviveTheCommandLanguage) {
  const std::pair<std::string, bool> cases[] = {
      {"CSC1", true},   {"EventAcqEnt", true},          {"T\xc3\xa9t", true},
      {"", false},      {"two words", false},           {"quo\"te", false},
      {"tab\t", false}, {std::string(256, 'a'), false}, {std::string(255, 'a'), true},
      {"\xff", false},
  };
  for (const auto& [name, valid] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Wire::IsValidObjectName(name), valid);
  }
}

// The maximum is inclusive (65535 passes, 65536 fails), and anything other than plain decimal
// digits yields an empty result. That covers signs, surrounding spaces, hex, exponent form and a
// value too long for any integer.
TEST(StrevaWireNumbers, ParseUnsignedIsStrict) {
  EXPECT_EQ(Wire::ParseUnsigned("5000", 65535), 5000u);
  EXPECT_EQ(Wire::ParseUnsigned("65535", 65535), 65535u);
  for (const char* bad :
       {"", "65536", "-1", "+1", " 1", "1 ", "0x10", "1e3", "99999999999999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Wire::ParseUnsigned(bad, 65535));
  }
}

// A subscriber matches topics by prefix, so the topic for "CSC1" must not be a prefix of the topic
// for "CSC10". The expected bytes show the lead 'b', the name and a closing NUL, and that NUL is
// what breaks the match.
TEST(StrevaWireTopics, TopicsOfTwoNamesNeverPrefixEachOther) {
  const std::string a = Wire::BatchTopic("CSC1");
  const std::string b = Wire::BatchTopic("CSC10");
  EXPECT_NE(b.compare(0, a.size(), a), 0);
  EXPECT_EQ(a, std::string("bCSC1\0", 6));
}

}  // namespace

namespace {

// Lets each test message be written as one braced list of frames.
std::vector<std::string> Frames(std::initializer_list<std::string> frames) { return frames; }

}  // namespace

// A greeting is "OK", the exact protocol string, the application and computer names, a stream port
// and an optional run. Any one bad field rejects the whole greeting.
TEST(StrevaWireReplies, GreetingIsTakenWholeOrNotAtAll) {
  auto good = Wire::ParseGreeting(Frames({"OK", Wire::kProtocol, "Falcora", "rig-2", "26091"}));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->application, L"Falcora");
  EXPECT_EQ(good->computer, L"rig-2");
  EXPECT_EQ(good->streamPort, 26091);
  // With only five frames the run reads as 0, so 0 means "no run" and a run frame of "0" is
  // rejected below.
  EXPECT_EQ(good->run, 0u) << "a server of the old kind tells no run";
  auto withRun =
      Wire::ParseGreeting(Frames({"OK", Wire::kProtocol, "Falcora", "rig-2", "26091", "977"}));
  ASSERT_TRUE(withRun);
  EXPECT_EQ(withRun->run, 977u);
  // Each row breaks one rule: too few frames, a run that is not a number, a run of 0, an extra
  // frame, ERROR status, another protocol, a name that is not UTF-8, port 0 and port 65536.
  const std::vector<std::string> bad[] = {
      Frames({"OK", Wire::kProtocol, "Falcora", "rig-2"}),
      Frames({"OK", Wire::kProtocol, "Falcora", "rig-2", "26091", "x"}),
      Frames({"OK", Wire::kProtocol, "Falcora", "rig-2", "26091", "0"}),
      Frames({"OK", Wire::kProtocol, "Falcora", "rig-2", "26091", "5", "6"}),
      Frames({"ERROR", Wire::kProtocol, "Falcora", "rig-2", "26091"}),
      Frames({"OK", "STREVA/2", "Falcora", "rig-2", "26091"}),
      Frames({"OK", Wire::kProtocol, "\xff", "rig-2", "26091"}),
      Frames({"OK", Wire::kProtocol, "Falcora", "rig-2", "0"}),
      Frames({"OK", Wire::kProtocol, "Falcora", "rig-2", "65536"}),
  };
  for (const auto& frames : bad) {
    SCOPED_TRACE(frames.size());
    EXPECT_FALSE(Wire::ParseGreeting(frames));
  }
}

// The status match is case-sensitive and needs at least one frame. On ERROR the reason comes from
// the second frame, or is a fixed text when that frame is missing or not UTF-8, so a caller always
// has something to show.
TEST(StrevaWireReplies, StatusObjectListAndCommandReply) {
  std::string reason;
  EXPECT_EQ(Wire::ParseReplyStatus(Frames({"OK"}), reason), Wire::ReplyStatus::kOk);
  EXPECT_EQ(Wire::ParseReplyStatus(Frames({}), reason), Wire::ReplyStatus::kMalformed);
  EXPECT_EQ(Wire::ParseReplyStatus(Frames({"ok"}), reason), Wire::ReplyStatus::kMalformed);
  EXPECT_EQ(Wire::ParseReplyStatus(Frames({"ERROR", "busy"}), reason), Wire::ReplyStatus::kError);
  EXPECT_EQ(reason, "busy");
  EXPECT_EQ(Wire::ParseReplyStatus(Frames({"ERROR"}), reason), Wire::ReplyStatus::kError);
  EXPECT_EQ(reason, "no reason given");
  EXPECT_EQ(Wire::ParseReplyStatus(Frames({"ERROR", "\xc3"}), reason), Wire::ReplyStatus::kError);
  EXPECT_EQ(reason, "(reason not valid UTF-8)");

  // The list is "OK", a count, then a name frame and a type frame for each object; a type may be
  // empty but a name may not.
  auto objects =
      Wire::ParseObjectList(Frames({"OK", "2", "SE1", "SEScAcqEnt", "Events", ""}), reason);
  ASSERT_TRUE(objects);
  ASSERT_EQ(objects->size(), 2u);
  EXPECT_EQ((*objects)[1].name, L"Events");
  EXPECT_EQ((*objects)[1].type, L"");
  EXPECT_TRUE(Wire::ParseObjectList(Frames({"OK", "0"}), reason));
  // Rejected rows: a missing count, fewer pairs than counted, an empty name, a 256-byte name, a
  // type that is not UTF-8, a count of 4097 with nothing after it, and a negative count.
  const std::vector<std::string> badLists[] = {
      Frames({"OK"}),
      Frames({"OK", "2", "SE1", "SEScAcqEnt"}),
      Frames({"OK", "1", "", "t"}),
      Frames({"OK", "1", std::string(256, 'a'), "t"}),
      Frames({"OK", "1", "a", "\x80"}),
      Frames({"OK", "4097"}),
      Frames({"OK", "-1"}),
  };
  for (const auto& frames : badLists) {
    SCOPED_TRACE(frames.size());
    // The reason is cleared first so that text left over from an earlier row cannot satisfy the
    // check that follows.
    reason.clear();
    EXPECT_FALSE(Wire::ParseObjectList(frames, reason));
    EXPECT_FALSE(reason.empty());
  }

  // A command reply is exactly "OK" plus one UTF-8 text frame; a missing or extra frame, or a NUL
  // inside the text, rejects it.
  EXPECT_EQ(Wire::ParseCommandReply(Frames({"OK", "done \xc3\xa9"})),
            std::optional<std::wstring>(L"done \u00e9"));
  EXPECT_FALSE(Wire::ParseCommandReply(Frames({"OK"})));
  EXPECT_FALSE(Wire::ParseCommandReply(Frames({"OK", "a", "b"})));
  EXPECT_FALSE(Wire::ParseCommandReply(Frames({"OK", std::string("a\0b", 3)})));
}

namespace {

// Copies a header struct's raw bytes into a string so it can be handed to ParseBatch as a frame.
std::string Bytes(const void* data, std::size_t size) {
  return std::string(static_cast<const char*>(data), size);
}

}  // namespace

TEST(StrevaWireTopics, AnOpeningsTopicNamesItsObjectAndOpening) {
  // (The parts are views into the topic.)
  const std::string topic = Wire::BatchTopic("CSC1", 0x0102030405060708ULL);
  const auto parts = Wire::ParseBatchTopic(topic);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->objectName, "CSC1");
  EXPECT_EQ(parts->opening, 0x0102030405060708ULL);
  const std::string plainTopic = Wire::BatchTopic("CSC1");
  const auto plain = Wire::ParseBatchTopic(plainTopic);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->opening);
  // An opening's topic begins with its object's: a subscriber of the object alone gets both.
  EXPECT_EQ(Wire::BatchTopic("CSC1", 5).rfind(Wire::BatchTopic("CSC1"), 0), 0u);
  // Rejected: an empty name, a name with no closing NUL, a wrong lead byte, and trailing bytes of
  // two lengths that are not a valid opening.
  for (const std::string& bad :
       {std::string("b\0", 2), std::string("bCSC1"), std::string("xCSC1\0", 6),
        Wire::BatchTopic("CSC1") + "abc", Wire::BatchTopic("CSC1") + std::string(9, 'x')}) {
    SCOPED_TRACE(bad.size());
    EXPECT_FALSE(Wire::ParseBatchTopic(bad));
  }
}

// A batch is three frames: topic, header and records. The header that carries a run must go with
// an opening's topic, and the plain header with a plain topic.
TEST(StrevaWireBatches, AnOpeningsBatchCarriesTheServersRunAndNoOtherDoes) {
  // One zeroed SERec fills the records frame, matching the record count of 1 given to both
  // headers.
  const std::string record(sizeof(KorDataTypes::SERec), '\0');
  const auto withRun = Wire::MakeBatchHeaderRun(KorDataTypes::SingleElectrode, 1, 4, 977);
  const auto plain = Wire::MakeBatchHeader(KorDataTypes::SingleElectrode, 1, 4);
  auto parse = [&](const std::string& topic, const std::string& header) {
    const Wire::FrameView frames[] = {{topic.data(), topic.size()},
                                      {header.data(), header.size()},
                                      {record.data(), record.size()}};
    std::string reason;
    return Wire::ParseBatch(frames, 3, reason);
  };
  // (A batch's views point into its frames.)
  const std::string openingTopic = Wire::BatchTopic("SE1", 42);
  const auto ofOpening = parse(openingTopic, Bytes(&withRun, sizeof withRun));
  ASSERT_TRUE(ofOpening);
  EXPECT_EQ(ofOpening->objectName, "SE1");
  EXPECT_EQ(ofOpening->opening, 42u);
  EXPECT_EQ(ofOpening->run, 977u);
  EXPECT_EQ(ofOpening->sequence, 4);
  const std::string objectTopic = Wire::BatchTopic("SE1");
  const auto ofObject = parse(objectTopic, Bytes(&plain, sizeof plain));
  ASSERT_TRUE(ofObject);
  EXPECT_FALSE(ofObject->opening);
  EXPECT_EQ(ofObject->run, 0u);

  // Zeroing the run in a copy of a valid header tests only the rule that a run must be nonzero.
  auto noRun = withRun;
  noRun.run = 0;
  const std::pair<std::string, std::string> bad[] = {
      {Wire::BatchTopic("SE1", 42), Bytes(&plain, sizeof plain)},       // an opening, no run
      {Wire::BatchTopic("SE1"), Bytes(&withRun, sizeof withRun)},       // a run, no opening
      {Wire::BatchTopic("SE1", 42), Bytes(&noRun, sizeof noRun)},       // a run of 0
      {Wire::BatchTopic("SE1"), Bytes(&withRun.header, sizeof plain)},  // KSB2 of 16 bytes
  };
  for (const auto& [topic, header] : bad) {
    SCOPED_TRACE(::testing::Message()
                 << topic.size() << "-byte topic, " << header.size() << "-byte header");
    EXPECT_FALSE(parse(topic, header));
  }
}
