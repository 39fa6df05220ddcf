#include "host/updater/archive_names.h"

#include <archive_entry.h>

#include "host/updater/windows/system_error_text.h"

namespace tessel::updater {

// libarchive keeps names it read as UTF-8 in UTF-16 here; its own UTF-8 form
// goes through the ANSI code page and loses what that page lacks.
struct ArchiveNameScope::State {};

ArchiveNameScope::ArchiveNameScope() = default;
ArchiveNameScope::~ArchiveNameScope() = default;

std::optional<std::string> archive_entry_name_utf8(archive_entry* entry) {
  const wchar_t* name = archive_entry_pathname_w(entry);
  if (!name) return std::nullopt;
  return windows::utf8_from_wide(name);
}

}  // namespace tessel::updater
