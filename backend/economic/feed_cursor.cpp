/*
 * Converts feed keys to cursor text and back. News keys become 15 bytes in base64, alert keys two
 * decimal numbers joined by a dash. Each decoder mirrors its encoder, so the two must change
 * together, and returns nullopt for text of the wrong form. Whether an item with that key exists
 * is not checked.
 */
#include "backend/economic/feed_cursor.h"

#include <sodium.h>

#include <array>
#include <charconv>

namespace tessel::backend::economic {

namespace {

// 8 bytes of time and 4 of id (12, a multiple of 3) keep the tag's base64
// aligned: 0xFB 0xEF 0xFF always encodes as "++//".
constexpr std::array<unsigned char, 3> kTag{0xFB, 0xEF, 0xFF};
constexpr std::size_t kKeyBytes = 12;
// 15 bytes make exactly 20 base64 characters without padding, the length that decoding demands.
constexpr std::size_t kCursorBytes = kKeyBytes + kTag.size();

// At most 18 characters, so the number fits in 64 bits. The whole text must be consumed, and the
// sign test is needed because from_chars accepts a minus. On failure value may already be
// overwritten.
bool parse_int(std::string_view text, std::int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

}  // namespace

std::string encode_news_cursor(const FeedKey& key) {
  std::array<unsigned char, kCursorBytes> bytes{};
  const auto ms = static_cast<std::uint64_t>(key.unix_ms);
  // Only 32 bits are kept, so an id must lie between 0 and 4294967295 to survive the round trip.
  const auto id = static_cast<std::uint32_t>(key.id);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(ms >> (56 - 8 * i));
  for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<unsigned char>(id >> (24 - 8 * i));
  for (std::size_t i = 0; i < kTag.size(); ++i) bytes[kKeyBytes + i] = kTag[i];
  // The reported length includes the terminating zero, which the resize below cuts off again.
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.find('\0'));
  return text;
}

std::optional<FeedKey> decode_news_cursor(std::string_view text) {
  if (text.size() != 20) return std::nullopt;
  std::array<unsigned char, kCursorBytes> bytes{};
  std::size_t length = 0;
  // The length test matters because 20 characters with padding can decode to fewer than 15 bytes.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length != kCursorBytes) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < kTag.size(); ++i) {
    if (bytes[kKeyBytes + i] != kTag[i]) return std::nullopt;
  }
  std::uint64_t ms = 0;
  std::uint32_t id = 0;
  for (int i = 0; i < 8; ++i) ms = (ms << 8) | bytes[i];
  for (int i = 0; i < 4; ++i) id = (id << 8) | bytes[8 + i];
  // A set top bit would turn into a negative time.
  if (ms > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return FeedKey{static_cast<std::int64_t>(ms), static_cast<std::int64_t>(id)};
}

std::string encode_alert_cursor(const FeedKey& key) {
  return std::to_string(key.unix_ms) + "-" + std::to_string(key.id);
}

std::optional<FeedKey> decode_alert_cursor(std::string_view text) {
  // Splits at the first dash, so a negative time leaves an empty first part and is refused.
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  FeedKey key;
  if (!parse_int(text.substr(0, dash), key.unix_ms) || !parse_int(text.substr(dash + 1), key.id)) {
    return std::nullopt;
  }
  return key;
}

}  // namespace tessel::backend::economic
