// The one failure type of request handlers: a named kind that fixes the HTTP
// status, and the Chinese text the user interface shows unchanged.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>

namespace tessel::backend {

// A new kind also needs a case in http_status(); without one it is answered as 500.
enum class ErrorKind {
  bad_request,
  unauthorized,
  forbidden,
  not_found,
  conflict,
  too_large,
  unsupported_media_type,
  too_many_requests,
  internal
};

// Gives a status for every input: a value without its own case yields 500.
int http_status(ErrorKind kind);

// Texts shared by every module. Module-specific texts live with the module.
inline constexpr const char* kMessageMalformedRequest = "请求格式错误";
inline constexpr const char* kMessageNestingTooDeep = "请求内容嵌套过深";
inline constexpr const char* kMessageBodyTooLarge = "请求内容过大";
inline constexpr const char* kMessageHeadersTooLarge = "请求头过大";
// Default text of ApiError::unauthorized(), so a missing sign-in and an expired one read the same
// to the user.
inline constexpr const char* kMessageNotSignedIn = "未登录或登录已过期";
inline constexpr const char* kMessageForbidden = "没有权限执行此操作";
inline constexpr const char* kMessageUnknownApi = "接口不存在";
inline constexpr const char* kMessageNotFound = "资源不存在";
inline constexpr const char* kMessageConflict = "数据冲突，请刷新后重试";
inline constexpr const char* kMessageInternal = "服务器内部错误，请稍后重试";
inline constexpr const char* kMessageInvalidPath = "请求路径无效";
inline constexpr const char* kMessageNotJson = "请求内容类型必须为 application/json";

// Built through the named factories below, which pair a kind with a text. The status is derived
// from the kind on request and not stored, so the two cannot disagree.
class ApiError : public std::exception {
 public:
  ApiError(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  // Has no default text, unlike most of its siblings: the caller has to say what was wrong with
  // the input.
  static ApiError bad_request(std::string message) { return {ErrorKind::bad_request, std::move(message)}; }
  static ApiError unauthorized(std::string message = kMessageNotSignedIn) {
    return {ErrorKind::unauthorized, std::move(message)};
  }
  static ApiError forbidden(std::string message = kMessageForbidden) {
    return {ErrorKind::forbidden, std::move(message)};
  }
  static ApiError not_found(std::string message = kMessageNotFound) {
    return {ErrorKind::not_found, std::move(message)};
  }
  static ApiError conflict(std::string message = kMessageConflict) { return {ErrorKind::conflict, std::move(message)}; }
  static ApiError too_large(std::string message = kMessageBodyTooLarge) {
    return {ErrorKind::too_large, std::move(message)};
  }
  static ApiError unsupported_media_type(std::string message = kMessageNotJson) {
    return {ErrorKind::unsupported_media_type, std::move(message)};
  }
  // Answered with a Retry-After header of `retry_after`.
  static ApiError too_many_requests(std::string message, std::chrono::seconds retry_after) {
    // The constructor takes no waiting time, so the private field is filled in afterwards, which a
    // static member may do.
    ApiError error(ErrorKind::too_many_requests, std::move(message));
    error.retry_after_ = retry_after;
    return error;
  }
  static ApiError internal(std::string message = kMessageInternal) { return {ErrorKind::internal, std::move(message)}; }

  ErrorKind kind() const { return kind_; }
  int status() const { return http_status(kind_); }
  const std::string& message() const { return message_; }
  const std::optional<std::chrono::seconds>& retry_after() const { return retry_after_; }
  // The pointer refers to this object's own string, so it is valid only while the exception lives;
  // copy the text to keep it longer.
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  ErrorKind kind_;
  std::string message_;
  // Set only by too_many_requests(); empty for errors from the other factories.
  std::optional<std::chrono::seconds> retry_after_;
};

}  // namespace tessel::backend
