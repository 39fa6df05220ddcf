/*
 * Test helpers that build bundle folders, publish them without going through HTTP, unpack archives
 * in memory and run programs to completion. An OtaTest method fills the fixture's bundle folder,
 * then hands it to publish_bundle together with the app's database, the data folder and the manual
 * clock. Programs go through one function that spawns, waits and then reads the captured output
 * from temporary files. Failures differ by helper: read_archive throws, while a program that can't
 * be started comes back with exit code -1.
 */
#include "ota_test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <type_traits>

#include "backend/ota/ota_paths.h"

extern char** environ;

namespace tessel::backend::testing {

namespace fs = std::filesystem;

void write_bundle_folder(const fs::path& folder) {
  write_file(folder / "index.html", "<!doctype html><title>Tessel</title>");
  write_file(folder / "assets" / "app.js", "console.log('tessel');\n");
  write_file(folder / "assets" / "logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  write_file(folder / "about" / "index.html", "<p>about</p>");
}

std::string read_file(const fs::path& file) {
  std::ifstream input(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

std::vector<ArchiveEntry> read_archive(const std::string& bytes) {
  // libarchive hands names over in this thread's character set: UTF-8 here.
  struct LocaleFree {
    void operator()(locale_t utf8) const {
      // The thread must leave this locale before it is freed, because freeing a locale that is
      // still in use is undefined.
      uselocale(LC_GLOBAL_LOCALE);
      freelocale(utf8);
    }
  };
  const std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFree> utf8(
      newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0)));
  if (!utf8) throw std::runtime_error("no C.UTF-8 locale");
  uselocale(utf8.get());
  // Declared after utf8 so that it is destroyed first: the archive is closed while the UTF-8
  // locale is still in force, also when one of the throws below is taken.
  std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), &archive_read_free);
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    throw std::runtime_error("not a gzip tar archive");
  }
  std::vector<ArchiveEntry> entries;
  archive_entry* header = nullptr;
  int status = ARCHIVE_OK;
  while ((status = archive_read_next_header(reader.get(), &header)) == ARCHIVE_OK) {
    ArchiveEntry entry;
    entry.path = archive_entry_pathname_utf8(header);
    entry.is_folder = archive_entry_filetype(header) == AE_IFDIR;
    entry.mode = archive_entry_perm(header);
    char buffer[4096];
    for (la_ssize_t n; (n = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0;) {
      entry.content.append(buffer, static_cast<std::size_t>(n));
    }
    entries.push_back(std::move(entry));
  }
  // The loop stops on warnings and errors too, so only the end-of-archive status counts as a
  // complete read.
  if (status != ARCHIVE_EOF)
    throw std::runtime_error(std::string("unreadable archive: ") + archive_error_string(reader.get()));
  return entries;
}

namespace {

ProcessResult spawn_and_wait(const std::vector<std::string>& argv, bool search_path, const std::string& input) {
  TempDir outputs;
  const fs::path in_file = outputs.path() / "in";
  const fs::path out_file = outputs.path() / "out";
  const fs::path err_file = outputs.path() / "err";
  // Input comes from a finished file and output goes to files, so neither side can block on a full
  // pipe, however much is written. The folder must outlive the child and both reads at the end.
  write_file(in_file, input);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> copies = argv;
  std::vector<char*> pointers;
  for (std::string& arg : copies) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  pid_t child = -1;
  const int spawned = search_path ? posix_spawnp(&child, pointers[0], &actions, nullptr, pointers.data(), environ)
                                  : posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ProcessResult result;
  if (spawned != 0) return result;
  int status = 0;
  waitpid(child, &status, 0);
  // A normal exit gives its own code and a signal gives 128 plus its number, as shells do:
  // SIGKILL, 9, becomes 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(out_file);
  result.err = read_file(err_file);
  return result;
}

}  // namespace

ProcessResult run_backend(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv{TESSEL_BACKEND_EXECUTABLE};
  argv.insert(argv.end(), args.begin(), args.end());
  return spawn_and_wait(argv, false, input);
}

ProcessResult run_program(const std::vector<std::string>& argv) { return spawn_and_wait(argv, true, ""); }

bool program_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string folders = path;
  std::size_t start = 0;
  // With <= an empty last entry is still looked at. For "/a:" the size is 3: the first round ends
  // at 2, start becomes 3, and the second round tests an empty folder, which leaves the bare name,
  // relative to the working directory.
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

PublishRequest OtaTest::request(const std::string& version) const {
  // A folder that already has its index.html is left alone, so changes a test made to the bundle
  // survive into the next request.
  if (!fs::exists(bundle_.path() / "index.html")) write_bundle_folder(bundle_.path());
  PublishRequest request;
  request.folder = bundle_.path();
  request.version = version;
  return request;
}

PublishedBundle OtaTest::publish(const PublishRequest& request) {
  return publish_bundle(app_->database(), OtaPaths(data_dir()), *clock_, request);
}

PublishedBundle OtaTest::publish(const std::string& version, const std::string& min_binary_version,
                                 const std::string& channel) {
  PublishRequest publish_request = request(version);
  publish_request.min_binary_version = min_binary_version;
  publish_request.channel = channel;
  return publish(publish_request);
}

}  // namespace tessel::backend::testing
