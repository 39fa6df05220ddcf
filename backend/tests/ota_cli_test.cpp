// The signing-key and publish commands of the real executable, and the
// signatures they make checked by minisign itself.
#include <gtest/gtest.h>
#include <sodium.h>

#include "backend/app/command_line.h"
#include "backend/ota/minisign_keys.h"
#include "backend/ota/ota_command_line.h"
#include "backend/ota/ota_paths.h"
#include "ota_test_support.h"

namespace tessel::backend::testing {
namespace {

namespace fs = std::filesystem;

// Runs the backend executable as its own process to create a key and publish a bundle, then checks
// the results from outside: in its output, with minisign, and over HTTP from a server started
// afterwards on the same data folder. The helpers turn the stored secret key into several
// encodings, which the tests search for in output and answers. The parser tests call
// parse_command_line in-process instead, and the last two tests pin down exit codes and when a
// data folder may be created.
std::string base64(const std::uint8_t* bytes, std::size_t length) {
  // The encoded length from sodium includes the closing NUL: 64 bytes need 88 characters plus one.
  // The resize below cuts the string back to the text, as a NUL left inside it would keep any
  // search from matching.
  std::string text(sodium_base64_encoded_len(length, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// Two digits per byte plus the NUL that sodium writes, so 32 bytes fill 65 characters; pop_back
// then leaves the 64 digits.
std::string hex(const std::uint8_t* bytes, std::size_t length) {
  std::string text(length * 2 + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes, length);
  text.pop_back();
  return text;
}

// Every form in which the secret key could plausibly leak.
std::vector<std::string> secret_forms(const fs::path& secret_key_file) {
  const std::string file = read_file(secret_key_file);
  const MinisignKeyPair keys = parse_minisign_secret_key_file(file);
  // The key is the line after the comment line. Its final line break is dropped so that a leak in
  // the middle of other text is found too.
  std::string key_line = file.substr(file.find('\n') + 1);
  key_line.pop_back();
  // The 64-byte libsodium key is the 32-byte seed followed by the public key, so the seed alone is
  // enough to sign and is searched for separately. Its base64 is no substring of the longer one:
  // 32 is not a multiple of 3, so the last group differs. The raw form is built with an explicit
  // length because the bytes may contain zeros.
  return {key_line, base64(keys.secret_key.data(), 64), base64(keys.secret_key.data(), 32),
          hex(keys.secret_key.data(), 32), std::string(reinterpret_cast<const char*>(keys.secret_key.data()), 32)};
}

// Leaves the server off until a test calls start(), so client() is of use only after that.
class OtaCommandTest : public OtaTest {
 protected:
  void SetUp() override {}  // the commands run first, the server after

  // Rewrites the bundle folder on each call and passes --create, since no server has run on the
  // data folder beforehand. The notes are not ASCII, so they also test that UTF-8 survives the
  // argument list, the stored record and the JSON answer.
  ProcessResult publish_command(const std::string& version) {
    write_bundle_folder(bundle_.path());
    return run_backend({"publish", "--data", data_dir().string(), "--dir", bundle_.path().string(), "--version",
                        version, "--notes=第一版", "--channel", "stable", "--min-binary", "0.2.1", "--create"});
  }
};

// The first run has to create the key and the second has to load it; equal output proves that the
// key was kept. The permission change comes last because it makes the key unusable for later runs.
TEST_F(OtaCommandTest, SigningKeyPrintsOnlyThePublicKeyAndKeepsIt) {
  const ProcessResult first = run_backend({"signing-key", "--data", data_dir().string()});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  // Comparing the whole size also rules out a label or a warning on standard output, where a
  // script would read the key.
  ASSERT_EQ(first.out.size(), 57u) << first.out;  // 56 base64 characters and a line break
  const std::string key = first.out.substr(0, 56);
  std::array<std::uint8_t, 43> decoded{};
  std::size_t length = 0;
  // With no characters to ignore and no end pointer, sodium accepts the text only if it is base64
  // to the last character. 56 characters carry 56 / 4 * 3 = 42 bytes: 2 for the algorithm, 8 for
  // the key id and 32 for the key.
  ASSERT_EQ(sodium_base642bin(decoded.data(), decoded.size(), key.data(), key.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  EXPECT_EQ(length, 42u);
  EXPECT_EQ(decoded[0], 'E');
  EXPECT_EQ(decoded[1], 'd');

  const OtaPaths paths(data_dir());
  // The output keeps its line break in this comparison, so the file must end right after the key
  // with a single break too.
  EXPECT_EQ(read_file(paths.public_key()).substr(read_file(paths.public_key()).find('\n') + 1), first.out);
  // Written as --data=value this time, so both spellings must lead to the same folder.
  const ProcessResult second = run_backend({"signing-key", "--data=" + data_dir().string()});
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.out, first.out);

  // Both runs are searched, because creating a key and loading one could leak it in different
  // places.
  for (const std::string& secret : secret_forms(paths.secret_key())) {
    for (const ProcessResult* run : {&first, &second}) {
      EXPECT_EQ(run->out.find(secret), std::string::npos);
      EXPECT_EQ(run->err.find(secret), std::string::npos);
    }
  }

  // A key file others may read stops the command, and says why.
  fs::permissions(paths.secret_key(), fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  const ProcessResult refused = run_backend({"signing-key", "--data", data_dir().string()});
  // A refusal at run time gives 1, while a mistake in the arguments gives 2. Standard output stays
  // empty, so a caller that captures it can't take an error text for a key.
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_TRUE(refused.out.empty());
  EXPECT_NE(refused.err.find("chmod 600"), std::string::npos) << refused.err;
}

// Follows one bundle from the command to the server to minisign, so the signature is judged by a
// program that shares no code with the backend's tests.
TEST_F(OtaCommandTest, MinisignVerifiesWhatPublishSignedAndTheServerServes) {
  if (!program_on_path("minisign")) GTEST_SKIP() << "minisign is not on PATH; the real-peer check needs it";
  const ProcessResult published = publish_command("0.2.2");
  ASSERT_EQ(published.exit_code, 0) << published.err;
  const nlohmann::json record = nlohmann::json::parse(published.out);
  EXPECT_EQ(record.at("version"), "0.2.2");
  EXPECT_EQ(record.at("public_key").get<std::string>().size(), 56u);

  // Started only after the command has exited, so the release can reach the server only through
  // the data folder.
  start();
  // The host version equals the --min-binary of the bundle, the lowest one that may still be
  // offered it.
  const auto check = client().Get("/api/ota/check/0?binary_version=0.2.1&platform=windows&arch=x86_64");
  ASSERT_TRUE(check);
  ASSERT_EQ(check->status, 200);
  const nlohmann::json manifest = json_body(check);
  EXPECT_EQ(manifest.at("sequence"), record.at("sequence"));
  EXPECT_EQ(manifest.at("notes"), "第一版");
  const std::string url = manifest.at("url");
  // The manifest holds an absolute URL. Only the part from /api/ on is requested, as the client
  // already knows its host and port.
  const auto download = client().Get(url.substr(url.find("/api/")).c_str());
  ASSERT_TRUE(download);
  ASSERT_EQ(download->status, 200);

  TempDir peer;
  const fs::path archive = peer.path() / "bundle.tar.gz";
  const fs::path signature = peer.path() / "bundle.tar.gz.minisig";
  write_file(archive, download->body);
  write_file(signature, manifest.at("signature"));
  const OtaPaths paths(data_dir());
  // Checks any file against whatever the signature file holds at that moment, with the public key
  // file the backend wrote.
  const auto verify = [&](const fs::path& file) {
    return run_program(
        {"minisign", "-V", "-p", paths.public_key().string(), "-m", file.string(), "-x", signature.string()});
  };
  const ProcessResult verified = verify(archive);
  EXPECT_EQ(verified.exit_code, 0) << verified.out << verified.err;

  // Not vacuous: one changed byte fails.
  std::string tampered = download->body;
  // Flips the lowest bit of the middle byte, so the length stays the same and only the content can
  // make the check fail.
  tampered[tampered.size() / 2] ^= 0x01;
  write_file(peer.path() / "tampered.tar.gz", tampered);
  EXPECT_NE(verify(peer.path() / "tampered.tar.gz").exit_code, 0);

  // The key file is minisign's own secret key format: minisign signs with it.
  write_file(peer.path() / "note.txt", "signed by minisign with the backend's key");
  // Writes over the bundle's signature file, so both archive checks must be done before this step.
  // Verifying the note afterwards also shows that the stored secret and public keys belong
  // together.
  const ProcessResult signed_by_peer = run_program({"minisign", "-S", "-s", paths.secret_key().string(), "-m",
                                                    (peer.path() / "note.txt").string(), "-x", signature.string()});
  ASSERT_EQ(signed_by_peer.exit_code, 0) << signed_by_peer.err;
  EXPECT_EQ(verify(peer.path() / "note.txt").exit_code, 0);

  // The secret appears in no output and no answer.
  const auto web = client().Get("/api/ota/manifest-web");
  ASSERT_TRUE(web);
  for (const std::string& secret : secret_forms(paths.secret_key())) {
    for (const std::string* text : {&published.out, &published.err, &check->body, &web->body, &download->body}) {
      EXPECT_EQ(text->find(secret), std::string::npos);
    }
  }
}

TEST(OtaCommandLine, ReadsBothSubcommandsAndLeavesTheServerLineAlone) {
  // Answers every lookup with nothing, so the parsed result depends on the arguments alone.
  const auto none = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  // Mixes "--name value" with "--name=value", and ends with the flag that takes no value.
  const ParsedCommandLine publish =
      parse_command_line({"publish", "--data", "d", "--dir=ui/dist", "--version", "0.2.2", "--min-binary=0.2.0",
                          "--notes", "n", "--channel", "beta", "--build-id", "20260301080000", "--mandatory"},
                         none);
  // Stops here if no subcommand was recognised, since the next line dereferences the optional.
  ASSERT_TRUE(publish.ota_command);
  const OtaCommand& command = *publish.ota_command;
  EXPECT_EQ(command.kind, OtaCommandKind::publish);
  EXPECT_EQ(command.data_dir, "d");
  EXPECT_EQ(command.publish.folder, "ui/dist");
  EXPECT_EQ(command.publish.version, "0.2.2");
  EXPECT_EQ(command.publish.min_binary_version, "0.2.0");
  EXPECT_EQ(command.publish.notes, "n");
  EXPECT_EQ(command.publish.channel, "beta");
  EXPECT_EQ(command.publish.build_id, "20260301080000");
  EXPECT_TRUE(command.publish.mandatory);

  const OtaCommand defaults =
      *parse_command_line({"publish", "--data", "d", "--dir", "x", "--version", "1.0.0"}, none).ota_command;
  EXPECT_EQ(defaults.publish.min_binary_version, "0.2.1");
  EXPECT_EQ(defaults.publish.channel, "stable");
  EXPECT_FALSE(defaults.publish.notes);
  EXPECT_FALSE(defaults.publish.mandatory);
  EXPECT_EQ(parse_command_line({"signing-key", "--data", "d"}, none).ota_command->kind, OtaCommandKind::signing_key);
  // Help works without the options that are otherwise required; the same line without --help would
  // be a UsageError.
  EXPECT_TRUE(parse_command_line({"publish", "--help"}, none).ota_command->show_help);
  EXPECT_FALSE(parse_command_line({"--data", "d"}, none).ota_command);

  // Each row breaks one rule of an otherwise complete command: a required option left out, a
  // malformed version, channel or build id, a value given to a flag or missing from an option, a
  // stray word, or an option of another command.
  const std::vector<std::vector<std::string>> mistakes = {
      {"publish", "--dir", "x", "--version", "1.0.0"},
      {"publish", "--data", "d", "--version", "1.0.0"},
      {"publish", "--data", "d", "--dir", "x"},
      {"publish", "--data", "d", "--dir", "x", "--version", "1.0"},
      {"publish", "--data", "d", "--dir", "x", "--version", "1.0.0", "--min-binary", "0.2"},
      {"publish", "--data", "d", "--dir", "x", "--version", "1.0.0", "--channel", "a b"},
      {"publish", "--data", "d", "--dir", "x", "--version", "1.0.0", "--build-id", "today"},
      {"publish", "--data", "d", "--dir", "x", "--version", "1.0.0", "--mandatory=yes"},
      {"publish", "--data", "d", "--dir", "x", "--version", "1.0.0", "--notes"},
      {"publish", "--data", "d", "--dir", "x", "--version", "1.0.0", "extra"},
      {"publish", "--data", "d", "--dir", "x", "--version", "1.0.0", "--port", "1"},
      {"signing-key"},
      {"signing-key", "--data", ""},
      {"signing-key", "--data", "d", "--dir", "x"},
  };
  for (const auto& args : mistakes) {
    // Joined only for the failure message, to show which row was accepted.
    std::string joined;
    for (const auto& arg : args) joined += arg + " ";
    EXPECT_THROW(parse_command_line(args, none), UsageError) << joined;
  }
}

TEST(OtaCommandLine, PublishMistakesExitWithUsageAndFailuresWithOne) {
  TempDir folder;
  // --dir is missing and the version has two parts instead of three; either is enough for a usage
  // error.
  const ProcessResult usage = run_backend({"publish", "--data", folder.path().string(), "--version", "1.0"});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_NE(usage.err.find("usage:"), std::string::npos);
  // The arguments are well formed, and --create gets past the missing data folder. What fails is
  // the bundle folder, which was never made, so the message must name index.html.
  const ProcessResult failure = run_backend({"publish", "--data", (folder.path() / "data").string(), "--dir",
                                             (folder.path() / "empty").string(), "--version", "1.0.0", "--create"});
  EXPECT_EQ(failure.exit_code, 1);
  EXPECT_NE(failure.err.find("index.html"), std::string::npos) << failure.err;
}

TEST(OtaCommandLine, PublishRefusesAMissingDataFolderUnlessAskedToCreateIt) {
  TempDir folder;
  write_bundle_folder(folder.path() / "ui");
  const fs::path typo = folder.path() / "dta";
  const ProcessResult refused =
      run_backend({"publish", "--data", typo.string(), "--dir", (folder.path() / "ui").string(), "--version", "1.0.0"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("--create"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(typo));  // no folder, so no signing key nobody trusts

  // The same command with --create added, which shows that the missing folder was the only
  // obstacle.
  const ProcessResult created = run_backend(
      {"publish", "--data", typo.string(), "--dir", (folder.path() / "ui").string(), "--version", "1.0.0", "--create"});
  EXPECT_EQ(created.exit_code, 0) << created.err;
  EXPECT_TRUE(fs::exists(typo / kDatabaseFileName));
}

}  // namespace
}  // namespace tessel::backend::testing
