// Texts of the economic area's failures, shown unchanged by the UI.
#pragma once

namespace tessel::backend::economic {

inline constexpr const char* kMessageBadLimit = "每页条数无效，应为 1 到 50 的整数";
inline constexpr const char* kMessageBadCursor = "分页游标无效";
inline constexpr const char* kMessageBadNewsId = "新闻编号无效";
inline constexpr const char* kMessageNewsNotFound = "新闻不存在";
inline constexpr const char* kMessageArticleNotFound = "文章不存在";
inline constexpr const char* kMessageBadFuel = "油品无效，应为 92、95 或 0";
inline constexpr const char* kMessageBadDays = "天数无效，应为 1 到 3650 的整数";
inline constexpr const char* kMessageBadYear = "年份无效";
inline constexpr const char* kMessageProvinceMissing = "请指定省份";
inline constexpr const char* kMessageProvinceNotFound = "没有该省份的油价";

}  // namespace tessel::backend::economic
