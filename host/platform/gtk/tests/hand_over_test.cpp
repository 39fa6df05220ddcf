#include <gtest/gtest.h>

#include "host/platform/gtk/hand_over_message.h"

namespace tessel::platform::gtk {
namespace {

std::string body_of(const std::string& frame) { return frame.substr(kHandOverHeaderBytes); }

TEST(HandOverMessage, RoundTripsArgumentsAndFolder) {
  HandOver sent{{"--autostart", "with space", "\"quoted\"", "中文", ""}, "/home/u/我的 文件"};
  std::optional<std::string> frame = encode_hand_over(sent);
  ASSERT_TRUE(frame);
  EXPECT_EQ(hand_over_body_length(frame->substr(0, kHandOverHeaderBytes)),
            frame->size() - kHandOverHeaderBytes);
  std::optional<HandOver> received = decode_hand_over(body_of(*frame));
  ASSERT_TRUE(received);
  EXPECT_EQ(received->args, sent.args);
  EXPECT_EQ(received->cwd, sent.cwd);
}

TEST(HandOverMessage, ArgumentsThatAreNotUtf8StillHandOver) {
  std::optional<std::string> frame = encode_hand_over(HandOver{{"a\xff" "b"}, "/"});
  ASSERT_TRUE(frame);
  std::optional<HandOver> received = decode_hand_over(body_of(*frame));
  ASSERT_TRUE(received);
  EXPECT_EQ(received->args[0], "a\xef\xbf\xbd" "b");  // U+FFFD
}

TEST(HandOverMessage, RejectsOversizeMessages) {
  HandOver huge{{std::string(kMaxHandOverBodyBytes, 'x')}, "/"};
  EXPECT_EQ(encode_hand_over(huge), std::nullopt);
  EXPECT_EQ(hand_over_body_length(std::string("\x00\x01\x00\x01", 4)), std::nullopt);
  EXPECT_EQ(hand_over_body_length(std::string("\xff\xff\xff\xff", 4)), std::nullopt);
  EXPECT_EQ(hand_over_body_length("abc"), std::nullopt);
}

TEST(HandOverMessage, RejectsAnythingButTheExactShape) {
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
  for (const std::string& body : bodies)
    EXPECT_EQ(decode_hand_over(body), std::nullopt) << body.substr(0, 40);
}

}  // namespace
}  // namespace tessel::platform::gtk
