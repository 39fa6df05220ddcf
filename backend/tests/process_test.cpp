// The tessel-backend executable as scripts run it: ready line, usage errors,
// clean stop on SIGTERM and SIGINT, refusal of a database whose applied
// migrations were edited.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

#include "backend/store/database.h"
#include "backend_fixture.h"

namespace tessel::backend::testing {
namespace {

// Runs the backend executable as a real child process and judges it only by its output, its HTTP
// answers, its exit code and the files it leaves. spawn forks and ties the child's standard output
// to a pipe; a test reads the ready line from it, sends a signal, then reaps the child with
// wait_for_exit. Child has no destructor, so each test must both wait for the pid and fclose the
// stream. Tests that start a working server ask for port 0 and wait for the ready line before they
// go on.
struct Child {
  pid_t pid = -1;
  FILE* output = nullptr;  // the child's standard output
};

// `with_errors`: the child's standard error goes to `output` too.
Child spawn(const std::vector<std::string>& args, bool with_errors = false) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    if (with_errors) dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    // argv holds pointers into `program` and `copies`, so both must stay alive and unresized until
    // execv, which also needs the closing null.
    std::vector<char*> argv;
    std::string program = TESSEL_BACKEND_EXECUTABLE;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // An account set in the environment of the test run must not reach the child.
    unsetenv("TESSEL_DEFAULT_EMAIL");
    unsetenv("TESSEL_DEFAULT_PASSWORD");
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and 127 differs from the codes 0, 1 and 2 the tests expect.
    _exit(127);
  }
  // While the parent kept this write end open, read_all would never see end of file, even after
  // the child was gone.
  close(pipe_fds[1]);
  return Child{pid, fdopen(pipe_fds[0], "r")};
}

// Exit code, or -1 when the child did not end within the time limit.
int wait_for_exit(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // Death by signal becomes 128 plus its number, so an unhandled SIGTERM (15) gives 143 and
    // cannot pass for a clean 0.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

TEST(BackendProcess, AnnouncesItsPortServesAndStopsCleanlyOnSignals) {
  for (const int stop_signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(stop_signal == SIGTERM ? "SIGTERM" : "SIGINT");
    TempDir folder;
    Child child = spawn({"--port", "0", "--data", (folder.path() / "data").string()});
    char line[256] = {};
    // fgets blocks until the ready line arrives, so the request below cannot race the server's
    // startup.
    ASSERT_NE(std::fgets(line, sizeof line, child.output), nullptr);
    std::cmatch match;
    ASSERT_TRUE(std::regex_search(line, match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"))) << line;

    httplib::Client http("127.0.0.1", std::stoi(match[1].str()));
    const auto health = http.Get("/api/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);

    kill(child.pid, stop_signal);
    EXPECT_EQ(wait_for_exit(child.pid, std::chrono::seconds(10)), 0);
    std::fclose(child.output);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "data" / "tessel.db"));
  }
}

TEST(BackendProcess, BadFlagsExitWithUsage) {
  Child child = spawn({"--port", "nope"});
  EXPECT_EQ(wait_for_exit(child.pid, std::chrono::seconds(10)), 2);
  std::fclose(child.output);
}

std::string read_all(FILE* stream) {
  std::string text;
  char buffer[4096];
  while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, stream)) text.append(buffer, read);
  return text;
}

TEST(BackendProcess, RefusesToStartWhenAnAppliedMigrationWasEdited) {
  TempDir folder;
  const std::string data = (folder.path() / "data").string();
  Child first = spawn({"--port", "0", "--data", data});
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, first.output), nullptr);
  kill(first.pid, SIGTERM);
  ASSERT_EQ(wait_for_exit(first.pid, std::chrono::seconds(10)), 0);
  std::fclose(first.output);
  {
    // What the database holds once a shipped migration's SQL has changed.
    Database db(folder.path() / "data" / "tessel.db");
    // Changing the stored hash instead of the SQL gives the same mismatch, as the SQL is compiled
    // into the executable.
    db.lock()->exec("UPDATE schema_migrations SET sha256 = 'edited' WHERE rowid = 1");
  }

  Child second = spawn({"--port", "0", "--data", data}, true);
  // Draining to end of file before waiting keeps a child with much output from blocking on a full
  // pipe.
  const std::string output = read_all(second.output);
  EXPECT_EQ(wait_for_exit(second.pid, std::chrono::seconds(10)), 1);
  std::fclose(second.output);
  EXPECT_EQ(output.find("listening"), std::string::npos) << output;
  EXPECT_NE(output.find("was changed after it was applied to this database"), std::string::npos) << output;
}

}  // namespace
}  // namespace tessel::backend::testing
