/*
 * Supplies the script that gives the page its `__TESSEL__` object, and the hash source that lets a
 * content security policy admit that script. A command goes from invoke through the `tessel`
 * message channel, and its promise settles with the parsed answer or with an Error carrying a
 * kind. Events come the other way: the host calls __emit, which runs the listeners registered for
 * that name. The hash covers the exact text, so it has to be computed from the same string that is
 * injected.
 */
#include "host/platform/gtk/bridge_script.h"

#include <glib.h>

#include <vector>

#include "host/platform/command_rejection.h"

namespace tessel::platform::gtk {

namespace {

// invoke() sends the arguments as JSON text so the host sees exactly what
// JSON.stringify made of them; the answer comes back as JSON text too.
constexpr const char* kBridgeScriptHead = R"js((() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__TESSEL__")) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.tessel;
  const listenersByEvent = new Map();
  const eventByHandle = new Map();
  let nextHandle = 1;
)js";

// Between the two: kBridgeErrorHelpers.
constexpr const char* kBridgeScriptTail = R"js(  const bridge = {
    invoke(command, args) {
      if (!channel) return Promise.reject(withKind("unavailable", "host channel unavailable"));
      let text;
      try {
        text = JSON.stringify(args === undefined ? {} : args);
      } catch (e) {
        return Promise.reject(withKind("invalid_arguments", asError(e).message));
      }
      if (typeof text !== "string") return Promise.reject(withKind("invalid_arguments", "arguments are not JSON"));
      let sent;
      try {
        sent = channel.postMessage({ cmd: String(command), args: text });
      } catch (e) {
        return Promise.reject(withKind("unavailable", asError(e).message));
      }
      return Promise.resolve(sent).then(
        (answer) => JSON.parse(answer),
        (e) => { throw hostError(e); });
    },
    listen(event, handler) {
      if (typeof handler !== "function") throw new TypeError("listener must be a function");
      const name = String(event);
      const handle = nextHandle++;
      if (!listenersByEvent.has(name)) listenersByEvent.set(name, new Map());
      listenersByEvent.get(name).set(handle, handler);
      eventByHandle.set(handle, name);
      return handle;
    },
    unlisten(handle) {
      const name = eventByHandle.get(handle);
      if (name === undefined) return;
      eventByHandle.delete(handle);
      const listeners = listenersByEvent.get(name);
      listeners.delete(handle);
      if (listeners.size === 0) listenersByEvent.delete(name);
    },
    __emit(event, payload) {
      const listeners = listenersByEvent.get(String(event));
      if (!listeners) return;
      for (const handler of Array.from(listeners.values())) {
        try {
          handler(payload);
        } catch (e) {
          console.error("[bridge] listener of " + String(event) + " failed:", e);
        }
      }
    },
  };
  // Page console lines also go to the host's standard output (WebKit's own
  // copy goes to standard error, together with its security messages).
  const consoleChannel = handlers && handlers.tessel_console;
  if (consoleChannel) {
    const describe = (value) => {
      if (typeof value === "string") return value;
      if (value instanceof Error) return value.stack ? value.name + ": " + value.message + "\n" + value.stack : String(value);
      try {
        const text = JSON.stringify(value);
        if (typeof text === "string" && text !== "{}") return text;
      } catch (e) {}
      return String(value);
    };
    for (const level of ["log", "info", "warn", "error", "debug"]) {
      const original = console[level];
      console[level] = function (...values) {
        try {
          consoleChannel.postMessage(values.map(describe).join(" "));
        } catch (e) {}
        return original.apply(this, values);
      };
    }
  }
  Object.defineProperty(window, "__TESSEL__", {
    value: Object.freeze(bridge), writable: false, enumerable: false, configurable: false,
  });
})();
)js";

}  // namespace

// Running the script again in the same window changes nothing, since it returns at once when
// `__TESSEL__` exists. Listener handles count up from 1 and are not reused. __emit walks a copy of
// the listeners, so one may unlisten during dispatch, and one removed that way by an earlier
// listener still gets the current event.
const std::string& bridge_script() {
  // The order matters: the head opens the function that the tail closes, and the tail calls the
  // error helpers placed between them. The string is built once, on first use, and the returned
  // reference stays valid until the program's static objects are destroyed.
  static const std::string script = std::string(kBridgeScriptHead) + kBridgeErrorHelpers + kBridgeScriptTail;
  return script;
}

// The result includes the single quotes that the policy syntax requires around a hash source.
std::string csp_hash_source(const std::string& script) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  // The explicit size hashes all bytes of the string; even one added line break would give a
  // different hash.
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()), static_cast<gssize>(script.size()));
  std::vector<guint8> digest(32);
  // Passed in as the room in the buffer, and set by the next call to the number of bytes written,
  // 32 for SHA-256.
  gsize length = digest.size();
  g_checksum_get_digest(checksum, digest.data(), &length);
  g_checksum_free(checksum);
  // The policy wants the raw digest in base64, not its hexadecimal form: 32 bytes become 44
  // characters, the last one "=".
  gchar* base64 = g_base64_encode(digest.data(), length);
  std::string source = std::string("'sha256-") + base64 + "'";
  g_free(base64);
  return source;
}

}  // namespace tessel::platform::gtk
