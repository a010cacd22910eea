// The wire helpers that every receiver relies on before it trusts a message.

#include <gtest/gtest.h>

#include "protocol/StrevaWire.h"

namespace {

namespace Wire = KorStreva::Wire;

TEST(StrevaWireUtf8, DecodesOnlyWellFormedText) {
  struct Case {
    std::string bytes;
    std::optional<std::wstring> wide;
  };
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
    SCOPED_TRACE(::testing::Message() << "bytes of size " << c.bytes.size() << ": " << c.bytes);
    EXPECT_EQ(Wire::FromUtf8(c.bytes), c.wide);
    if (c.wide) {
      EXPECT_EQ(Wire::ToUtf8(*c.wide), c.bytes);
    }
  }
  EXPECT_EQ(Wire::ToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xef\xbf\xbd");
}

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

TEST(StrevaWireNumbers, ParseUnsignedIsStrict) {
  EXPECT_EQ(Wire::ParseUnsigned("5000", 65535), 5000u);
  EXPECT_EQ(Wire::ParseUnsigned("65535", 65535), 65535u);
  for (const char* bad :
       {"", "65536", "-1", "+1", " 1", "1 ", "0x10", "1e3", "99999999999999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Wire::ParseUnsigned(bad, 65535));
  }
}

TEST(StrevaWireTopics, TopicsOfTwoNamesNeverPrefixEachOther) {
  const std::string a = Wire::BatchTopic("CSC1");
  const std::string b = Wire::BatchTopic("CSC10");
  EXPECT_NE(b.compare(0, a.size(), a), 0);
  EXPECT_EQ(a, std::string("bCSC1\0", 6));
}

}  // namespace

namespace {

std::vector<std::string> Frames(std::initializer_list<std::string> frames) { return frames; }

}  // namespace

TEST(StrevaWireReplies, GreetingIsTakenWholeOrNotAtAll) {
  auto good = Wire::ParseGreeting(Frames({"OK", Wire::kProtocol, "Falcora", "rig-2", "26091"}));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->application, L"Falcora");
  EXPECT_EQ(good->computer, L"rig-2");
  EXPECT_EQ(good->streamPort, 26091);
  const std::vector<std::string> bad[] = {
      Frames({"OK", Wire::kProtocol, "Falcora", "rig-2"}),
      Frames({"OK", Wire::kProtocol, "Falcora", "rig-2", "26091", "x"}),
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

  auto objects =
      Wire::ParseObjectList(Frames({"OK", "2", "SE1", "SEScAcqEnt", "Events", ""}), reason);
  ASSERT_TRUE(objects);
  ASSERT_EQ(objects->size(), 2u);
  EXPECT_EQ((*objects)[1].name, L"Events");
  EXPECT_EQ((*objects)[1].type, L"");
  EXPECT_TRUE(Wire::ParseObjectList(Frames({"OK", "0"}), reason));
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
    reason.clear();
    EXPECT_FALSE(Wire::ParseObjectList(frames, reason));
    EXPECT_FALSE(reason.empty());
  }

  EXPECT_EQ(Wire::ParseCommandReply(Frames({"OK", "done \xc3\xa9"})),
            std::optional<std::wstring>(L"done \u00e9"));
  EXPECT_FALSE(Wire::ParseCommandReply(Frames({"OK"})));
  EXPECT_FALSE(Wire::ParseCommandReply(Frames({"OK", "a", "b"})));
  EXPECT_FALSE(Wire::ParseCommandReply(Frames({"OK", std::string("a\0b", 3)})));
}
