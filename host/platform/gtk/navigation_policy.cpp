/*
 * Decides for each navigation or new-window request of a web view whether the page may go there.
 * The signal handler gathers the address and whether a user gesture was behind it, asks the pure
 * function judge_navigation, and then carries out the verdict on WebKit's decision object.
 * External links are passed to a callback that lives as long as the signal connection.
 */
#include "host/platform/gtk/navigation_policy.h"

#include <cstdio>

#include "host/platform/gtk/app_origin.h"

namespace tessel::platform::gtk {

namespace {

using OpenExternal = std::function<void(const std::string&)>;

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // Only these two types carry a navigation action, so the cast below depends on this check.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;  // responses: WebKit's default
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* given = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string uri = given != nullptr ? given : "";
  bool user_initiated = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                        webkit_navigation_action_is_user_gesture(action);
  NavigationVerdict verdict =
      judge_navigation(uri, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, user_initiated);
  switch (verdict) {
    case NavigationVerdict::allow: webkit_policy_decision_use(decision); break;
    case NavigationVerdict::open_externally:
      // The view itself stays where it is; only the callback receives the address.
      webkit_policy_decision_ignore(decision);
      (*static_cast<OpenExternal*>(data))(uri);
      break;
    case NavigationVerdict::refuse:
      std::printf("[platform] refused navigation to %s\n", given != nullptr ? uri.c_str() : "(none)");
      std::fflush(stdout);
      webkit_policy_decision_ignore(decision);
      break;
  }
  // TRUE tells WebKit that the decision has been made here, so its default handling does not run.
  return TRUE;
}

}  // namespace

// The order of the tests matters. External links come first, so a clicked link that asks for a new
// window still opens outside, while a script without a gesture is refused. After that a new window
// is refused even for an app address.
NavigationVerdict judge_navigation(const std::string& uri, bool new_window, bool user_initiated) {
  if (is_external_link(uri)) return user_initiated ? NavigationVerdict::open_externally : NavigationVerdict::refuse;
  if (new_window) return NavigationVerdict::refuse;
  // about:blank and about:srcdoc are frames of the page itself.
  if (is_app_origin_uri(uri) || uri == "about:blank" || uri == "about:srcdoc") return NavigationVerdict::allow;
  return NavigationVerdict::refuse;
}

void guard_navigation(WebKitWebView* view, std::function<void(const std::string&)> open_external) {
  // The callback is copied to the heap because the signal outlives this call. GLib runs the
  // deleter when the handler is disconnected, which happens at the latest with the view's end.
  g_signal_connect_data(
      view, "decide-policy", G_CALLBACK(on_decide_policy), new OpenExternal(std::move(open_external)),
      [](gpointer data, GClosure*) { delete static_cast<OpenExternal*>(data); }, static_cast<GConnectFlags>(0));
}

}  // namespace tessel::platform::gtk
