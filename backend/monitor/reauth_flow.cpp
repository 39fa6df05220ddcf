/*
 * Keeps one QR sign-in per user in a map and moves it on when its state is read, with no timer of
 * its own. start puts a fresh flow in place, progress issues and replaces tickets and finishes a
 * scanned flow, and qr_text gives the text to draw while the flow waits. One mutex guards all
 * flows, and the success callback runs after it is released.
 */
#include "backend/monitor/reauth_flow.h"

#include "backend/monitor/monitor_messages.h"
#include "backend/util/random.h"

namespace tessel::backend::monitor {

namespace {

constexpr const char* kQrImagePath = "/api/mihome/reauthorize/qr-image";
// Where the phone app would send the scan; the stand-in has no such service,
// so the address is in a reserved, never-resolving domain.
constexpr const char* kQrLoginAddress = "https://account.mihome.invalid/qr-login?ticket=";

}  // namespace

// Callers hold mutex_. The image address changes with each ticket, for example "?v=2-" plus eight
// characters, so a page sees that it must load the new picture. The serial starts again at 1 in a
// new flow, where the ticket part still tells the addresses apart.
void ReauthFlows::new_ticket(Flow& flow, std::int64_t now_ms) {
  flow.ticket = random_hex(16);
  flow.ticket_ms = now_ms;
  ++flow.qr_serial;
  flow.progress.qr_image_url =
      std::string(kQrImagePath) + "?v=" + std::to_string(flow.qr_serial) + "-" + flow.ticket.substr(0, 8);
}

void ReauthFlows::start(const std::string& user_id) {
  std::lock_guard lock(mutex_);
  Flow flow;
  flow.progress.state = "starting";
  flow.progress.running = true;
  flow.started_ms = to_unix_ms(clock_.now());
  // Replaces any earlier flow of this user, including its ticket, serial and confirm_answered.
  flows_[user_id] = std::move(flow);
}

ReauthProgress ReauthFlows::progress(const std::string& user_id) {
  bool succeeded = false;
  ReauthProgress answer;
  {
    std::lock_guard lock(mutex_);
    const auto found = flows_.find(user_id);
    if (found == flows_.end()) return {};
    Flow& flow = found->second;
    const std::int64_t now_ms = to_unix_ms(clock_.now());
    ReauthProgress& p = flow.progress;
    if (p.state == "starting") {
      p.state = "waiting";
      new_ticket(flow, now_ms);
    } else if (p.state == "waiting") {
      // The total time is checked before the ticket's age, so a flow that has run out fails
      // instead of getting another code. It counts from start, while the ticket's two minutes
      // count from when it was issued.
      if (now_ms - flow.started_ms >= std::chrono::milliseconds(kFlowTimeout).count()) {
        p = ReauthProgress{"failed", false, false, "", kMessageQrTimedOut};
      } else if (now_ms - flow.ticket_ms >= std::chrono::milliseconds(kQrTicketLifetime).count()) {
        new_ticket(flow, now_ms);
      }
    } else if (p.state == "confirming") {
      // One read sees the sign-in succeed while the flow still stores the
      // new credentials; the read after that sees it finished.
      if (flow.confirm_answered) {
        p = ReauthProgress{"done", false, true, "", ""};
        succeeded = true;
      }
      flow.confirm_answered = true;
    }
    answer = p;
    if (answer.state != "waiting") answer.qr_image_url.clear();
  }
  // The lock is free by now, so the callback may take its time or call this object again. The
  // state is already "done", so later reads do not run it again.
  if (succeeded) on_success_(user_id);
  return answer;
}

void ReauthFlows::cancel(const std::string& user_id) {
  std::lock_guard lock(mutex_);
  const auto found = flows_.find(user_id);
  if (found == flows_.end()) return;
  // A flow that already signed in stays signed in.
  if (found->second.progress.state == "done") return;
  found->second.progress = ReauthProgress{"cancelled", false, false, "", ""};
  found->second.ticket.clear();
}

std::optional<std::string> ReauthFlows::qr_text(const std::string& user_id) {
  std::lock_guard lock(mutex_);
  const auto found = flows_.find(user_id);
  if (found == flows_.end() || found->second.progress.state != "waiting") return std::nullopt;
  return std::string(kQrLoginAddress) + found->second.ticket;
}

bool ReauthFlows::mark_scanned(const std::string& user_id) {
  std::lock_guard lock(mutex_);
  const auto found = flows_.find(user_id);
  if (found == flows_.end() || found->second.progress.state != "waiting") return false;
  found->second.progress = ReauthProgress{"confirming", true, true, "", ""};
  found->second.ticket.clear();
  return true;
}

void ReauthFlows::fail(const std::string& user_id, const std::string& error) {
  std::lock_guard lock(mutex_);
  // Creates a flow if the user has none, so a failure can be shown without a start.
  Flow& flow = flows_[user_id];
  flow.progress = ReauthProgress{"failed", false, false, "", error};
  flow.ticket.clear();
}

}  // namespace tessel::backend::monitor
