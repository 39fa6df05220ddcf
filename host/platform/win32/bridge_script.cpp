/*
 * Supplies the page script that turns web messages into promises and events. invoke() turns the
 * arguments into JSON text, stores resolve and reject in pending under a new id, and posts the
 * message; the answer with the same id removes that entry, then resolves with the parsed payload
 * or rejects. Answers with an unknown id are ignored, so a repeated one has no effect. __emit()
 * calls the listeners from a copy of the list, so a handler may unlisten during the call, and an
 * exception in one does not stop the others.
 */
#include "host/platform/win32/bridge_script.h"

#include "host/platform/command_rejection.h"

namespace tessel::platform::win32 {
namespace {

// Opens the function that the tail closes, so neither piece parses alone. The early return keeps a
// second run in the same window from wrapping the console methods again or redefining the frozen
// bridge. Without a web view channel the bridge still exists: listen() works, but invoke() rejects
// with "unavailable". eventByHandle lets unlisten() find the right listener map from the handle
// alone.
constexpr const char* kBridgeScriptHead = R"js((() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__TESSEL__")) return;
  const channel = window.chrome && window.chrome.webview;
  const pending = new Map();
  let nextRequest = 1;
  const listenersByEvent = new Map();
  const eventByHandle = new Map();
  let nextHandle = 1;
)js";

// Between the two: kBridgeErrorHelpers.
constexpr const char* kBridgeScriptTail = R"js(  if (channel) {
    channel.addEventListener("message", (event) => {
      const answer = event.data;
      if (!answer || typeof answer !== "object" || !pending.has(answer.id)) return;
      const { resolve, reject } = pending.get(answer.id);
      pending.delete(answer.id);
      if (!answer.ok) return reject(hostError(answer.payload));
      try {
        resolve(JSON.parse(answer.payload));
      } catch (e) {
        reject(asError(e));
      }
    });
  }
  const bridge = {
    invoke(command, args) {
      if (!channel) return Promise.reject(withKind("unavailable", "host channel unavailable"));
      let text;
      try {
        text = JSON.stringify(args === undefined ? {} : args);
      } catch (e) {
        return Promise.reject(withKind("invalid_arguments", asError(e).message));
      }
      if (typeof text !== "string") return Promise.reject(withKind("invalid_arguments", "arguments are not JSON"));
      const id = nextRequest++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        try {
          channel.postMessage({ id, cmd: String(command), args: text });
        } catch (e) {
          pending.delete(id);
          reject(withKind("unavailable", asError(e).message));
        }
      });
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
  // Page console lines also go to the host's standard output.
  if (channel) {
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
          channel.postMessage({ console: values.map(describe).join(" ") });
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

const std::string& bridge_script() {
  // The order matters: the helpers must land inside the function scope opened by the head, before
  // the tail that uses them. The static is built once, on the first call, and the returned
  // reference stays valid for later callers.
  static const std::string script = std::string(kBridgeScriptHead) + kBridgeErrorHelpers + kBridgeScriptTail;
  return script;
}

}  // namespace tessel::platform::win32
