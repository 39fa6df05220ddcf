#include "host/updater/archive_names.h"

#include <archive_entry.h>
#include <locale.h>

namespace tessel::updater {

struct ArchiveNameScope::State {
  locale_t utf8 = static_cast<locale_t>(0);
  locale_t previous = static_cast<locale_t>(0);
};

// Only the character-set category changes, and only for this thread: the
// rest of the process keeps the user's locale.
ArchiveNameScope::ArchiveNameScope() : state_(std::make_unique<State>()) {
  state_->utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (state_->utf8) state_->previous = uselocale(state_->utf8);
}

ArchiveNameScope::~ArchiveNameScope() {
  if (!state_->utf8) return;
  uselocale(state_->previous);
  freelocale(state_->utf8);
}

std::optional<std::string> archive_entry_name_utf8(archive_entry* entry) {
  if (const char* name = archive_entry_pathname_utf8(entry)) return std::string(name);
  // Without a UTF-8 character set (a system lacking C.UTF-8) libarchive
  // leaves the header's bytes as they came.
  if (const char* name = archive_entry_pathname(entry)) return std::string(name);
  return std::nullopt;
}

}  // namespace tessel::updater
