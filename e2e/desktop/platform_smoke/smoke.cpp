// Desktop smoke test of the GTK platform layer under a real X server: serves
// pages through the app scheme, drives the command bridge from them, checks
// window sizes, zoom, moves, the tray, console lines and the single-instance
// hand-over. Prints "[smoke] PASS|FAIL <check>" lines; exit code 0 = all passed.
//
//   platform_smoke [--expect-hand-over]   the running instance
//   platform_smoke --second ARGS…         a second start: hands over, exits
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <glib.h>

#include "host/platform/command_rejection.h"
#include "host/platform/gtk/gtk_platform.h"

namespace {

using namespace tessel::platform;
using namespace std::chrono_literals;

// The id both starts claim. A start with --second can find the running instance because it passes
// the same id to claim_single_instance.
constexpr const char* kAppId = "com.tessel.smoke";

// No <meta charset>: the charset comes from the Content-Type header.
const char* kMainPage = R"(<!doctype html><html><head><title>smoke</title>
<link rel="stylesheet" href="/style.css"><script src="/main.js"></script></head>
<body>main <span id="text">中文</span></body></html>)";

// This page may keep its style block inline because it is served without a Content-Security-Policy
// header. The body must stay transparent for the window's own transparency to show around the
// ball.
const char* kDockPage = R"(<!doctype html><html><head><meta charset="utf-8">
<style>html,body{margin:0;background:transparent}
#ball{width:120px;height:120px;margin-left:0;border-radius:60px;background:#1677ff}</style>
<script src="/dock.js"></script></head><body><div id="ball"></div></body></html>)";

// The checks run one after another, since each report is awaited. The script is loaded in the
// head, so it waits for the load event before it reads the body text and the style sheet's 7px
// margin. The navigation attempt comes near the end, because a page that really left could report
// nothing more. page_done is the last call and releases the driver thread; if anything throws
// earlier, page_script is recorded as failed and the driver waits out its 30 seconds.
const char* kMainScript = R"js(
const t = window.__TESSEL__;
const report = (name, ok, detail) =>
  t.invoke("report", { name, ok: !!ok, detail: String(detail) });
const rejection = async (promise) => {
  try { return "resolved " + JSON.stringify(await promise); } catch (e) {
    return (e instanceof Error ? "Error(" + e.kind + "): " : "not an Error: ") + (e && e.message);
  }
};
(async () => {
  console.log("[ota] console line from the main page");
  console.log("[powersync] second console line");
  await report("inner_width", window.innerWidth === 405, window.innerWidth);
  await new Promise((resolve) =>
    document.readyState === "complete" ? resolve() : addEventListener("load", resolve));
  const shown = document.getElementById("text").textContent;
  await report("charset_from_header", document.characterSet === "UTF-8" && shown === "中文",
    document.characterSet + " " + shown);
  const margin = getComputedStyle(document.body).marginTop;
  await report("style_sheet_with_charset", Math.abs(parseFloat(margin) - 7) < 0.1, margin);
  const echoed = await t.invoke("echo", { a: [1, "二"], b: null });
  await report("echo", JSON.stringify(echoed) === '{"a":[1,"二"],"b":null}', JSON.stringify(echoed));
  const noArgs = await t.invoke("echo");
  await report("echo_without_args", JSON.stringify(noArgs) === "{}", JSON.stringify(noArgs));
  let text = await rejection(t.invoke("fail_with", { text: "参数错误" }));
  await report("host_error_text", text === "Error(invalid_arguments): 参数错误", text);
  const late = await t.invoke("answer_from_thread", {});
  await report("answer_from_thread", late === 42, late);
  text = await rejection(t.invoke("never_answer", {}));
  await report("dropped_reply_rejects", text === "Error(unavailable): the host gave no answer", text);
  // Past the bridge object the rejection is the raw {kind, message} text.
  const malformed = '{"kind":"invalid_arguments","message":"malformed host command';
  text = await rejection(window.webkit.messageHandlers.tessel.postMessage("garbage"));
  await report("malformed_message", text.includes(malformed), text);
  text = await rejection(window.webkit.messageHandlers.tessel.postMessage({ cmd: "echo", args: 5 }));
  await report("malformed_args", text.includes(malformed), text);
  text = await rejection(t.invoke("echo", { f: 1n }));
  await report("unserialisable_args", text.startsWith("Error(invalid_arguments):"), text);

  const got = [];
  t.listen("ping", () => { throw new Error("listener fails on purpose"); });
  t.listen("ping", (payload) => got.push(payload));
  t.unlisten(t.listen("ping", () => got.push("unlistened")));
  t.listen("other", () => got.push("other event"));
  await t.invoke("emit_ping", {});
  await new Promise((resolve) => setTimeout(resolve, 300));
  await report("events", JSON.stringify(got) === '[{"n":1}]', JSON.stringify(got));
  await report("bridge_is_fixed", (() => { try { window.__TESSEL__ = null; } catch (e) {} return window.__TESSEL__ === t; })(), "");

  const status = await fetch("/missing").then((r) => r.status, (e) => String(e));
  await report("scheme_status", status === 404, status);
  const header = await fetch("/main.js").then((r) => r.headers.get("x-smoke"), (e) => String(e));
  await report("scheme_headers", header === "yes", header);

  location.href = "http://127.0.0.1:3999/elsewhere";
  await new Promise((resolve) => setTimeout(resolve, 500));
  await report("navigation_refused", location.href.startsWith("tessel://localhost/"), location.href);
  await t.invoke("page_done", {});
})().catch((e) => report("page_script", false, e && e.stack));
)js";

// The size is reported as soon as the script runs, the pointer position when the driver clicks the
// dock. The driver later looks for the second one under the name "dock:dock_pointer", so the two
// names must stay in step.
const char* kDockScript = R"js(
window.__TESSEL__.invoke("report", { name: "dock_page", ok: true,
  detail: window.innerWidth + "x" + window.innerHeight });
addEventListener("pointerdown", (e) => window.__TESSEL__.invoke("report",
  { name: "dock_pointer", ok: true, detail: e.clientX + "," + e.clientY }));
)js";

// Results come from the loop thread (page reports, hand-over) and from the driver thread, hence
// the mutex. They are keyed by name: recording a name twice keeps the later result, so a new check
// needs a name of its own.
struct Checks {
  std::mutex mutex;
  std::map<std::string, bool> results;
  // The lock is held while printing too, so the order of the lines matches the order in which
  // results were stored.
  void record(const std::string& name, bool ok, const std::string& detail) {
    std::lock_guard lock(mutex);
    results[name] = ok;
    std::printf("[smoke] %s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  }
  // An empty map counts as a failure, so a run that recorded nothing cannot pass. A check that
  // never ran leaves no entry and goes unnoticed here; where silence must fail, a false result has
  // to be written explicitly.
  bool all_passed() {
    std::lock_guard lock(mutex);
    for (const auto& [name, ok] : results)
      if (!ok) return false;
    return !results.empty();
  }
};

// Gives an empty string when getcwd fails, for example when the path does not fit in the buffer.
std::string cwd() {
  char buffer[4096];
  return getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "";
}

// A 16 × 16 PNG: a dark square on transparency.
std::string tray_png() {
  gsize size = 0;
  guchar* bytes = g_base64_decode(
      "iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9hAAAAG0lEQVR4nGNgGDRAXl7+Oil41IBRA4arAQMGAGdhrUH4"
      "LoAJAAAAAElFTkSuQmCC",
      &size);
  // The length is passed explicitly because PNG data contains zero bytes, at which a plain C
  // string would end. The string copies the bytes, so the decoded buffer can be freed straight
  // away.
  std::string png(reinterpret_cast<char*>(bytes), size);
  g_free(bytes);
  return png;
}

// Runs a tool found on PATH and returns what it wrote to standard output. It blocks until the tool
// exits, and the tools used here wait for reactions from our own windows, so it must not be called
// on the loop thread. The argv entries borrow the strings of the command, and GLib needs the
// closing null.
std::string run_tool(const std::vector<std::string>& command) {
  std::vector<gchar*> argv;
  for (const auto& arg : command) argv.push_back(const_cast<gchar*>(arg.c_str()));
  argv.push_back(nullptr);
  gchar* out = nullptr;
  g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, nullptr, nullptr);
  // The exit status and errors are not looked at: a tool that cannot be started gives an empty
  // text, and the check that compares the text then fails.
  std::string text = out != nullptr ? out : "";
  g_free(out);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Trailing newlines and blanks are gone by now, so "Smoke\n" compares equal to "Smoke". Newlines
  // between several lines of output stay.
  return text;
}

// What only a window manager makes meaningful: focus, the close button and
// another program's full-screen window. Runs off the loop thread.
void window_manager_checks(Platform& platform, Window& main_window, const int& close_requests, Checks& checks) {
  // The dock has been shown twice since the main window took the focus. If the main window is
  // still the active one, showing the dock did not steal it.
  std::string active = run_tool({"xdotool", "getactivewindow", "getwindowname"});
  checks.record("dock_leaves_focus_alone", active == "Smoke", active);

  // -F asks for an exact title. Without it "Smoke" would also match the dock's title, "Smoke
  // Dock".
  run_tool({"wmctrl", "-F", "-c", "Smoke"});
  std::this_thread::sleep_for(500ms);
  checks.record("close_button_asks_handler", close_requests == 1, std::to_string(close_requests));
  checks.record("close_button_keeps_window", main_window.is_visible().value_or(false), "");

  // The anchors keep the search from matching "Smoke Dock" as well.
  run_tool({"xdotool", "search", "--name", "^Smoke$", "windowminimize"});
  std::this_thread::sleep_for(300ms);
  // Comparing with a filled optional makes an unknown state fail: an empty optional equals neither
  // true here nor false in the check after unminimize.
  checks.record("minimized", main_window.is_minimized() == std::optional<bool>(true), "");
  main_window.unminimize();
  std::this_thread::sleep_for(300ms);
  checks.record("unminimized", main_window.is_minimized() == std::optional<bool>(false), "");

  GPid other = 0;
  const gchar* argv[] = {"xmessage", "-title", "smoke-fullscreen", "full screen", nullptr};
  // Started asynchronously because xmessage stays open until it is closed, while the checks need
  // it on screen. If the start fails, the process id stays 0.
  g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &other, nullptr);
  std::this_thread::sleep_for(700ms);
  run_tool({"wmctrl", "-F", "-r", "smoke-fullscreen", "-b", "add,fullscreen"});
  run_tool({"wmctrl", "-F", "-a", "smoke-fullscreen"});
  std::this_thread::sleep_for(500ms);
  checks.record("fullscreen_other_program", platform.fullscreen_app_running(), "");
  // The other window stays open and just loses its full-screen state, so the next check proves
  // that the answer follows the state and not the mere presence of the program.
  run_tool({"wmctrl", "-F", "-r", "smoke-fullscreen", "-b", "remove,fullscreen"});
  std::this_thread::sleep_for(300ms);
  checks.record("windowed_other_program", !platform.fullscreen_app_running(), "");
  // The guard matters: kill with process id 0 would signal our own whole process group.
  if (other != 0) kill(other, SIGTERM);
}

// Clicks the tray icon (a tray host runs): left click activates, right click
// opens the menu, whose first item is chosen from the keyboard.
void tray_clicks(Checks& checks, const std::function<std::string()>& history) {
  std::string icon = run_tool({"xdotool", "search", "--class", "smoke-tray"});
  // The search may print several window ids, one per line; the first is used. With no match the
  // text stays empty and the clicks are skipped after the failed check.
  icon = icon.substr(0, icon.find('\n'));
  checks.record("tray_embedded", !icon.empty(), icon);
  if (icon.empty()) return;
  run_tool({"xdotool", "mousemove", "--window", icon, "5", "5", "click", "1"});
  std::this_thread::sleep_for(300ms);
  // The history accumulates, so every expected text repeats what came before. This also relies on
  // the history being empty at the start, which the tray_checked_silently check has established.
  checks.record("tray_left_click", history() == "activate ", history());
  run_tool({"xdotool", "mousemove", "--window", icon, "5", "5", "click", "3"});
  std::this_thread::sleep_for(500ms);
  checks.record("tray_right_click_no_activate", history() == "activate ", history());
  // The expected event belongs to autostart, the second entry of tray_spec.items, hence two
  // presses of Down before Return.
  run_tool({"xdotool", "key", "Down", "Down", "Return"});
  std::this_thread::sleep_for(300ms);
  checks.record("tray_menu_item", history() == "activate menu:autostart ", history());
}

}  // namespace

int main(int argc, char** argv) {
  auto platform = make_gtk_platform(argc, argv);
  if (!platform) {
    std::fprintf(stderr, "[smoke] no display\n");
    // Exit code 2 tells a missing display apart from failed checks, which end with 1.
    return 2;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  bool second = !args.empty() && args[0] == "--second";
  bool expect_hand_over = !args.empty() && args[0] == "--expect-hand-over";

  Checks checks;
  const std::string kTrayPng = tray_png();
  std::atomic<bool> page_done{false};
  // Starts out true when no hand-over is expected, so the driver thread neither waits for one nor
  // reports it missing.
  std::atomic<bool> handed_over{!expect_hand_over};
  InstanceRole role =
      platform->claim_single_instance(kAppId, args, cwd(), [&](std::vector<std::string> received, std::string folder) {
        // The second start sends its arguments without the program name but with the switch.
        // Called as platform_smoke --second "two words" 中文, it gives received = {"--second", "two
        // words", "中文"}: three entries, which tests that blanks and non-ASCII text survive the
        // trip.
        std::string text;
        for (const auto& arg : received) text += "[" + arg + "]";
        checks.record(
            "hand_over",
            platform->is_loop_thread() && received.size() == 3 && received[1] == "two words" && received[2] == "中文",
            text + " cwd=" + folder);
        handed_over = true;
      });
  // The second start ends here, before any window or tray exists. Its exit code is 0 just when the
  // running instance took the arguments over.
  if (second) {
    std::printf("[smoke] second start: %s\n", role == InstanceRole::handed_over ? "handed over"
                                              : role == InstanceRole::primary   ? "primary"
                                                                                : "failed");
    return role == InstanceRole::handed_over ? 0 : 1;
  }
  if (role != InstanceRole::primary) {
    std::fprintf(stderr, "[smoke] another instance runs\n");
    return 1;
  }

  // The policy the host sends: the bridge must work under it.
  std::string policy = "default-src 'self'; connect-src 'self'; script-src 'self'";
  // The sources are appended to the end of the policy, so script-src has to remain its last
  // directive. They then extend it to the form script-src 'self' 'sha256-…', which admits the
  // injected bridge script.
  for (const auto& source : platform->injected_script_sources()) policy += " " + source;
  platform->set_scheme_handler([policy](std::string_view path) -> SchemeResponse {
    if (path == "/" || path == "/index.html")
      return {200, "text/html; charset=utf-8", {{"Content-Security-Policy", policy}}, kMainPage};
    if (path == "/dock.html") return {200, "text/html; charset=utf-8", {}, kDockPage};
    // The second header has a line break in its name. The script must still load and X-Smoke must
    // still reach the page, which scheme_headers checks.
    if (path == "/main.js") return {200, "text/javascript", {{"X-Smoke", "yes"}, {"Bad\r\nHeader", "x"}}, kMainScript};
    if (path == "/dock.js") return {200, "text/javascript", {}, kDockScript};
    if (path == "/style.css")
      return {200, "text/css; charset=utf-8", {{"X-Content-Type-Options", "nosniff"}}, "body{margin:7px}"};
    return {404, "text/plain", {}, "not found"};
  });

  // Every branch answers except never_answer, which lets the reply go out of scope. The page
  // expects that call to be rejected with "the host gave no answer" instead of hanging.
  platform->set_command_handler([&](const CommandRequest& request, CommandReply reply) {
    // Recorded just on failure, so a run with correct threading shows no line for it.
    if (!platform->is_loop_thread()) checks.record("handler_on_loop", false, request.command);
    if (request.command == "report") {
      // Crude but enough for the harness's own fixed messages.
      auto field = [&](const std::string& key) {
        // For {"name":"echo","ok":true,"detail":"x"} the key "ok" is found with its quotes and
        // colon, and skipping key.size() + 3 = 5 characters lands on true, which ends at the
        // comma. A string value ends at the next "," sequence or, for the last field, at the last
        // quote of the text. Escapes are not decoded, which matters little as detail is just
        // printed.
        auto at = request.args_json.find("\"" + key + "\":");
        if (at == std::string::npos) return std::string();
        at += key.size() + 3;
        if (request.args_json[at] == '"') {
          auto end = request.args_json.find("\",\"", at + 1);
          if (end == std::string::npos) end = request.args_json.rfind('"');
          return request.args_json.substr(at + 1, end - at - 1);
        }
        return request.args_json.substr(at, request.args_json.find_first_of(",}", at) - at);
      };
      // The window label is put in front, giving names such as "main:echo", so page checks cannot
      // overwrite those recorded natively.
      checks.record(request.window_label + ":" + field("name"), field("ok") == "true", field("detail"));
      reply(true, "null");
    } else if (request.command == "echo") {
      reply(true, request.args_json);
    } else if (request.command == "fail_with") {
      reply(false, command_rejection(kRejectInvalidArguments, "参数错误"));
    } else if (request.command == "answer_from_thread") {
      // The reply is captured by value because the handler returns long before the thread answers.
      // The page expects 42, so the second call must have no effect.
      std::thread([reply] {
        std::this_thread::sleep_for(50ms);
        reply(true, "42");
        reply(true, "43");  // only the first answer counts
      }).detach();
    } else if (request.command == "never_answer") {
      // `reply` is dropped unanswered.
    } else if (request.command == "emit_ping") {
      // The page has a listener that throws, one that collects, one already removed and one for
      // another event. Exactly one {"n":1} must arrive, so the throwing listener must not stop the
      // next one.
      platform->window("main")->evaluate_script("window.__TESSEL__.__emit(\"ping\", {\"n\":1})");
      reply(true, "null");
    } else if (request.command == "page_done") {
      page_done = true;
      reply(true, "null");
    } else {
      reply(false, command_rejection(kRejectUnknownCommand, "unknown command: " + request.command));
    }
  });

  Status status = Status::ok();
  WindowSpec main_spec;
  main_spec.label = "main";
  main_spec.title = "Smoke";
  main_spec.page = "index.html";
  main_spec.width = 323;
  main_spec.height = 574;
  main_spec.min_width = 242;
  main_spec.min_height = 430;
  // The page is laid out 405 CSS pixels wide in a window of 323: 323 / (323 / 405) = 405, the
  // value the inner_width check expects.
  main_spec.zoom = 323.0 / 405.0;
  Window* main_window = platform->create_window(main_spec, &status);
  if (main_window == nullptr) {
    std::fprintf(stderr, "[smoke] main window: %s\n", status.text().c_str());
    return 1;
  }
  std::vector<Point> moves;
  std::vector<PhysicalSize> sizes;
  int close_requests = 0;
  // The handlers refer to the locals above, which therefore have to outlive the event loop. The
  // close handler merely counts, leaving it to the later check that the window stays open.
  main_window->set_handlers(WindowHandlers{[&](Point p) { moves.push_back(p); },
                                           [&](PhysicalSize s) { sizes.push_back(s); }, [&] { ++close_requests; }});
  main_window->set_outer_position(Point{200, 150});
  main_window->show();
  main_window->set_focus();

  WindowSpec dock_spec;
  dock_spec.label = "dock";
  dock_spec.title = "Smoke Dock";
  dock_spec.page = "dock.html";
  dock_spec.width = 60;
  dock_spec.height = 120;
  dock_spec.decorations = false;
  dock_spec.resizable = false;
  dock_spec.transparent = true;
  dock_spec.always_on_top = true;
  dock_spec.skip_taskbar = true;
  dock_spec.shadow = false;
  // Needed by dock_leaves_focus_alone: the dock must appear without becoming the active window.
  dock_spec.focus_on_show = false;
  dock_spec.related_label = "main";
  Window* dock = platform->create_window(dock_spec, &status);
  checks.record("dock_created", dock != nullptr, status.text());
  // The same spec again, so the label "dock" is already taken. Both a null window and a failed
  // status are required.
  checks.record("duplicate_label_refused", platform->create_window(dock_spec, &status) == nullptr && !status.is_ok(),
                status.text());

  TraySpec tray_spec;
  tray_spec.id = "smoke-tray";
  tray_spec.tooltip = "Smoke";
  tray_spec.png_image = kTrayPng;
  tray_spec.items = {{"show", "显示主窗口", false, false},
                     {"autostart", "开机启动", true, false},
                     {"snap", "边缘吸附", true, true},
                     {"quit", "退出", false, false}};
  std::mutex tray_mutex;
  std::vector<std::string> tray_events;
  tray_spec.on_menu = [&](const std::string& id) {
    std::lock_guard lock(tray_mutex);
    tray_events.push_back("menu:" + id);
  };
  tray_spec.on_activate = [&] {
    std::lock_guard lock(tray_mutex);
    tray_events.push_back("activate");
  };
  // Joins the events with a blank after each, so the texts compared in tray_clicks end with one,
  // as in "activate ".
  auto tray_history = [&] {
    std::lock_guard lock(tray_mutex);
    std::string text;
    for (const auto& event : tray_events) text += event + " ";
    return text;
  };
  auto tray = platform->create_tray(tray_spec, &status);
  checks.record("tray_created", tray != nullptr, status.text());
  TraySpec bad_tray = tray_spec;
  bad_tray.png_image = "not a png";
  checks.record("tray_bad_image_refused", platform->create_tray(bad_tray, &status) == nullptr && !status.is_ok(),
                status.text());

  // Started before run() because the loop then occupies the main thread. The thread uses the
  // locals by reference and has to be joined before they go.
  std::thread driver([&] {
    // Everything below runs off the loop thread, as the shell poller does.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    // After the 30 seconds the thread carries on regardless. A missing page or hand-over then
    // shows up as a failed check in the next lines, and the program still ends.
    while (!(page_done && handed_over) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(50ms);
    checks.record("page_finished", page_done, "");
    checks.record("hand_over_arrived", handed_over, "");

    double scale = main_window->scale_factor().value_or(0);
    auto expect_size = [&](const char* name, std::optional<PhysicalSize> size, double w, double h) {
      // Logical sizes are scaled and cut down to whole pixels: at a scale of 1.5 a width of 323
      // gives 484.5 and so 484. An unknown scale is 0 here, which makes the size checks fail.
      bool ok = size && size->width == uint32_t(w * scale) && size->height == uint32_t(h * scale);
      checks.record(name, ok, size ? std::to_string(size->width) + "x" + std::to_string(size->height) : "none");
    };
    expect_size("main_client_size", main_window->client_size(), 323, 574);
    expect_size("dock_client_size", dock->client_size(), 60, 120);

    auto position = main_window->outer_position();
    checks.record("main_position", position && *position == Point{200, 150},
                  position ? std::to_string(position->x) + "," + std::to_string(position->y) : "none");

    main_window->set_client_size_logical(405, 720);
    std::this_thread::sleep_for(500ms);
    expect_size("main_resized", main_window->client_size(), 405, 720);
    checks.record("resize_event", !sizes.empty() && sizes.back().width == uint32_t(405 * scale),
                  sizes.empty() ? "none" : std::to_string(sizes.back().width));
    main_window->set_outer_position(Point{300, 220});
    std::this_thread::sleep_for(500ms);
    // Just the last position counts, as a move may be reported in several steps.
    checks.record("move_event", !moves.empty() && moves.back() == Point{300, 220},
                  moves.empty() ? "none" : std::to_string(moves.back().x) + "," + std::to_string(moves.back().y));

    // The dock is placed while hidden, then shown there; hide() reads back
    // where the X server put it.
    dock->set_outer_position(Point{1860, 400});
    dock->show();
    std::this_thread::sleep_for(500ms);
    checks.record("dock_visible", dock->is_visible().value_or(false), "");
    dock->hide();
    auto dock_position = dock->outer_position();
    checks.record("dock_position", dock_position && *dock_position == Point{1860, 400},
                  dock_position ? std::to_string(dock_position->x) + "," + std::to_string(dock_position->y) : "none");
    dock->set_client_size_logical(40, 80);
    // Read without a pause and while hidden, so the new size must be known before the window is
    // shown again.
    expect_size("dock_resized_hidden", dock->client_size(), 40, 80);
    dock->show();
    std::this_thread::sleep_for(300ms);
    expect_size("dock_resized_shown", dock->client_size(), 40, 80);
    // A non-focusing window still gets the pointer.
    run_tool({"xdotool", "mousemove", std::to_string(int(1860 + 20 * scale)), std::to_string(int(400 + 40 * scale)),
              "click", "1"});
    std::this_thread::sleep_for(300ms);
    {
      // The click went to the middle of the 40 × 80 dock: at scale 1 that is 1860 + 20 = 1880 and
      // 400 + 40 = 440. If the page reported nothing, a false entry is written by hand, since an
      // absent one would not fail the run. record() cannot be used here because it would lock the
      // same mutex again.
      std::lock_guard lock(checks.mutex);
      if (!checks.results.count("dock:dock_pointer")) {
        checks.results["dock:dock_pointer"] = false;
        std::printf("[smoke] FAIL dock:dock_pointer: no pointer event\n");
      }
    }

    // The point lies left of and below the screen, so the nearest monitor has to be returned, here
    // one that starts at x = 0.
    auto monitor = platform->monitor_from_point(Point{-5000, 5000});
    checks.record(
        "monitor_nearest", monitor && monitor->bounds.left == 0 && monitor->work_area.width() > 0,
        monitor ? std::to_string(monitor->bounds.width()) + "x" + std::to_string(monitor->bounds.height()) : "none");
    auto current = main_window->current_monitor();
    checks.record("current_monitor", current.has_value(), "");
    checks.record("cursor", platform->cursor_position().has_value(), "");
    checks.record("not_fullscreen", !platform->fullscreen_app_running(), "");
    bool expect_dark = getenv("SMOKE_EXPECT_DARK") != nullptr && getenv("SMOKE_EXPECT_DARK")[0] == '1';
    checks.record("theme", platform->system_theme_dark() == expect_dark,
                  expect_dark ? "dark expected" : "light expected");
    // Both known items are switched away from their initial state, and an unknown id must be
    // refused.
    checks.record("tray_checked",
                  tray && tray->set_checked("autostart", true) && tray->set_checked("snap", false) &&
                      !tray->set_checked("missing", true),
                  "");
    std::this_thread::sleep_for(100ms);
    // Setting a check mark from code must not look like a user's choice. The short pause gives a
    // stray on_menu call time to arrive.
    checks.record("tray_checked_silently", tray_history().empty(), tray_history());
    checks.record("tray_image", tray && tray->set_image(kTrayPng) && !tray->set_image("x"), "");
    auto sources = platform->injected_script_sources();
    checks.record("script_sources", sources.size() == 1 && sources[0].rfind("'sha256-", 0) == 0,
                  sources.empty() ? "" : sources[0]);
    // Has to come before window_manager_checks, which sends the first close request and expects a
    // count of exactly 1.
    checks.record("no_close_yet", close_requests == 0, "");
    // These checks need a window manager and a tray host, so they run just when the environment
    // variable announces them.
    if (getenv("SMOKE_WM") != nullptr) {
      window_manager_checks(*platform, *main_window, close_requests, checks);
      tray_clicks(checks, tray_history);
    }

    if (getenv("SMOKE_LINGER") != nullptr)
      std::this_thread::sleep_for(std::chrono::seconds(atoi(getenv("SMOKE_LINGER"))));
    // The verdict travels as the exit code given to quit(); main reads it back from the Status
    // that run() returns.
    platform->quit(checks.all_passed() ? 0 : 1);
  });

  std::printf("[smoke] ready\n");
  Status ended = platform->run();
  // The thread still uses the windows, the tray and the checks after run() has returned, so it
  // must end before any of them is released.
  driver.join();
  tray.reset();
  std::printf("[smoke] %s\n", ended.is_ok() ? "all passed" : ended.text().c_str());
  return ended.is_ok() ? 0 : 1;
}
