// Quit from the tray on the real GTK event loop while the real shell poller
// keeps asking that loop for window and tray operations. The quit runs on
// the loop thread; if it waited for the poller there, a poller waiting for
// the loop would hang the process for good (invisible, holding the
// single-instance lock).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include <glib.h>

#include "host/host.h"
#include "host/platform/gtk/event_loop.h"
#include "host/platform/sim/sim_platform.h"
#include "host/shell/tray_menu.h"

namespace tessel::platform::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A window whose every operation is awaited on the event loop, as the GTK
// windows' are.
class LoopWindow final : public Window {
 public:
  LoopWindow(EventLoop& loop, Window& inner) : loop_(loop), inner_(inner) {}

  const std::string& label() const override { return inner_.label(); }
  bool show() override {
    return on_loop([&] { return inner_.show(); }, false);
  }
  bool hide() override {
    return on_loop([&] { return inner_.hide(); }, false);
  }
  bool set_focus() override {
    return on_loop([&] { return inner_.set_focus(); }, false);
  }
  bool unminimize() override {
    return on_loop([&] { return inner_.unminimize(); }, false);
  }
  std::optional<bool> is_minimized() override {
    return on_loop([&] { return inner_.is_minimized(); });
  }
  std::optional<bool> is_visible() override {
    return on_loop([&] { return inner_.is_visible(); });
  }
  std::optional<double> scale_factor() override {
    return on_loop([&] { return inner_.scale_factor(); });
  }
  std::optional<Point> outer_position() override {
    return on_loop([&] { return inner_.outer_position(); });
  }
  bool set_outer_position(Point p) override {
    return on_loop([&] { return inner_.set_outer_position(p); }, false);
  }
  std::optional<PhysicalSize> outer_size() override {
    return on_loop([&] { return inner_.outer_size(); });
  }
  std::optional<PhysicalSize> client_size() override {
    return on_loop([&] { return inner_.client_size(); });
  }
  bool set_client_size_logical(double w, double h) override {
    return on_loop([&] { return inner_.set_client_size_logical(w, h); }, false);
  }
  bool set_client_size_physical(PhysicalSize s) override {
    return on_loop([&] { return inner_.set_client_size_physical(s); }, false);
  }
  std::optional<Monitor> current_monitor() override {
    return on_loop([&] { return inner_.current_monitor(); });
  }
  std::optional<Monitor> nearest_monitor() override {
    return on_loop([&] { return inner_.nearest_monitor(); });
  }
  bool set_zoom(double zoom) override {
    return on_loop([&] { return inner_.set_zoom(zoom); }, false);
  }
  bool evaluate_script(const std::string& script) override {
    return on_loop([&] { return inner_.evaluate_script(script); }, false);
  }
  void set_handlers(WindowHandlers handlers) override {
    loop_.run_and_wait([&] { inner_.set_handlers(std::move(handlers)); });
  }

 private:
  template <typename Fn, typename R = std::invoke_result_t<Fn>>
  R on_loop(Fn fn, R failed = R{}) {
    R result = failed;
    loop_.run_and_wait([&] { result = fn(); });
    return result;
  }

  EventLoop& loop_;
  Window& inner_;
};

class LoopTray final : public Tray {
 public:
  LoopTray(EventLoop& loop, std::unique_ptr<Tray> inner) : loop_(loop), inner_(std::move(inner)) {}
  bool set_image(const std::string& png) override {
    bool done = false;
    loop_.run_and_wait([&] { done = inner_->set_image(png); });
    return done;
  }
  bool set_checked(const std::string& id, bool checked) override {
    bool done = false;
    loop_.run_and_wait([&] { done = inner_->set_checked(id, checked); });
    return done;
  }
  void remove() override {
    loop_.run_and_wait([&] { inner_->remove(); });
  }

 private:
  EventLoop& loop_;
  std::unique_ptr<Tray> inner_;
};

// The simulated desktop, with the real event loop underneath: the theme and
// full-screen state flip at every query, so every check of the poller ends
// in an operation on the loop.
class LoopedDesktop final : public sim::SimPlatform {
 public:
  void post(std::function<void()> work) override { loop_.post(std::move(work)); }
  void run_on_loop(std::function<void()> work) override { loop_.run_and_wait(work); }
  Status run() override {
    loop_.run();
    return Status::ok();
  }
  void quit(int exit_code) override { loop_.quit(exit_code); }
  bool is_loop_thread() const override { return loop_.is_loop_thread(); }

  Window* window(std::string_view label) override {
    std::lock_guard lock(mutex_);
    auto found = wrappers_.find(std::string(label));
    if (found != wrappers_.end()) return found->second.get();
    Window* inner = sim::SimPlatform::window(label);
    if (inner == nullptr) return nullptr;
    return wrappers_.emplace(std::string(label), std::make_unique<LoopWindow>(loop_, *inner)).first->second.get();
  }
  std::unique_ptr<Tray> create_tray(TraySpec spec, Status* status) override {
    auto inner = sim::SimPlatform::create_tray(std::move(spec), status);
    if (!inner) return nullptr;
    return std::make_unique<LoopTray>(loop_, std::move(inner));
  }
  bool system_theme_dark() override {
    bool dark = false;
    loop_.run_and_wait([&] { dark = flip_dark_ = !flip_dark_; });
    return dark;
  }
  bool fullscreen_app_running() override {
    bool fullscreen = false;
    loop_.run_and_wait([&] { fullscreen = flip_fullscreen_ = !flip_fullscreen_; });
    return fullscreen;
  }

 private:
  EventLoop loop_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<LoopWindow>> wrappers_;
  bool flip_dark_ = false;
  bool flip_fullscreen_ = false;
};

TEST(QuitRace, QuitFromTheTrayAtAnyTickEndsTheLoopAndThePoller) {
  const fs::path root = fs::temp_directory_path() / ("tessel-quit-race-" + std::to_string(::getpid()));
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> delay_ms(0, 40);

  for (int round = 0; round < 60; ++round) {
    std::atomic<bool> ended{false};
    // A hang cannot be recovered from inside the process: report and stop.
    std::thread watchdog([&ended, round] {
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (!ended.load()) {
        if (std::chrono::steady_clock::now() > deadline) {
          std::fprintf(stderr, "quit hung in round %d\n", round);
          std::_Exit(1);
        }
        std::this_thread::sleep_for(5ms);
      }
    });
    {
      LoopedDesktop desktop;
      desktop.set_settings_folder(root);
      desktop.add_monitor({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0});
      // The dock flags make the full-screen check hide and show the ball.
      host::Host host(
          desktop, [](std::string_view) { return SchemeResponse{}; }, 1ms);
      ASSERT_EQ(host.claim_instance({}, "/"), InstanceRole::primary);
      ASSERT_TRUE(host.create_main_window().is_ok());
      ASSERT_TRUE(host.start({}).is_ok());
      host.shell_state()->locked([](shell::ShellFields& f) { return f.collapsed = true; });

      g_timeout_add_full(
          G_PRIORITY_DEFAULT, static_cast<guint>(delay_ms(rng)),
          [](gpointer data) -> gboolean {
            auto* sim = static_cast<LoopedDesktop*>(data);
            sim->tray()->spec.on_menu(shell::kMenuQuit);
            return G_SOURCE_REMOVE;
          },
          &desktop, nullptr);
      EXPECT_TRUE(desktop.run().is_ok());
    }  // the host joins its poller after the loop has ended
    ended = true;
    watchdog.join();
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace tessel::platform::gtk
