/*
 * Simulates the desktop in memory: window calls change a plain state struct and inform the
 * window's handlers at once, while posted work, save dialog answers and second starts wait in one
 * queue that run_pending() drains. SimWindow asks its platform for monitors, so its scale depends
 * on where the window's centre lies. The platform keeps its windows until it is destroyed and
 * shares each tray's record with the SimTray it hands out. Add monitors before creating windows,
 * since the first client size is scaled at creation.
 */
#include "host/platform/sim/sim_platform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessel::platform::sim {
namespace {

// Zero means the point lies inside. As right and bottom are exclusive, a right edge of 1920 gives
// 0 for x = 1919 and 1 for x = 1920, so adjoining monitors never both contain a point.
int64_t distance_squared(const Rect& r, Point p) {
  auto axis = [](int64_t v, int64_t low, int64_t high) -> int64_t {
    if (v < low) return low - v;
    if (v >= high) return v - high + 1;
    return 0;
  };
  int64_t dx = axis(p.x, r.left, r.right);
  int64_t dy = axis(p.y, r.top, r.bottom);
  return dx * dx + dy * dy;
}

uint32_t scaled(double logical, double scale) {
  double v = std::round(logical * scale);
  // Written as a negation so that NaN, like zero and negative sizes, yields 0 before the cast to
  // unsigned.
  if (!(v > 0)) return 0;
  return static_cast<uint32_t>(std::min<double>(v, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

SimWindow::SimWindow(SimPlatform& platform, SimWindowState state) : platform_(platform), state_(std::move(state)) {}

bool SimWindow::show() {
  if (state_.fail_operations) return false;
  state_.visible = true;
  return true;
}

bool SimWindow::hide() {
  if (state_.fail_operations) return false;
  state_.visible = false;
  // A hidden window holds no focus, in line with set_focus(), which refuses one; show() does not
  // bring the focus back.
  state_.focused = false;
  return true;
}

bool SimWindow::set_focus() {
  if (state_.fail_operations || !state_.visible) return false;
  state_.focused = true;
  return true;
}

bool SimWindow::unminimize() {
  if (state_.fail_operations) return false;
  state_.minimized = false;
  return true;
}

std::optional<double> SimWindow::scale_factor() {
  if (state_.fail_scale) return std::nullopt;
  auto m = nearest_monitor();
  // With no monitors the scale is 1.0; only fail_scale yields an empty result.
  return m ? m->scale : 1.0;
}

bool SimWindow::set_outer_position(Point position) {
  if (state_.fail_operations) return false;
  // Stored before the handler runs, so a handler that reads the position sees the new one. Unlike
  // a resize, a move to the same place is reported too.
  state_.position = position;
  if (handlers_.on_moved) handlers_.on_moved(position);
  return true;
}

std::optional<PhysicalSize> SimWindow::outer_size() {
  return PhysicalSize{state_.client.width + static_cast<uint32_t>(state_.frame_left + state_.frame_right),
                      state_.client.height + static_cast<uint32_t>(state_.frame_top + state_.frame_bottom)};
}

bool SimWindow::set_client_size_logical(double width, double height) {
  // A failing scale_factor() does not fail the resize: the logical size is then taken as physical.
  double scale = scale_factor().value_or(1.0);
  return set_client_size_physical({scaled(width, scale), scaled(height, scale)});
}

bool SimWindow::set_client_size_physical(PhysicalSize size) {
  if (state_.fail_operations) return false;
  // Must be compared before the assignment below; setting the same size again succeeds without
  // calling on_resized.
  bool changed = !(size == state_.client);
  state_.client = size;
  if (changed && handlers_.on_resized) handlers_.on_resized(size);
  return true;
}

// Looks for the monitor that contains the window's centre; where monitors overlap, the first one
// added wins. With the centre in a gap or off screen this is empty, while nearest_monitor() still
// finds one.
std::optional<Monitor> SimWindow::current_monitor() {
  Point c = centre();
  for (const auto& m : platform_.monitors_) {
    if (distance_squared(m.bounds, c) == 0) return m;
  }
  return std::nullopt;
}

std::optional<Monitor> SimWindow::nearest_monitor() { return platform_.monitor_from_point(centre()); }

bool SimWindow::set_zoom(double zoom) {
  if (state_.fail_operations) return false;
  state_.zoom = zoom;
  return true;
}

bool SimWindow::evaluate_script(const std::string& script) {
  state_.scripts.push_back(script);
  return true;
}

// The 64-bit sum keeps negative positions right, where int32 plus uint32 would turn unsigned. For
// example, x = -300 with an outer width of 202 gives -199.
Point SimWindow::centre() {
  auto outer = *outer_size();
  return {static_cast<int32_t>(state_.position.x + static_cast<int64_t>(outer.width) / 2),
          static_cast<int32_t>(state_.position.y + static_cast<int64_t>(outer.height) / 2)};
}

SimPlatform::SimPlatform() = default;
SimPlatform::~SimPlatform() = default;

void SimPlatform::add_monitor(const Monitor& monitor) { monitors_.push_back(monitor); }
void SimPlatform::clear_monitors() { monitors_.clear(); }

void SimPlatform::simulate_second_start(std::vector<std::string> args, std::string cwd) {
  // Without a handler kept by an earlier successful claim, the second start is dropped. Otherwise
  // it is delivered by the next run_pending().
  if (hand_over_) post([this, args = std::move(args), cwd = std::move(cwd)] { hand_over_(args, cwd); });
}

// Work that queues more work has that run in the same call too, so a task that always posts itself
// again would never let this return.
size_t SimPlatform::run_pending() {
  size_t ran = 0;
  while (true) {
    std::function<void()> work;
    {
      std::lock_guard lock(loop_mutex_);
      if (queue_.empty()) break;
      // Taken out under the lock but run after its release, so other threads can post while the
      // work runs.
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
    ++ran;
  }
  return ran;
}

SimWindowState* SimPlatform::state_of(std::string_view label) {
  auto* w = sim_window(label);
  return w ? &w->state() : nullptr;
}

SimWindow* SimPlatform::sim_window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::pair<bool, std::string> SimPlatform::invoke(std::string_view label, const std::string& command,
                                                 const std::string& args_json) {
  std::pair<bool, std::string> answer{false, "no command handler"};
  if (!commands_) return answer;
  bool answered = false;
  commands_({std::string(label), command, args_json}, [&](bool ok, const std::string& payload) {
    answered = true;
    answer = {ok, payload};
  });
  // Lets a handler answer from posted work as well as directly. This drains the whole queue, so
  // unrelated pending work runs too.
  run_pending();
  if (!answered) answer = {false, "no answer"};
  return answer;
}

SchemeResponse SimPlatform::fetch(std::string_view path) {
  if (!scheme_) return {404, "text/plain", {}, "no scheme handler"};
  return scheme_(path);
}

InstanceRole SimPlatform::claim_single_instance(const std::string&, const std::vector<std::string>&, const std::string&,
                                                HandOverHandler on_hand_over) {
  // The handler is kept only when this process becomes the primary instance.
  if (other_instance_) return *other_instance_;
  hand_over_ = std::move(on_hand_over);
  return InstanceRole::primary;
}

std::optional<std::filesystem::path> SimPlatform::settings_folder(const std::string& app_id) {
  if (!settings_folder_) return std::nullopt;
  return *settings_folder_ / app_id;
}

void SimPlatform::post(std::function<void()> work) {
  std::lock_guard lock(loop_mutex_);
  queue_.push_back(std::move(work));
}

// Runs the work inline on the calling thread, ahead of anything queued. The mutex is recursive so
// that the work may itself call post() or run_on_loop().
void SimPlatform::run_on_loop(std::function<void()> work) {
  std::lock_guard lock(loop_mutex_);
  work();
}

// Also returns once the queue is empty, so a test that never quits does not hang. The exit code is
// checked between drains only: work still queued when quit() is called runs first.
Status SimPlatform::run() {
  while (!exit_code_) {
    if (run_pending() == 0) break;
  }
  return Status::ok();
}

void SimPlatform::quit(int exit_code) { exit_code_ = exit_code; }

Window* SimPlatform::create_window(const WindowSpec& spec, Status* status) {
  if (spec.label == fail_window_label_ || windows_.count(spec.label)) {
    if (status) *status = Status::failure("cannot create window " + spec.label);
    return nullptr;
  }
  SimWindowState state;
  state.spec = spec;
  state.visible = spec.visible;
  state.zoom = spec.zoom;
  state.position = {100, 100};  // the platform's default position
  if (spec.decorations) {
    state.frame_left = state.frame_right = state.frame_bottom = 1;
    state.frame_top = 30;
  }
  double scale = 1.0;
  // Uses the monitor at the top-left corner, as the centre is unknown until the size is. At scale
  // 1.5 an unset width becomes 200 * 1.5 = 300 physical pixels.
  if (auto m = monitor_from_point(state.position)) scale = m->scale;
  state.client = {scaled(spec.width > 0 ? spec.width : 200, scale), scaled(spec.height > 0 ? spec.height : 200, scale)};
  auto window = std::make_unique<SimWindow>(*this, std::move(state));
  auto* raw = window.get();
  windows_.emplace(spec.label, std::move(window));
  return raw;
}

Window* SimPlatform::window(std::string_view label) { return sim_window(label); }

bool SimPlatform::open_external(const std::string& url) {
  opened_urls.push_back(url);
  return true;
}

// The answer is copied when the dialog is requested; changing save_dialog_answer afterwards
// affects later requests only.
void SimPlatform::choose_save_path(const std::string& parent_label, const std::string& suggested_name,
                                   std::function<void(std::optional<std::filesystem::path>)> done) {
  save_dialog_requests.push_back(parent_label + ": " + suggested_name);
  // Like a real dialog, the answer comes later, from the loop.
  post([answer = save_dialog_answer, done = std::move(done)] { done(answer); });
}

std::optional<Monitor> SimPlatform::monitor_from_point(Point point) {
  const Monitor* best = nullptr;
  int64_t best_distance = std::numeric_limits<int64_t>::max();
  for (const auto& m : monitors_) {
    int64_t d = distance_squared(m.bounds, point);
    // The strict comparison keeps the earliest added monitor when two are equally near.
    if (d < best_distance) {
      best_distance = d;
      best = &m;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

namespace {
// Holds the record jointly with the platform, so a test can still inspect it after the tray object
// is gone.
class SimTray : public Tray {
 public:
  explicit SimTray(std::shared_ptr<SimPlatform::TrayRecord> record) : record_(std::move(record)) {}
  bool set_image(const std::string& png) override {
    if (record_->removed) return false;
    record_->image = png;
    return true;
  }
  bool set_checked(const std::string& id, bool checked) override {
    for (auto& item : record_->spec.items) {
      // An unknown id or an item that is not checkable reports false and changes nothing.
      if (item.id == id && item.checkable) {
        item.checked = checked;
        return true;
      }
    }
    return false;
  }
  void remove() override { record_->removed = true; }

 private:
  std::shared_ptr<SimPlatform::TrayRecord> record_;
};
}  // namespace

std::unique_ptr<Tray> SimPlatform::create_tray(TraySpec spec, Status* status) {
  if (fail_tray_) {
    if (status) *status = Status::failure("tray unavailable");
    return nullptr;
  }
  tray_ = std::make_shared<TrayRecord>();
  // Copied before the spec is moved from on the next line. Later set_image() calls change this
  // copy, while the spec keeps the first image.
  tray_->image = spec.png_image;
  tray_->spec = std::move(spec);
  return std::make_unique<SimTray>(tray_);
}

void SimPlatform::register_autostart(const std::string& app_id, const std::string& launch_argument) {
  autostart_registration = {app_id, launch_argument};
}

bool SimPlatform::enable_autostart() {
  // A simulated failure leaves the earlier state in place, so autostart_state() still reports that
  // one.
  if (autostart_fails_) return false;
  autostart_ = AutostartState::enabled;
  return true;
}

bool SimPlatform::disable_autostart() {
  if (autostart_fails_) return false;
  autostart_ = AutostartState::disabled;
  return true;
}

}  // namespace tessel::platform::sim
