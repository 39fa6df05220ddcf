// The updater against a loopback update server: check, apply, confirm,
// restart, roll back; every failure text with its events; the retry waits
// and the size limit; a check racing an apply.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>

#include "host/bundle/test_bundle.h"
#include "host/updater/tests/update_server_fixture.h"
#include "host/updater/updater_commands.h"

namespace tessel::updater::testing {

// Drives a real Updater against the fixture's in-process HTTP server and judges it from outside:
// by the values its commands return, the events it emits, the folders left in the store and the
// pages it serves. Most tests publish a bundle, run a check so that it becomes pending, then apply
// it; reload_and_confirm adds the confirmation that lets a bundle outlive a restart. Error texts
// run as a table through UpdaterFailure, where a row first changes the options or the server.
// Server handlers run on other threads than the test body, so tests install them before the
// command that triggers the request.
std::string UpdateServerTest::served(const Updater& updater, const std::string& path) const {
  // Only the body comes back, so tests tell bundles apart by page text. reload_and_confirm
  // discards that text: it calls this for the effect of serving "/" before notify_ready.
  return updater.serve(path, host::test_bundle(), "default-src 'self'").body;
}

namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::seconds;

class UpdaterFlow : public UpdateServerTest {};

// The cases run in order on one updater and nothing is applied between them, so the active
// sequence stays 0 and both 5 and 6 count as newer. What decides between the two rows with
// sequence 6 is the minimum host version alone.
TEST_F(UpdaterFlow, CheckOffersOnlyNewerBundlesForThisHost) {
  auto updater = start();
  // publish is a deferred call, not a value: each row changes the server only when its turn comes,
  // since the fixture holds a single manifest at a time.
  struct Case {
    const char* name;
    std::function<void()> publish;
    bool available;
  };
  // The host is 0.2.1, so a minimum of 0.3.0 withholds bundle 6 while 0.1.0 lets the same sequence
  // through. A null manifest makes the server answer 204, which is a successful check with nothing
  // available, not an error.
  const Case cases[] = {
      {"nothing published (204)", [this] { set_manifest(nullptr); }, false},
      {"newer bundle", [this] { publish(5); }, true},
      {"needs a newer host", [this] { publish(6, "0.3.0"); }, false},
      {"older host version in the minimum", [this] { publish(6, "0.1.0"); }, true},
  };
  for (const Case& c : cases) {
    c.publish();
    auto answer = updater->check();
    ASSERT_TRUE(answer) << c.name << ": " << answer.error().text();
    EXPECT_EQ(answer.value().available, c.available) << c.name;
  }
  // The last row left sequence 6 published. Without publishing 5 again, the answer below and the
  // apply after it would be about 0.3.6.
  publish(5);
  auto answer = updater->check();
  ASSERT_TRUE(answer);
  // publish writes no "mandatory" member, and the answer reports that as null instead of dropping
  // the key.
  EXPECT_EQ(to_json(answer.value()), json({{"available", true},
                                           {"version", "0.3.5"},
                                           {"sequence", 5},
                                           {"notes", "notes 5"},
                                           {"mandatory", nullptr},
                                           {"bundle_size", archives_["5.tar.gz"].size()}}));
  ASSERT_EQ(check_and_apply(*updater), "0.3.5");

  // The same sequence as the active one is not offered again; the check
  // names the active sequence and the host.
  auto again = updater->check();
  ASSERT_TRUE(again);
  EXPECT_FALSE(again.value().available);
  EXPECT_EQ(to_json(again.value())["version"], nullptr);
  // A copy, because later checks append to check_requests_ and may move its elements. The 5 in the
  // path is the active sequence put in place of {{current_sequence}}.
  const httplib::Request last = check_requests_.back();
  EXPECT_EQ(last.path, "/api/ota/check/5");
  EXPECT_EQ(last.get_param_value("binary_version"), "0.2.1");
  EXPECT_EQ(last.get_param_value("platform"), build_platform_name());
  EXPECT_EQ(last.get_param_value("arch"), build_arch_name());
  EXPECT_FALSE(last.has_param("channel"));
  // The new channel and header act on the next check of the running updater. Until a channel is
  // set the parameter is left out altogether, as the line above shows.
  ASSERT_TRUE(updater->configure({std::nullopt, "beta", HeaderFields{{"X-Tessel", "1"}}}));
  ASSERT_TRUE(updater->check());
  EXPECT_EQ(check_requests_.back().get_param_value("channel"), "beta");
  EXPECT_EQ(check_requests_.back().get_header_value("X-Tessel"), "1");
}

TEST_F(UpdaterFlow, AppliesServesConfirmsAndKeepsTheBundleAcrossStarts) {
  auto updater = start();
  EXPECT_EQ(to_json(updater->current_version()),
            json({{"version", nullptr}, {"sequence", 0}, {"binary_version", "0.2.1"}, {"active", false}}));
  const std::string archive = publish(5);
  ASSERT_EQ(check_and_apply(*updater), "0.3.5");

  // Progress reports are not part of lifecycle(); they are read separately below. check-start
  // carries no version because nothing is known about the bundle yet.
  EXPECT_EQ(events_.lifecycle(),
            (std::vector<json>{{{"event", "check-start"}},
                               {{"event", "check-complete"}, {"version", "0.3.5"}, {"sequence", 5}},
                               {{"event", "download-start"}, {"version", "0.3.5"}, {"sequence", 5}},
                               {{"event", "download-complete"}, {"version", "0.3.5"}, {"sequence", 5}},
                               {{"event", "apply"}, {"version", "0.3.5"}, {"sequence", 5}}}));
  const auto progress = events_.progress();
  ASSERT_FALSE(progress.empty());
  // The fixture sends the archive with a known length, so the total is present and the last report
  // reaches it. AChunkedDownloadReportsProgressWithoutATotal covers the other case.
  EXPECT_EQ(progress.back(), json({{"downloaded", archive.size()}, {"total", archive.size()}}));
  EXPECT_EQ(to_json(updater->current_version()),
            json({{"version", "0.3.5"}, {"sequence", 5}, {"binary_version", "0.2.1"}, {"active", true}}));
  EXPECT_EQ(served(*updater, "/"), "<!doctype html><title>bundle 5</title>");

  events_.clear();
  ASSERT_TRUE(updater->notify_ready());
  EXPECT_EQ(events_.lifecycle_names(), std::vector<std::string>{"ready-confirmed"});
  // The first updater must be gone before another opens the same store; what the second one knows
  // about bundle 5 then comes from disk.
  updater.reset();

  auto restarted = start();
  EXPECT_EQ(restarted->current_version().sequence, 5u);
  EXPECT_EQ(served(*restarted, "/index.html"), "<!doctype html><title>bundle 5</title>");
}

// Bundle 5 is confirmed and bundle 6 is not, so the restart goes back to 5 and also removes the
// folder of 6. With no confirmed bundle to go back to, as in the second half, the result is no
// active bundle.
TEST_F(UpdaterFlow, AnUnconfirmedApplyIsRolledBackAtTheNextStart) {
  auto updater = start();
  publish(5);
  ASSERT_EQ(check_and_apply(*updater), "0.3.5");
  ASSERT_TRUE(reload_and_confirm(*updater));
  publish(6);
  ASSERT_EQ(check_and_apply(*updater), "0.3.6");
  updater.reset();  // the host ends before the interface reloads

  auto restarted = start();
  EXPECT_EQ(restarted->current_version().sequence, 5u);
  EXPECT_EQ(bundle_folders(root_), std::vector<std::string>{"seq-5"});
  // events_ was not cleared, so its last entry still comes from the first updater. A rollback
  // emitted during start-up would have taken that place.
  EXPECT_TRUE(events_.lifecycle_names().back() != "rollback") << "the start-up rollback emits nothing";

  // After the first update only, the built-in bundle comes back.
  restarted.reset();
  // Emptying the store while no updater has it open gives a first update again: bundle 7 then has
  // no predecessor.
  std::filesystem::remove_all(root_);
  auto fresh = start();
  publish(7);
  ASSERT_EQ(check_and_apply(*fresh), "0.3.7");
  fresh.reset();
  EXPECT_FALSE(start()->current_version().active);
}

// The store keeps the active bundle and the one before it: after 5, 6 and 7 only seq-6 and seq-7
// remain. The first rollback therefore lands on 6, and the second finds no earlier bundle and
// falls back to the built-in one.
TEST_F(UpdaterFlow, RollbackReturnsToThePreviousConfirmedBundleThenToTheBuiltInOne) {
  auto updater = start();
  for (uint64_t sequence : {5, 6, 7}) {
    publish(sequence);
    ASSERT_EQ(check_and_apply(*updater), "0.3." + std::to_string(sequence));
    ASSERT_TRUE(reload_and_confirm(*updater));
  }
  EXPECT_EQ(bundle_folders(root_), (std::vector<std::string>{"seq-6", "seq-7"}));

  events_.clear();
  ASSERT_TRUE(updater->rollback());
  EXPECT_EQ(updater->current_version().sequence, 6u);
  EXPECT_EQ(served(*updater, "/"), "<!doctype html><title>bundle 6</title>");
  ASSERT_TRUE(updater->rollback());
  EXPECT_FALSE(updater->current_version().active);
  EXPECT_EQ(served(*updater, "/about"), "<!doctype html><title>about</title>\n");
  // The second event has neither version nor sequence, since the built-in bundle it returns to has
  // none to report.
  EXPECT_EQ(events_.lifecycle(), (std::vector<json>{{{"event", "rollback"}, {"version", "0.3.6"}, {"sequence", 6}},
                                                    {{"event", "rollback"}}}));
  EXPECT_EQ(bundle_folders(root_), std::vector<std::string>{});
  EXPECT_FALSE(pointer_text(root_));
}

// One row of the failure table. arrange runs after bundle 5 is published but before the updater
// starts, so it can change the options as well as what the server answers. error is only a prefix
// because some texts go on with details that vary.
struct FailureCase {
  const char* name;
  std::function<void(UpdateServerTest&, UpdaterOptions&)> arrange;
  const char* command;  // "check" or "apply"
  ErrorKind kind;
  std::string error;  // prefix of the rejection
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages;
// without it the parameter would appear as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class UpdaterFailure : public UpdateServerTest, public ::testing::WithParamInterface<FailureCase> {};

// A "check" row must fail in check itself; an "apply" row must pass check first, which proves that
// the fault shows only once the archive is fetched or unpacked. Both then meet the same demands:
// the expected text, nothing active, no bundle folder, and the failure recorded in the history.
TEST_P(UpdaterFailure, FailsWithItsTextAndActivatesNothing) {
  const FailureCase& c = GetParam();
  // publish comes first because arrange may edit the manifest it creates or replace the archive
  // behind it.
  auto updater = start([&](UpdaterOptions& options) {
    publish(5);
    c.arrange(*this, options);
  });
  ASSERT_TRUE(updater);
  std::string error;
  if (std::string(c.command) == "check") {
    auto checked = updater->check();
    ASSERT_FALSE(checked);
    error = checked.error().text();
    EXPECT_EQ(checked.error().kind(), c.kind);
    EXPECT_EQ(events_.lifecycle(),
              (std::vector<json>{{{"event", "check-start"}}, {{"event", "check-error"}, {"error", error}}}));
  } else {
    auto checked = updater->check();
    ASSERT_TRUE(checked) << checked.error().text();
    // Drops the events of the successful check, so that the first one left must be download-start.
    events_.clear();
    auto applied = updater->apply();
    ASSERT_FALSE(applied);
    error = applied.error().text();
    EXPECT_EQ(applied.error().kind(), c.kind);
    // Only the first and last events are fixed; what lies between may differ from one failure to
    // another.
    const auto lifecycle = events_.lifecycle();
    ASSERT_FALSE(lifecycle.empty());
    EXPECT_EQ(lifecycle.front()["event"], "download-start");
    EXPECT_EQ(lifecycle.back(),
              json({{"event", "download-error"}, {"version", "0.3.5"}, {"sequence", 5}, {"error", error}}));
  }
  // rfind with position 0 tests for a prefix without searching the rest of the text.
  EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  EXPECT_FALSE(updater->current_version().active);
  EXPECT_EQ(bundle_folders(root_), std::vector<std::string>{});
  // Only the history remains, and it names the failure.
  if (std::filesystem::is_directory(root_)) {
    // The folder may not exist, for example when a row moves store_root elsewhere, and iterating
    // over a missing folder would throw.
    for (const auto& entry : std::filesystem::directory_iterator(root_))
      if (entry.path().filename() != kLifecycleLogName) ADD_FAILURE() << "left in the store: " << entry.path();
  }
  // This also holds for "store cannot be written", where no log file can exist below store_root,
  // so the history cannot depend on that file alone.
  ASSERT_FALSE(updater->history().empty());
  EXPECT_EQ(updater->history().back().error, error);
}

// Replaces bundle 5 with the given bytes, correctly signed by the fixture's key. The signature
// therefore passes, and the failure has to come from the archive's address or content.
void serve_archive(UpdateServerTest& t, std::string archive, const std::string& name = "5.tar.gz") {
  t.publish(5, "0.2.1", std::move(archive), name);
}

const FailureCase kFailures[] = {
    {"no server",
     [](UpdateServerTest&, UpdaterOptions& o) {
       o.settings->endpoint = "http://127.0.0.1:" + std::to_string(closed_port()) + "/c/{{current_sequence}}";
     },
     "check", ErrorKind::network, "network error: Couldn't connect to server"},
    {"check time-out",
     [](UpdateServerTest& t, UpdaterOptions& o) {
       // The handler answers after 700 ms, 500 ms past the limit. It is still running when check
       // returns, which is why TearDown stops the server first.
       o.settings->check_timeout = milliseconds(200);
       // The check route calls check_handler_ with mutex_ held, so such a handler must not lock it
       // or call publish. The archive route releases the mutex before calling its handler.
       t.check_handler_ = [](const httplib::Request&, httplib::Response& r) {
         std::this_thread::sleep_for(milliseconds(700));
         r.status = 204;
       };
     },
     "check", ErrorKind::network, "network error: Timeout was reached"},
    {"check status",
     [](UpdateServerTest& t, UpdaterOptions&) {
       t.check_handler_ = [](const httplib::Request&, httplib::Response& r) { r.status = 503; };
     },
     "check", ErrorKind::http_status, "HTTP 503: update check failed"},
    {"manifest not JSON",
     [](UpdateServerTest& t, UpdaterOptions&) {
       t.check_handler_ = [](const httplib::Request&, httplib::Response& r) { r.set_content("<html>", "text/html"); };
     },
     "check", ErrorKind::manifest, "invalid manifest: [json.exception.parse_error.101]"},
    {"manifest too large",
     [](UpdateServerTest& t, UpdaterOptions&) {
       t.check_handler_ = [](const httplib::Request&, httplib::Response& r) {
         // 2 << 20 is 2,097,152 bytes, twice the limit of 1,048,576 named in the error.
         r.set_content(std::string(2 << 20, ' '), "application/json");
       };
     },
     "check", ErrorKind::manifest, "invalid manifest: answer larger than 1048576 bytes"},
    {"bad minimum host version",
     [](UpdateServerTest& t, UpdaterOptions&) { t.edit_manifest([](json& m) { m["min_binary_version"] = "0.2"; }); },
     "check", ErrorKind::version, "version error: invalid min_binary_version: "},
    {"bad host version", [](UpdateServerTest&, UpdaterOptions& o) { o.host_version = "dev"; }, "check",
     ErrorKind::version, "version error: invalid binary version: "},
    {"endpoint does not parse",
     [](UpdateServerTest&, UpdaterOptions& o) { o.settings->endpoint = "http://[::1/{{current_sequence}}"; }, "check",
     ErrorKind::configuration, "configuration error: invalid endpoint URL: "},
    {"no public key", [](UpdateServerTest&, UpdaterOptions& o) { o.settings->pubkey = ""; }, "check",
     ErrorKind::configuration, "configuration error: no public key for update signatures in this build"},
    {"bad archive address",
     [](UpdateServerTest& t, UpdaterOptions&) {
       t.edit_manifest([](json& m) { m["url"] = "ftp://127.0.0.1/b.tar.gz"; });
     },
     "check", ErrorKind::manifest,
     "invalid manifest: member `url` is not a valid address: unsupported URL scheme \"ftp\""},
    {"download status",
     [](UpdateServerTest& t, UpdaterOptions&) {
       // The address itself is valid, so check accepts it; the 404 appears only when apply asks
       // for a name that archives_ does not hold.
       t.edit_manifest([&t](json& m) { m["url"] = t.server_.url("/bundles/missing.tar.gz"); });
     },
     "apply", ErrorKind::http_status, "HTTP 404: bundle download failed"},
    {"another key",
     [](UpdateServerTest& t, UpdaterOptions&) {
       // publish returns the archive's bytes so that a second key can sign exactly those. The
       // signature is well formed and matches the content; only the key differs.
       const std::string archive = t.publish(5);
       t.edit_manifest([&](json& m) { m["signature"] = SigningKey::generate().sign(archive); });
     },
     "apply", ErrorKind::signature,
     "signature verification failed: the signature was made with another key (key id mismatch)"},
    {"zip address", [](UpdateServerTest& t, UpdaterOptions&) { serve_archive(t, make_bundle_archive("z"), "5.ZIP"); },
     "apply", ErrorKind::extraction, "extraction failed: zip bundles are not supported by this build"},
    {"parent step",
     [](UpdateServerTest& t, UpdaterOptions&) {
       // A valid index.html comes first, so the refusal is due to the second entry, and the shared
       // checks prove that nothing of the first stays in the store.
       serve_archive(t, make_tar_gz({TarEntry::file("index.html", "x"), TarEntry::file("../x", "evil")}));
     },
     "apply", ErrorKind::extraction, "extraction failed: unsafe path component in archive: ../x"},
    {"absolute path",
     [](UpdateServerTest& t, UpdaterOptions&) {
       serve_archive(t, make_tar_gz({TarEntry::file("index.html", "x"), TarEntry::file("/etc/x", "evil")}));
     },
     "apply", ErrorKind::extraction, "extraction failed: absolute path in archive: /etc/x"},
    {"symbolic link",
     [](UpdateServerTest& t, UpdaterOptions&) {
       serve_archive(t, make_tar_gz({TarEntry::file("index.html", "x"),
                                     TarEntry::special("etc", TarEntry::Type::symlink, "/etc")}));
     },
     "apply", ErrorKind::extraction, "extraction failed: unsupported entry type in archive (symbolic link): etc"},
    {"truncated gzip",
     [](UpdateServerTest& t, UpdaterOptions&) {
       // The shortened bytes are what gets signed, so verification passes. Cutting 20 bytes
       // removes the 8-byte gzip trailer and the end of the compressed data.
       const std::string whole = make_tar_gz({TarEntry::file("index.html", std::string(5000, 'x'))});
       serve_archive(t, whole.substr(0, whole.size() - 20));
     },
     "apply", ErrorKind::extraction, "extraction failed: "},
    {"store cannot be written",
     [](UpdateServerTest& t, UpdaterOptions& o) {
       // A folder cannot be created below a regular file. Start and check still succeed with this
       // path, so the store is first needed on disk by apply.
       o.store_root = t.dir_.path() / "file" / "store";
       write_text(t.dir_.path() / "file", "a file where a folder should be");
     },
     "apply", ErrorKind::io, "I/O error: cannot create folder "},
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique:
// "check time-out" becomes "check_time_out". Two row names that differ only in punctuation would
// collide. The cast matters because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Texts, UpdaterFailure, ::testing::ValuesIn(kFailures), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

// The refusal comes before download-start, so no event is emitted. activate has its own error, as
// it needs a finished download and not just a pending update.
TEST_F(UpdaterFlow, ApplyWithoutACheckIsRefusedWithoutEvents) {
  auto updater = start();
  auto applied = updater->apply();
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().kind(), ErrorKind::no_pending);
  EXPECT_EQ(applied.error().text(), "no pending update \xE2\x80\x94 call check first");
  EXPECT_TRUE(events_.all().empty());
  const auto activated = updater->activate();
  ASSERT_FALSE(activated);
  EXPECT_EQ(activated.error().kind(), ErrorKind::not_downloaded);
  EXPECT_EQ(activated.error().text(), "update not downloaded yet \xE2\x80\x94 call download first");
}

// Only the check route fails here; the archive route still works, so apply can finish the update
// found by the first check.
TEST_F(UpdaterFlow, AFailedCheckKeepsThePendingUpdate) {
  auto updater = start();
  publish(5);
  ASSERT_TRUE(updater->check());
  check_handler_ = [](const httplib::Request&, httplib::Response& r) { r.status = 500; };
  ASSERT_FALSE(updater->check());
  EXPECT_EQ(updater->apply().value(), "0.3.5");
}

// Attempt 1 breaks off halfway, 2 and 3 answer 502, and 4 succeeds: four requests with three waits
// between them, each twice as long as the last.
TEST_F(UpdaterFlow, RetriesAfterWaitsOfOneTwoAndFourSeconds) {
  auto updater = start();
  publish(5);
  ASSERT_TRUE(updater->check());
  int attempt = 0;
  archive_handler_ = [&](const httplib::Request&, httplib::Response& r) {
    const std::string& archive = archives_["5.tar.gz"];
    if (++attempt == 1) {
      // Half the archive, then the connection drops: the bytes (and the
      // digest taken while they arrived) must not leak into the next attempt.
      r.set_content_provider(archive.size(), "application/gzip",
                             [&archive](size_t offset, size_t, httplib::DataSink& sink) {
                               // The full size is announced but only half is written. The next
                               // call has a non-zero offset and returns false, which makes the
                               // server drop the connection.
                               return offset == 0 && sink.write(archive.data(), archive.size() / 2);
                             });
      return;
    }
    if (attempt < 4) {
      r.status = 502;
      return;
    }
    r.set_content(archive, "application/gzip");
  };
  EXPECT_EQ(updater->apply().value(), "0.3.5");
  EXPECT_EQ(clock_->waits(), (std::vector<milliseconds>{seconds(1), seconds(2), seconds(4)}));
  EXPECT_EQ(archive_requests_, 4);
}

// 600 << 20 is 629,145,600 bytes, above the limit of 512 << 20. The announced length is enough to
// refuse it, and this refusal is retried like other download failures, hence four requests.
TEST_F(UpdaterFlow, AnArchiveAnnouncedTooLargeFailsEveryAttemptAtItsHeaders) {
  auto updater = start();
  publish(5);
  ASSERT_TRUE(updater->check());
  // Atomic because the server's threads add to it while the test reads it. It counts bytes offered
  // to the socket, not bytes the updater took, so the bound below leaves room for buffering over
  // four attempts.
  std::atomic<uint64_t> sent{0};
  archive_handler_ = [&](const httplib::Request&, httplib::Response& r) {
    r.set_content_provider(600ull << 20, "application/gzip", [&](size_t, size_t length, httplib::DataSink& sink) {
      static const std::string chunk(64 << 10, 'x');
      sent += std::min(length, chunk.size());
      return sink.write(chunk.data(), std::min(length, chunk.size()));
    });
  };
  auto applied = updater->apply();
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().text(), "bundle too large: 629145600 bytes exceeds limit of 536870912 bytes");
  EXPECT_EQ(archive_requests_, 4);
  EXPECT_EQ(clock_->waits(), (std::vector<milliseconds>{seconds(1), seconds(2), seconds(4)}));
  EXPECT_TRUE(events_.progress().empty()) << "refused before any body byte was taken";
  EXPECT_LT(sent.load(), 64ull << 20) << "the transfers stopped early";
}

// A chunked answer has no announced length, so the limit can act only on the bytes counted as they
// arrive.
TEST_F(UpdaterFlow, AnUnannouncedArchiveFailsAsSoonAsItPassesTheLimit) {
  auto updater = start([](UpdaterOptions& o) {
    o.settings->max_bundle_size = 100'000;
    // One attempt only, so the progress reports checked below come from a single transfer.
    o.settings->max_retries = 0;
  });
  publish(5);
  ASSERT_TRUE(updater->check());
  archive_handler_ = [](const httplib::Request&, httplib::Response& r) {
    r.set_chunked_content_provider("application/gzip", [](size_t offset, httplib::DataSink& sink) {
      // Ends the body after 4 MiB, so that the transfer is finite even if the updater does not
      // break it off.
      if (offset > (4 << 20)) {
        sink.done();
        return true;
      }
      static const std::string chunk(16 << 10, 'x');
      return sink.write(chunk.data(), chunk.size());
    });
  };
  auto applied = updater->apply();
  ASSERT_FALSE(applied);
  // The byte count in the middle depends on how the data was split on arrival, so only the two
  // ends of the text are compared.
  EXPECT_TRUE(applied.error().text().starts_with("bundle too large: ")) << applied.error().text();
  EXPECT_TRUE(applied.error().text().ends_with(" bytes exceeds limit of 100000 bytes")) << applied.error().text();
  const auto progress = events_.progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back()["total"], nullptr);
  // The piece that crosses the limit is refused before it is reported as progress.
  EXPECT_LE(progress.back()["downloaded"].get<uint64_t>(), 100'000u);
}

TEST_F(UpdaterFlow, AChunkedDownloadReportsProgressWithoutATotal) {
  auto updater = start();
  const std::string archive = publish(5);
  ASSERT_TRUE(updater->check());
  archive_handler_ = [archive](const httplib::Request&, httplib::Response& r) {
    r.set_chunked_content_provider("application/gzip", [archive](size_t offset, httplib::DataSink& sink) {
      if (offset >= archive.size()) {
        sink.done();
        return true;
      }
      return sink.write(archive.data() + offset, std::min<size_t>(100, archive.size() - offset));
    });
  };
  ASSERT_EQ(updater->apply().value(), "0.3.5");
  const auto progress = events_.progress();
  // The server writes 100 bytes at a time, but pieces may merge on the way, so the number of
  // reports is not fixed; only steady growth and the final size are.
  ASSERT_GE(progress.size(), 1u);
  EXPECT_EQ(progress.back(), json({{"downloaded", archive.size()}, {"total", nullptr}}));
  for (std::size_t i = 1; i < progress.size(); ++i)
    EXPECT_GT(progress[i]["downloaded"].get<uint64_t>(), progress[i - 1]["downloaded"].get<uint64_t>());
}

// Holds the download of 5 open while 6 is published and checked. apply must finish the bundle it
// began with, and must not clear the newer pending one when it ends.
TEST_F(UpdaterFlow, ACheckDuringAnApplyDoesNotChangeWhatIsApplied) {
  auto updater = start();
  publish(5);
  ASSERT_TRUE(updater->check());
  std::promise<void> download_started;
  std::promise<void> release;
  // Shared because the handler is stored in a std::function, which needs a copyable callable, and
  // a plain future cannot be copied.
  auto released = release.get_future().share();
  archive_handler_ = [&, released](const httplib::Request& request, httplib::Response& r) {
    if (request.matches[1] == "5.tar.gz") {
      // A promise can be set once, so this relies on bundle 5 being requested a single time.
      download_started.set_value();
      // Waits without holding mutex_; otherwise publish(6) and the check below would block and
      // release would never be reached.
      released.wait();
    }
    std::lock_guard lock(mutex_);
    r.set_content(archives_[request.matches[1]], "application/gzip");
  };
  auto applying = std::async(std::launch::async, [&] { return updater->apply(); });
  download_started.get_future().wait();
  publish(6);
  auto checked = updater->check();
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked.value().manifest->sequence, 6u);
  // The download is still held here, so a query that waited for it would never return.
  EXPECT_EQ(updater->current_version().sequence, 0u) << "a version query does not wait for the download";
  release.set_value();
  EXPECT_EQ(applying.get().value(), "0.3.5");
  EXPECT_EQ(updater->apply().value(), "0.3.6") << "the newer pending update stayed pending";
}

// download unpacks the bundle into its folder but leaves the built-in one active; activate makes
// the switch and uses up the pending update, so a further apply is refused.
TEST_F(UpdaterFlow, DownloadThenActivate) {
  auto updater = start();
  publish(5);
  ASSERT_TRUE(updater->check());
  ASSERT_TRUE(updater->download());
  EXPECT_FALSE(updater->current_version().active);
  EXPECT_EQ(bundle_folders(root_), std::vector<std::string>{"seq-5"});
  EXPECT_EQ(updater->activate().value(), "0.3.5");
  EXPECT_EQ(served(*updater, "/"), "<!doctype html><title>bundle 5</title>");
  EXPECT_EQ(updater->apply().error().text(), "no pending update \xE2\x80\x94 call check first");
}

// These faults are caught by Updater::start itself, before any request. The fixture's server
// speaks plain HTTP, so turning require_https on is enough to make its address unacceptable.
TEST_F(UpdaterFlow, RefusesToStartWithoutUsableSettings) {
  struct Case {
    std::function<void(UpdaterOptions&)> tweak;
    std::string error;
  };
  const Case cases[] = {
      {[](UpdaterOptions& o) { o.settings.reset(); }, "configuration error: updater settings missing"},
      {[](UpdaterOptions& o) { o.settings->endpoint.clear(); }, "configuration error: endpoint missing"},
      {[](UpdaterOptions& o) { o.settings->require_https = true; }, "configuration error: endpoint must use HTTPS: "},
  };
  for (const Case& c : cases) {
    // Built by hand because the fixture's start() records a test failure whenever the updater does
    // not start.
    UpdaterOptions options;
    options.settings = settings();
    options.store_root = root_;
    c.tweak(options);
    auto started = Updater::start(std::move(options));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().text().rfind(c.error, 0), 0u) << started.error().text();
  }
}

}  // namespace
}  // namespace tessel::updater::testing
