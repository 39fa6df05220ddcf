// Entry names of a bundle archive are UTF-8 text (the publisher writes them
// so, in pax headers). libarchive hands names over through the process's
// narrow character set: on Windows an ANSI or OEM code page that cannot hold
// most non-Latin names, on Linux whatever the user's locale is. These read
// and write them as UTF-8 whatever that set is.
#pragma once

#include <memory>
#include <optional>
#include <string>

struct archive_entry;

namespace tessel::updater {

// Held from before an archive reader or writer is made until it is freed, on
// the thread that uses it: libarchive settles the character set it converts
// names through once per archive. On Linux it gives this thread a UTF-8
// character set for that time; on Windows there is nothing to do (names are
// read in UTF-16 there).
class ArchiveNameScope {
 public:
  ArchiveNameScope();
  ~ArchiveNameScope();
  ArchiveNameScope(const ArchiveNameScope&) = delete;
  ArchiveNameScope& operator=(const ArchiveNameScope&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The entry's path as UTF-8, or nothing when it has none that is text.
std::optional<std::string> archive_entry_name_utf8(archive_entry* entry);

}  // namespace tessel::updater
