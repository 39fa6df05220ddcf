// Unpacking: a sound bundle lands byte for byte; every hostile or broken
// archive fails with its reason and writes nothing outside the folder.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>

#include "host/updater/archive_unpack.h"
#include "host/updater/tests/test_support.h"

namespace tessel::updater {
namespace {

using testing::TarEntry;
namespace fs = std::filesystem;

// At most 1,048,576 unpacked bytes and 100 entries, ample for the small archives here, so a limit
// only trips in the rows that set their own.
constexpr UnpackLimits kLimits{1 << 20, 100};

TEST(ArchiveEntryPath, KeepsPlainNamesAndRefusesTheRest) {
  struct Case {
    const char* path;
    const char* expected;  // destination, or the error text
    // Needed beside the text because an empty destination is a valid result: "./" names the
    // destination folder itself.
    bool ok;
  };
  // Parent steps are refused, not resolved: "a/.." would end up back at the root, still inside,
  // and fails all the same. Backslashes, drive prefixes and control characters are refused on
  // every platform, while empty and "." components simply drop out.
  const Case cases[] = {
      {"index.html", "index.html", true},
      {"./assets//app.js", "assets/app.js", true},
      {"./", "", true},
      {"a/./b/", "a/b", true},
      {"../x", "extraction failed: unsafe path component in archive: ../x", false},
      {"a/../../x", "extraction failed: unsafe path component in archive: a/../../x", false},
      {"a/..", "extraction failed: unsafe path component in archive: a/..", false},
      {"/etc/x", "extraction failed: absolute path in archive: /etc/x", false},
      {"a\\..\\x", "extraction failed: unsafe path component in archive: a\\..\\x", false},
      {"C:/x", "extraction failed: unsafe path component in archive: C:/x", false},
      {"a/\x01", "extraction failed: unsafe path component in archive: a/\x01", false},
  };
  for (const Case& c : cases) {
    auto destination = archive_entry_destination(c.path);
    // Must stop the test on a mismatch, since the next line reads either the value or the error
    // according to c.ok.
    ASSERT_EQ(destination.ok(), c.ok) << c.path;
    EXPECT_EQ(c.ok ? destination.value() : destination.error().text(), c.expected) << c.path;
  }
}

// Directory order is unspecified, so names are sorted before comparing. The parameter fs does not
// get in the way of fs::path: a name before :: is looked up among namespaces and types only.
std::vector<std::string> sorted_names(FileSystem& fs, const fs::path& folder) {
  std::vector<std::string> names = fs.list_directory(folder).value();
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ArchiveUnpack, WritesTheBundleByteForByte) {
  testing::TempDir dir;
  const fs::path out = dir.path() / "out";
  fs::create_directories(out);
  // The length is given because the first byte is NUL and would otherwise end the string at once.
  // The seven bytes are 00, 01, ff, a space and "png".
  const std::string binary("\x00\x01\xff png", 7);
  const auto archive =
      testing::make_tar_gz({TarEntry::file("index.html", "<p>hi</p>"), TarEntry::dir("deep/er/"),
                            TarEntry::file("deep/er/logo.png", binary), TarEntry::file("文档/说明.txt", "中文")});
  ASSERT_TRUE(unpack_bundle_archive(archive, *real_file_system(), out, kLimits));
  EXPECT_EQ(testing::read_text(out / "index.html"), "<p>hi</p>");
  EXPECT_EQ(testing::read_text(out / "deep/er/logo.png"), binary);
  // The name goes through path_from_utf8 because a path built from a plain char string is read in
  // the ANSI code page on Windows.
  EXPECT_EQ(testing::read_text(out / path_from_utf8("文档/说明.txt")), "中文");
}

// A tar stream written byte by byte, for the header encodings other tools
// produce: one ustar header (with a pax header before it when given).
std::string octal(uint64_t value, std::size_t width) {
  // Gives width - 1 zero-padded digits and a NUL: octal(0644, 8) is "0000644" plus NUL. The
  // largest 64-bit value has 22 octal digits, so 24 bytes hold it. A value must fit its field, as
  // longer text is cut from the right and loses its low digits.
  char text[24];
  std::snprintf(text, sizeof text, "%0*llo", static_cast<int>(width - 1), static_cast<unsigned long long>(value));
  return std::string(text, width - 1) + '\0';
}

// Each replacement is as long as the range it replaces, which keeps the header at 512 bytes and
// every later offset valid. Names are cut at 100 bytes, so longer ones need a pax path.
std::string ustar_header(const std::string& name, char type, std::size_t size) {
  std::string header(512, '\0');
  header.replace(0, std::min<std::size_t>(name.size(), 100), name.substr(0, 100));
  header.replace(100, 8, octal(0644, 8));
  header.replace(108, 8, octal(0, 8));
  header.replace(116, 8, octal(0, 8));
  header.replace(124, 12, octal(size, 12));
  header.replace(136, 12, octal(1700000000, 12));
  header[156] = type;
  // The literal is split so that the NUL escape does not swallow the two zeros after it as further
  // octal digits. The explicit 8 keeps the embedded NUL.
  header.replace(257, 8,
                 std::string("ustar\0"
                             "00",
                             8));
  // The checksum is defined over the header with its own field filled with spaces, so this comes
  // after all other fields are set and before the sum.
  header.replace(148, 8, std::string(8, ' '));
  unsigned sum = 0;
  // Bytes are added as unsigned; with a signed char the UTF-8 bytes of a name would subtract.
  for (unsigned char byte : header) sum += byte;
  // Six digits, NUL and space fill the eight bytes. Six digits suffice, as 512 bytes of 255 add up
  // to 130560, octal 377000.
  header.replace(148, 8, octal(sum, 7) + ' ');
  return header;
}

std::string padded(std::string data) {
  // Rounds up to whole 512-byte blocks: 6 bytes become 512, 512 stay 512, and empty content adds
  // no block.
  data.resize((data.size() + 511) / 512 * 512, '\0');
  return data;
}

std::string pax_records(const std::vector<std::pair<std::string, std::string>>& records) {
  std::string out;
  for (const auto& [key, value] : records) {
    const std::string body = " " + key + "=" + value + "\n";
    // A record's length counts its own digits, so it is searched for upwards. For path=abc the
    // body is 10 bytes: 11 fails because two digits make 12, and 12 fits, giving "12 path=abc".
    std::size_t length = body.size() + 1;
    while (std::to_string(length).size() + body.size() != length) ++length;
    out += std::to_string(length) + body;
  }
  return out;
}

// Writes no end-of-archive marker, so results can be joined; the caller appends the two zero
// blocks (1024 bytes) once at the end.
std::string tar_file(const std::string& ustar_name, const std::string& content,
                     const std::vector<std::pair<std::string, std::string>>& pax = {}) {
  std::string out;
  if (!pax.empty()) {
    const std::string records = pax_records(pax);
    // A pax header of type 'x' applies to the entry right after it, so it has to come first.
    out += ustar_header("PaxHeader/entry", 'x', records.size()) + padded(records);
  }
  return out + ustar_header(ustar_name, '0', content.size()) + padded(content);
}

la_ssize_t append_to(archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  // Reporting the full size tells libarchive that the whole block was taken.
  return static_cast<la_ssize_t>(size);
}

std::string gzipped(const std::string& data) {
  std::string out;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  // The raw format adds no framing of its own, so the hand-written tar headers reach the gzip
  // filter unchanged. It takes a single entry, which must be a regular file.
  archive_write_set_format_raw(writer);
  archive_write_open(writer, &out, nullptr, append_to, nullptr);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_write_header(writer, entry);
  archive_write_data(writer, data.data(), data.size());
  archive_entry_free(entry);
  // Closing flushes the rest of the gzip stream through append_to, so out is complete only after
  // this call.
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

// Names are UTF-8 however the archive's headers carry them and whatever the
// process's locale: the C locale, and the user's own as the desktop host
// sets it at start (an ANSI code page on Windows).
TEST(ArchiveUnpack, NonAsciiNamesUnpackExactlyInEveryHeaderEncoding) {
  const std::string icon = "资源/图标 ü.svg";
  const std::string index = tar_file("index.html", "<p>首页</p>");
  struct Case {
    const char* name;
    std::string archive;
  };
  // Where a pax path is given, the ustar name is plain ASCII, so the expected names can only come
  // from the pax record. The "ustar name only" row carries raw UTF-8 with nothing to declare its
  // encoding.
  const Case cases[] = {
      {"pax path, as the publisher writes it",
       gzipped(index + tar_file("PaxHeader/icon", "<svg/>", {{"path", icon}}) + std::string(1024, '\0'))},
      {"ustar name only", gzipped(index + tar_file(icon, "<svg/>") + std::string(1024, '\0'))},
      {"pax path marked as raw bytes",
       gzipped(index + tar_file("icon", "<svg/>", {{"hdrcharset", "BINARY"}, {"path", icon}}) +
               std::string(1024, '\0'))},
      {"libarchive's own writer", testing::make_tar_gz({TarEntry::file("index.html", "<p>首页</p>"),
                                                        TarEntry::dir("资源/"), TarEntry::file(icon, "<svg/>")})},
  };
  // A destructor does this because a failed ASSERT returns early, and later tests in the process
  // must not inherit the locale.
  struct RestoreCLocale {
    ~RestoreCLocale() { std::setlocale(LC_ALL, "C"); }
  } restore;
  for (const char* locale : {"C", ""}) {
    ASSERT_TRUE(std::setlocale(LC_ALL, locale));
    for (const Case& c : cases) {
      // With a null locale setlocale only queries, so the trace shows the locale really in effect.
      SCOPED_TRACE(std::string(c.name) + " in locale \"" + std::setlocale(LC_ALL, nullptr) + "\"");
      testing::TempDir dir;
      const fs::path out = dir.path() / "out";
      fs::create_directories(out);
      auto fs = real_file_system();
      auto unpacked = unpack_bundle_archive(c.archive, *fs, out, kLimits);
      ASSERT_TRUE(unpacked) << unpacked.error().text();
      // Comparing the whole listing also catches a garbled name created beside the right one.
      EXPECT_EQ(sorted_names(*fs, out), (std::vector<std::string>{"index.html", "资源"}));
      EXPECT_EQ(sorted_names(*fs, out / path_from_utf8("资源")), std::vector<std::string>{"图标 ü.svg"});
      EXPECT_EQ(fs->read_file(out / path_from_utf8(icon), 64).value(), "<svg/>");
    }
  }
}

TEST(ArchiveUnpack, RefusesHostileAndBrokenArchives) {
  const auto index = TarEntry::file("index.html", "x");
  // The two files unpack to 4001 bytes in 2 entries. The same archive therefore exceeds a limit of
  // 1000 bytes and a limit of 1 entry, and cut in half it serves as the truncated stream.
  const std::string sound = testing::make_tar_gz({index, TarEntry::file("app.js", std::string(4000, 'a'))});
  struct Case {
    const char* name;
    std::string archive;
    // Rows that give only "extraction failed: " leave the rest of the message open.
    std::string error;  // prefix
    UnpackLimits limits = kLimits;
  };
  // Most rows include a valid index.html, so the missing-index error cannot hide the refusal under
  // test.
  const Case cases[] = {
      {"parent step", testing::make_tar_gz({index, TarEntry::file("../x", "evil")}),
       "extraction failed: unsafe path component in archive: ../x"},
      {"absolute path", testing::make_tar_gz({index, TarEntry::file("/etc/x", "evil")}),
       "extraction failed: absolute path in archive: /etc/x"},
      {"symbolic link", testing::make_tar_gz({index, TarEntry::special("link", TarEntry::Type::symlink, "/etc")}),
       "extraction failed: unsupported entry type in archive (symbolic link): link"},
      {"hard link", testing::make_tar_gz({index, TarEntry::special("hard", TarEntry::Type::hardlink, "index.html")}),
       "extraction failed: unsupported entry type in archive (hard link): hard"},
      {"FIFO", testing::make_tar_gz({index, TarEntry::special("pipe", TarEntry::Type::fifo)}),
       "extraction failed: unsupported entry type in archive (FIFO): pipe"},
      {"device", testing::make_tar_gz({index, TarEntry::special("tty", TarEntry::Type::char_device)}),
       "extraction failed: unsupported entry type in archive (character device): tty"},
      {"truncated gzip", sound.substr(0, sound.size() / 2), "extraction failed: "},
      {"not gzip", testing::make_plain_tar({index}), "extraction failed: archive is not gzip-compressed"},
      {"not an archive", "just some text, not an archive", "extraction failed: "},
      {"empty", "", "extraction failed: "},
      {"no index.html", testing::make_tar_gz({TarEntry::file("dist/index.html", "x")}),
       "extraction failed: archive has no index.html at its top level"},
      {"unpacks too large", sound, "extraction failed: archive unpacks to more than 1000 bytes", {1000, 100}},
      {"too many entries", sound, "extraction failed: archive holds more than 1 entries", {1 << 20, 1}},
      {"file over a folder", testing::make_tar_gz({index, TarEntry::dir("a/"), TarEntry::file("a", "x")}),
       "extraction failed: archive entry collides with a folder: a"},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    // The extra "store" level gives "../x" a place to land that is still inside the temporary
    // folder, where the walk below would find it.
    const fs::path out = dir.path() / "store" / "out";
    fs::create_directories(out);
    auto unpacked = unpack_bundle_archive(c.archive, *real_file_system(), out, c.limits);
    ASSERT_FALSE(unpacked) << c.name;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(unpacked.error().text().rfind(c.error, 0), 0u) << c.name << ": " << unpacked.error().text();
    // Nothing beside the destination folder.
    std::vector<std::string> around;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      if (!entry.path().string().starts_with(out.string())) around.push_back(entry.path().string());
    // Only the "store" folder itself may remain once the destination and its contents are left
    // out.
    EXPECT_EQ(around, std::vector<std::string>{out.parent_path().string()}) << c.name;
  }
}

}  // namespace
}  // namespace tessel::updater
