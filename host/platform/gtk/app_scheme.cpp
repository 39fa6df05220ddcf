/*
 * Answers WebKit's requests for the app scheme. Each request passes through on_request to respond,
 * which reduces the URI to a path and runs the current handler, and the result is then converted
 * into a WebKit response. The handler is the only shared state, and it can be set before or after
 * the scheme is registered.
 */
#include "host/platform/gtk/app_scheme.h"

#include <libsoup/soup.h>

#include "host/platform/gtk/app_origin.h"

namespace tessel::platform::gtk {

namespace {

SchemeResponse plain_text(int status, std::string text) {
  return SchemeResponse{status, "text/plain; charset=utf-8", {}, std::move(text)};
}

// A line break would end the header early and start another, and a NUL would cut the text short at
// c_str().
bool is_header_safe(const std::string& text) {
  return text.find_first_of("\r\n", 0) == std::string::npos && text.find('\0') == std::string::npos;
}

WebKitURISchemeResponse* to_webkit_response(const SchemeResponse& answer) {
  // g_bytes_new copies the body, so the response does not depend on `answer` staying alive. The
  // stream holds its own reference to the bytes.
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  g_object_unref(stream);

  // A status outside 100 to 599, such as 0 or 700, goes out as 500.
  int status = (answer.status >= 100 && answer.status <= 599) ? answer.status : 500;
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // WebKit takes the charset from the type given here, but the MIME type of
  // its strict checks (style sheets under nosniff) from the header: set both.
  bool typed = !answer.content_type.empty() && is_header_safe(answer.content_type);
  if (typed) {
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  }
  for (const auto& [name, value] : answer.headers) {
    // Only the bad header is dropped; the rest of the answer is still sent.
    if (name.empty() || !is_header_safe(name) || !is_header_safe(value)) continue;
    if (typed && g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) continue;  // set above
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  return response;
}

}  // namespace

void AppScheme::register_on(WebKitWebContext* context) {
  // WebKit keeps the bare `this` pointer, so this object must outlive the requests of the context.
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

void AppScheme::set_handler(SchemeHandler handler) {
  // An empty handler is stored as a null pointer, which respond answers with 404.
  auto shared = handler ? std::make_shared<SchemeHandler>(std::move(handler)) : nullptr;
  std::lock_guard lock(mutex_);
  handler_ = std::move(shared);
}

SchemeResponse AppScheme::respond(const char* uri) {
  std::optional<std::string> path = app_request_path(uri != nullptr ? uri : "");
  if (!path) return plain_text(404, "not found");
  std::shared_ptr<SchemeHandler> handler;
  {
    // Only the pointer is copied under the lock. The handler runs unlocked, so it may call
    // set_handler itself, and a handler replaced meanwhile lives until its call ends.
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  if (!handler) return plain_text(404, "not found");
  // An exception must not unwind through WebKit's C frames, so it becomes a 500.
  try {
    return (*handler)(*path);
  } catch (...) {
    return plain_text(500, "internal error");
  }
}

void AppScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  SchemeResponse answer = static_cast<AppScheme*>(self)->respond(webkit_uri_scheme_request_get_uri(request));
  WebKitURISchemeResponse* response = to_webkit_response(answer);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace tessel::platform::gtk
