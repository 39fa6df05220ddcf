// The Chinese texts of the monitor area's failures, shown unchanged by the
// user interface.
#pragma once

namespace tessel::backend::monitor {

// Holds the user-facing failure texts as inline constants, so that all sources including them
// share one definition.
inline constexpr const char* kMessageServerNotFound = "主机不存在";
inline constexpr const char* kMessageDeviceNotFound = "设备不存在";
// Lists the accepted range names, so it must change together with them.
inline constexpr const char* kMessageRangeInvalid = "时间范围无效，可选 today、month、year";
inline constexpr const char* kMessageAliasInvalid = "别名格式不正确";
// The limit of 20 is written into the text; a different limit needs a new wording here too.
inline constexpr const char* kMessageAliasTooLong = "别名不能超过 20 个字";
inline constexpr const char* kMessageSyncNeedsAuth = "米家授权已失效，请先重新授权";
inline constexpr const char* kMessageNoQrCode = "二维码不存在或已失效，请刷新二维码";
inline constexpr const char* kMessageNothingToScan = "当前没有等待扫码的二维码";
inline constexpr const char* kMessageQrTimedOut = "扫码超时，请刷新二维码";
inline constexpr const char* kMessageAuthStateInvalid = "授权状态无效";
inline constexpr const char* kMessageQrEncodeFailed = "二维码生成失败";

}  // namespace tessel::backend::monitor
