// Cursors of the two feeds. Both point just past the last item of a page,
// by its (time, id) key, so paging stays stable while new items arrive.
//
// News cursors are standard base64 of the key plus a fixed tag, so they
// always carry "+" and "/": clients must percent-encode them. Alert cursors
// are plain "<ms>-<id>" text that is safe in a query as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessel::backend::economic {

struct FeedKey {
  std::int64_t unix_ms = 0;
  std::int64_t id = 0;
};

std::string encode_news_cursor(const FeedKey& key);
std::optional<FeedKey> decode_news_cursor(std::string_view text);

std::string encode_alert_cursor(const FeedKey& key);
std::optional<FeedKey> decode_alert_cursor(std::string_view text);

}  // namespace tessel::backend::economic
