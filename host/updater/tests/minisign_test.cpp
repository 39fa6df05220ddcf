// Signatures made by the real minisign tool verify; everything else that
// could pass for one is refused with its reason.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/updater/minisign.h"
#include "host/updater/tests/test_support.h"

namespace tessel::updater {
namespace {

using testing::read_text;
using testing::write_text;

namespace fs = std::filesystem;

// Tests verify_minisign against the real minisign tool and against hand-made texts. The peer tests
// run the tool through the shell in a temporary folder: it makes keys and signatures for the
// verifier to accept or refuse, and in turn judges a signature made by the in-process test signer.
// The text tests need no tool and cover malformed signatures and harmless differences in line
// ends. Paths are put in single quotes so that the shell takes spaces in them literally.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Returns 0 on success. Input comes from /dev/null, so a tool that asks a question gets an end of
// file instead of waiting for a terminal.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1 </dev/null").c_str()); }

// The key line of a minisign .pub file.
std::string key_of(const fs::path& pub) {
  const std::string text = read_text(pub);
  // The key follows the comment line, so it starts after the first line end. In a text without
  // one, npos + 1 wraps to 0 and the whole text is returned.
  const auto start = text.find('\n') + 1;
  return text.substr(start, text.find('\n', start) - start);
}

class MinisignPeer : public ::testing::Test {
 protected:
  // Skipping here also skips the test body, so without the tool the peer tests do not run at all.
  // The second key pair exists to make signatures that do not belong to the first public key.
  void SetUp() override {
    if (std::string(TESSEL_MINISIGN).empty()) GTEST_SKIP() << "minisign is not installed";
    minisign_ = TESSEL_MINISIGN;
    for (const char* name : {"one", "two"}) {
      ASSERT_EQ(run(minisign_ + " -G -W -p " + quoted(dir_.path() / (std::string(name) + ".pub")) + " -s " +
                    quoted(dir_.path() / (std::string(name) + ".key"))),
                0);
    }
    archive_ = testing::make_bundle_archive("signed");
    write_text(dir_.path() / "bundle.tar.gz", archive_);
  }

  // Signs bundle.tar.gz with key `name`; returns the signature text.
  std::string sign(const std::string& name, const std::string& extra = "") {
    // The suffix keeps a legacy signature from overwriting the normal one made with the same key.
    const fs::path out = dir_.path() / (name + (extra.empty() ? "" : "-legacy") + ".minisig");
    EXPECT_EQ(run(minisign_ + " -S " + extra + " -s " + quoted(dir_.path() / (name + ".key")) + " -m " +
                  quoted(dir_.path() / "bundle.tar.gz") + " -x " + quoted(out) + " -t 'tessel 0.3.0'"),
              0);
    return read_text(out);
  }

  std::string key(const std::string& name) { return key_of(dir_.path() / (name + ".pub")); }

  testing::TempDir dir_;
  std::string minisign_;
  std::string archive_;
};

TEST_F(MinisignPeer, AcceptsTheToolsSignaturesAndRefusesForgeries) {
  const std::string good = sign("one");
  std::string changed_comment = good;
  // Both texts are 12 characters long, so only the trusted comment changes and every signature
  // line stays as the tool wrote it.
  changed_comment.replace(changed_comment.find("tessel 0.3.0"), 12, "tessel 9.9.9");
  std::string changed_archive = archive_;
  // Flips a single bit in the middle and leaves the length alone.
  changed_archive[archive_.size() / 2] ^= 0x01;

  struct Case {
    const char* name;
    std::string data;
    std::string signature;
    std::string key;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"raw text", archive_, good, key("one"), ""},
      {"base64 text", archive_, testing::base64(good), key("one"), ""},
      {"another key", archive_, sign("two"), key("one"),
       "signature verification failed: the signature was made with another key (key id mismatch)"},
      {"legacy form", archive_, sign("one", "-l"), key("one"),
       "signature verification failed: legacy signatures over the raw file are not accepted"},
      {"changed trusted comment", archive_, changed_comment, key("one"),
       "signature verification failed: the trusted comment's signature does not match"},
      {"changed archive byte", changed_archive, good, key("one"),
       "signature verification failed: the signature does not match the archive"},
      {"bad public key", archive_, good, "not-a-key", "signature verification failed: invalid public key: "},
  };
  for (const Case& c : cases) {
    auto verified = verify_minisign(c.data, c.signature, c.key);
    if (c.error.empty()) {
      EXPECT_TRUE(verified) << c.name << ": " << verified.error().text();
    } else {
      ASSERT_FALSE(verified) << c.name;
      // rfind with position 0 matches only at the very start, so this is a prefix test; the
      // wording after the prefix may vary.
      EXPECT_EQ(verified.error().text().rfind(c.error, 0), 0u) << c.name << ": " << verified.error().text();
    }
  }
}

TEST_F(MinisignPeer, TheToolAcceptsTheTestSigner) {
  // The other suites sign in-process; the tool is the judge of that signer.
  const auto signer = testing::SigningKey::generate();
  write_text(dir_.path() / "test.pub", "untrusted comment: test\n" + signer.public_base64() + "\n");
  // Written under the archive's name plus .minisig, where the tool looks when no signature file is
  // named.
  write_text(dir_.path() / "bundle.tar.gz.minisig", signer.sign(archive_));
  EXPECT_EQ(
      run(minisign_ + " -V -q -p " + quoted(dir_.path() / "test.pub") + " -m " + quoted(dir_.path() / "bundle.tar.gz")),
      0);
}

TEST(MinisignText, RefusesMalformedSignatureTexts) {
  const auto signer = testing::SigningKey::generate();
  const std::string data = "archive";
  const std::string good = signer.sign(data);
  struct Case {
    std::string signature;
    std::string error;
  };
  // The cases fail at successive stages: decoding, character set, number of lines, then the
  // content of a line. The cut text uses rfind because "untrusted comment" in the first line
  // contains the same words; the last match is the trusted comment line.
  const Case cases[] = {
      {"!!!not base64!!!", "signature verification failed: base64 decode failed: "},
      {testing::base64("\xff\xfe untrusted"), "signature verification failed: signature is not valid UTF-8: "},
      {testing::base64("hello"), "signature verification failed: invalid signature format: expected 4 lines"},
      {good.substr(0, good.rfind("trusted comment")), "signature verification failed: invalid signature format: "},
      {"untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n",
       "signature verification failed: invalid signature format: signature line has the wrong length"},
      {std::string("untrusted comment: x\n") + "RUQ=\n" + "not trusted\nAAAA\n",
       "signature verification failed: invalid signature format: missing trusted comment line"},
  };
  for (const Case& c : cases) {
    auto verified = verify_minisign(data, c.signature, signer.public_base64());
    ASSERT_FALSE(verified) << c.signature;
    EXPECT_EQ(verified.error().text().rfind(c.error, 0), 0u) << verified.error().text();
  }
  // CRLF line ends and a missing final line end are the same signature.
  std::string crlf;
  // Turns each "\n" into "\r\n" and copies every other character unchanged.
  for (char ch : good) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  EXPECT_TRUE(verify_minisign(data, crlf, signer.public_base64()));
  EXPECT_TRUE(verify_minisign(data, good.substr(0, good.size() - 1), signer.public_base64()));
}

}  // namespace
}  // namespace tessel::updater
