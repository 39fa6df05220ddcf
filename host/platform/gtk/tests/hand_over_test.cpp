/*
 * Exercises the message that carries a later start's arguments and working folder: a fixed-size
 * header holding the body length, then a JSON body. Tests encode a hand-over, check the header
 * against the real body size, and decode what follows it. Others feed the header and body readers
 * malformed input directly, which must give nothing back.
 */
#include <gtest/gtest.h>

#include "host/platform/gtk/hand_over_message.h"

namespace tessel::platform::gtk {
namespace {

std::string body_of(const std::string& frame) { return frame.substr(kHandOverHeaderBytes); }

TEST(HandOverMessage, RoundTripsArgumentsAndFolder) {
  HandOver sent{{"--autostart", "with space", "\"quoted\"", "中文", ""}, "/home/u/我的 文件"};
  const std::string frame = encode_hand_over(sent);
  // The length counts bytes, not characters, which matters for the Chinese text here.
  EXPECT_EQ(hand_over_body_length(frame.substr(0, kHandOverHeaderBytes)), frame.size() - kHandOverHeaderBytes);
  std::optional<HandOver> received = decode_hand_over(body_of(frame));
  ASSERT_TRUE(received);
  EXPECT_EQ(received->args, sent.args);
  EXPECT_EQ(received->cwd, sent.cwd);
}

TEST(HandOverMessage, ArgumentsThatAreNotUtf8StillHandOver) {
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xff escape.
  const std::string frame = encode_hand_over(HandOver{{"a\xff"
                                                       "b"},
                                                      "/"});
  std::optional<HandOver> received = decode_hand_over(body_of(frame));
  ASSERT_TRUE(received);
  EXPECT_EQ(received->args[0],
            "a\xef\xbf\xbd"
            "b");  // U+FFFD
}

TEST(HandOverMessage, LongArgumentListsAreCutToFitAndStillHandOver) {
  // Escaping makes a control character six bytes long in the message.
  const std::string escaped(20000, '\x01');
  // Arguments are kept from the front up to the first that does not fit, so the short "after" and
  // "b" are lost too. The 20000 control characters grow to 120000 bytes once escaped. A folder
  // that is too long becomes empty while the arguments stay.
  const struct {
    HandOver sent;
    std::vector<std::string> kept;
    std::string cwd;
  } cases[] = {
      {{{"--autostart", std::string(kMaxHandOverBodyBytes, 'x'), "after"}, "/"}, {"--autostart"}, "/"},
      {{{"a", escaped, "b"}, "/w"}, {"a"}, "/w"},
      {{std::vector<std::string>(20000, "many"), "/"}, {}, "/"},
      {{{"--autostart"}, std::string(kMaxHandOverBodyBytes, 'd')}, {"--autostart"}, ""},
  };
  for (const auto& c : cases) {
    const std::string frame = encode_hand_over(c.sent);
    ASSERT_LE(frame.size(), kHandOverHeaderBytes + kMaxHandOverBodyBytes);
    ASSERT_EQ(hand_over_body_length(frame.substr(0, kHandOverHeaderBytes)), frame.size() - kHandOverHeaderBytes);
    std::optional<HandOver> received = decode_hand_over(body_of(frame));
    ASSERT_TRUE(received);
    // Picks out the "many" row, whose exact count depends on the message's overhead; its empty
    // kept list is not compared.
    if (c.sent.args.size() == 20000) {
      EXPECT_GT(received->args.size(), 1000u);  // as many as fit
      EXPECT_LT(received->args.size(), 20000u);
    } else {
      EXPECT_EQ(received->args, c.kept);
    }
    EXPECT_EQ(received->cwd, c.cwd);
  }
}

TEST(HandOverMessage, RejectsOversizeMessages) {
  // The explicit length is needed because the string starts with a zero byte.
  EXPECT_EQ(hand_over_body_length(std::string("\x00\x01\x00\x01", 4)), std::nullopt);
  EXPECT_EQ(hand_over_body_length(std::string("\xff\xff\xff\xff", 4)), std::nullopt);
  EXPECT_EQ(hand_over_body_length("abc"), std::nullopt);
}

TEST(HandOverMessage, RejectsAnythingButTheExactShape) {
  // Missing, extra and wrongly typed members are all refused, as is text after a complete object.
  // The last body nests 30000 arrays, which must be turned down without exhausting the stack.
  const std::string bodies[] = {
      "",
      "not json",
      "[]",
      R"({"args": []})",
      R"({"args": "x", "cwd": "/"})",
      R"({"args": [1], "cwd": "/"})",
      R"({"args": [], "cwd": null})",
      R"({"args": [], "cwd": "/", "more": 1})",
      R"({"args": [], "cwd": "/"} trailing)",
      std::string(30000, '[') + std::string(30000, ']'),
  };
  for (const std::string& body : bodies) EXPECT_EQ(decode_hand_over(body), std::nullopt) << body.substr(0, 40);
}

}  // namespace
}  // namespace tessel::platform::gtk
