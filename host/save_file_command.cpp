/*
 * Carries out the page's request to save text to a file. The suggested name is cleaned, the
 * platform asks the user for a path, and the content is written there. The path arrives in a later
 * callback, so the content and the responder are kept alive inside it.
 */
#include "host/save_file_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tessel::host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::size_t kMaxFileNameBytes = 120;
constexpr const char* kFallbackName = "tessel-export";

// Written beside the target and moved over it: an existing file is replaced
// whole or not at all.
Result<void> write_file(const fs::path& path, const std::string& content) {
  fs::path temporary = path;
  // "a.csv" becomes "a.csv.part" in the same folder, so the rename stays within one volume.
  temporary += ".part";
  {
    // Binary mode keeps the page's line endings as they are. The enclosing block closes the stream
    // before the rename, since Windows does not normally rename an open file.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return Error::write_failed("无法写入文件: " + path.string());
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    // Checked after the flush, so an error held back by buffering, such as a full disk, shows up
    // here.
    if (!out) {
      out.close();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return Error::write_failed("写入文件失败: " + path.string());
    }
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Error::write_failed("无法写入文件: " + path.string() + " (" + ec.message() + ")");
  }
  return success();
}

}  // namespace

std::string plain_file_name(const std::string& suggested) {
  std::string name = suggested;
  // "a/b\c.txt" gives "c.txt"; a name ending in a slash gives nothing and ends in the fallback.
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
  std::string clean;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) continue;
    clean.push_back(static_cast<char>(c));
  }
  if (clean.size() > kMaxFileNameBytes) {
    clean.resize(kMaxFileNameBytes);
    // Never end inside a UTF-8 sequence.
    while (!clean.empty() && (static_cast<unsigned char>(clean.back()) & 0xC0) == 0x80) clean.pop_back();
    // Drops the lead byte whose continuation bytes have just gone. If a three-byte character
    // begins at byte 119, its two kept bytes are removed and 118 remain.
    if (!clean.empty() && (static_cast<unsigned char>(clean.back()) & 0x80) != 0) clean.pop_back();
  }
  if (clean.empty() || clean == "." || clean == "..") return kFallbackName;
  return clean;
}

void register_save_file_command(CommandRegistry& registry, platform::Platform& platform) {
  registry.add("save_file", {{"file_name", ArgType::string}, {"content", ArgType::string}},
               [&platform](const CommandContext& context, const json& args, Responder respond) {
                 // Shared, so copying the callback does not copy the whole text.
                 auto content = std::make_shared<std::string>(args["content"].get<std::string>());
                 platform.choose_save_path(context.window_label, plain_file_name(args["file_name"].get<std::string>()),
                                           [content, respond = std::move(respond)](std::optional<fs::path> chosen) {
                                             if (!chosen) return respond(json{{"saved", false}});
                                             if (auto written = write_file(*chosen, *content); !written)
                                               return respond(written.error());
                                             respond(json{{"saved", true}, {"path", chosen->string()}});
                                           });
               });
}

}  // namespace tessel::host
