/*
 * Asks git for the current commit through a child process and a pipe. A failure to start, a
 * non-zero exit or output that is not a commit id all end as the empty text, so a caller needs no
 * error handling.
 */
#include "backend/ota/git_revision.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

extern char** environ;

namespace tessel::backend {

namespace {

// Ample for the longest id, 64 digits and a newline.
constexpr std::size_t kMaxOutputBytes = 256;

bool is_commit_id(const std::string& text) {
  // Git ids have 40 hex digits with SHA-1 and 64 with SHA-256.
  return (text.size() == 40 || text.size() == 64) && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

// Runs `argv` with standard output captured (at most kMaxOutputBytes) and
// the other streams on /dev/null; the output when it exits with 0.
std::string run_and_capture(std::vector<std::string> argv) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The duplicate on standard output does not inherit close-on-exec, so it survives into git while
  // both original pipe ends close there.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  std::vector<char*> pointers;
  // These point into `argv`, which must stay unchanged until the spawn; the list has to end with a
  // null pointer.
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t child = -1;
  const int spawned = ::posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
  // The parent's write end is closed next, since the read loop would otherwise never see the end
  // of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);

  std::string output;
  if (spawned == 0) {
    char buffer[kMaxOutputBytes];
    while (output.size() < kMaxOutputBytes) {
      const ssize_t n = ::read(pipe_fds[0], buffer, std::min(sizeof buffer, kMaxOutputBytes - output.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(pipe_fds[0]);
  if (spawned != 0) return {};
  int status = 0;
  // Collects the child even when its output is of no use, so no zombie process is left.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return output;
}

}  // namespace

std::string git_head_commit(const std::filesystem::path& folder) {
  std::string output = run_and_capture({"git", "-C", folder.string(), "rev-parse", "--verify", "--quiet", "HEAD"});
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return is_commit_id(output) ? output : std::string();
}

}  // namespace tessel::backend
