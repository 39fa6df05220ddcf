/*
 * Builds and reads the frame that carries one process's start arguments and folder to another. The
 * sender trims its content by measuring the encoded JSON, so the finished body fits the limit. The
 * receiver first turns the header into a length and then parses the body, and both steps return
 * nothing on malformed input.
 */
#include "host/platform/gtk/hand_over_message.h"

#include <nlohmann/json.hpp>

namespace tessel::platform::gtk {

namespace {

std::string json_text(const nlohmann::json& value) {
  // Arguments need not be UTF-8; the hand-over must still go through.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string encode_hand_over(const HandOver& message) {
  std::string cwd = message.cwd;
  // The fixed cost of an empty message, {"args":[],"cwd":""}, is 20 bytes.
  const size_t empty_size = json_text({{"args", nlohmann::json::array()}, {"cwd", ""}}).size();
  // The two quotes around cwd are already in empty_size, hence the -2: "/a" encodes to 4 bytes and
  // adds 2, giving 22.
  if (empty_size + json_text(cwd).size() - 2 > kMaxHandOverBodyBytes) cwd.clear();
  // Keep the longest prefix of the arguments that fits, measured encoded
  // (escaping can make a byte six).
  size_t size = empty_size + json_text(cwd).size() - 2;
  std::vector<std::string> args;
  for (const std::string& arg : message.args) {
    // Each argument costs its encoded text with quotes, plus a comma after the first. From 22, "x"
    // gives 25 and then "y" gives 29.
    const size_t grown = size + json_text(arg).size() + (args.empty() ? 0 : 1);
    if (grown > kMaxHandOverBodyBytes) break;
    size = grown;
    args.push_back(arg);
  }
  const std::string text = json_text({{"args", args}, {"cwd", cwd}});
  auto length = static_cast<uint32_t>(text.size());
  std::string frame;
  frame.push_back(static_cast<char>((length >> 24) & 0xff));
  frame.push_back(static_cast<char>((length >> 16) & 0xff));
  frame.push_back(static_cast<char>((length >> 8) & 0xff));
  frame.push_back(static_cast<char>(length & 0xff));
  return frame + text;
}

std::optional<size_t> hand_over_body_length(std::string_view header) {
  if (header.size() != kHandOverHeaderBytes) return std::nullopt;
  uint32_t length = 0;
  // Plain char may be signed, and a byte from 0x80 up would then spread ones over the higher bits.
  // Bytes 0, 0, 1, 44 give 300.
  for (char byte : header) length = (length << 8) | static_cast<unsigned char>(byte);
  if (length > kMaxHandOverBodyBytes) return std::nullopt;
  return length;
}

std::optional<HandOver> decode_hand_over(std::string_view body) {
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  // Broken JSON yields a discarded value, which is no object. Exactly two members, with both keys
  // found below, rules out extra ones.
  if (!parsed.is_object() || parsed.size() != 2) return std::nullopt;
  auto args = parsed.find("args");
  auto cwd = parsed.find("cwd");
  if (args == parsed.end() || !args->is_array() || cwd == parsed.end() || !cwd->is_string()) return std::nullopt;
  HandOver message;
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    message.args.push_back(arg.get<std::string>());
  }
  message.cwd = cwd->get<std::string>();
  return message;
}

}  // namespace tessel::platform::gtk
