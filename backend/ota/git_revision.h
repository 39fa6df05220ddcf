// The source revision a bundle was built from, for its manifest's `commit`.
#pragma once

#include <filesystem>
#include <string>

namespace tessel::backend {

// The commit checked out in the git repository that holds `folder` (hex
// digits), or the empty text when there is none or git is not installed.
// Runs git directly with a fixed argument list, never through a shell.
std::string git_head_commit(const std::filesystem::path& folder);

}  // namespace tessel::backend
