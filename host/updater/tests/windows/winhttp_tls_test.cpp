// HTTPS through WinHTTP and the Windows certificate store, against the
// static servers of https_server.py that scripts/test-windows.sh starts on
// loopback: one with a certificate from a test CA that is trusted while the
// test runs (in the test's own Wine prefix), one that nobody vouches for.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/updater/file_system.h"
#include "host/updater/http_fetch.h"

namespace tessel::updater {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The test CA in the current user's root store for the test's duration.
// Wine's registry stores write changes only when committed, and remove a
// certificate for good only through a context found in the store.
class TrustedRoot {
 public:
  explicit TrustedRoot(const std::string& der)
      : store_(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root")) {
    PCCERT_CONTEXT added = nullptr;
    if (!store_ ||
        !CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                          static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, &added))
      return;
    DWORD size = sizeof hash_;
    added_ = CertGetCertificateContextProperty(added, CERT_SHA1_HASH_PROP_ID, hash_, &size) && size == sizeof hash_;
    CertFreeCertificateContext(added);
    if (!CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr)) remove();
  }
  ~TrustedRoot() {
    remove();
    if (store_) CertCloseStore(store_, 0);
  }
  TrustedRoot(const TrustedRoot&) = delete;
  TrustedRoot& operator=(const TrustedRoot&) = delete;
  bool added() const { return added_; }

 private:
  void remove() {
    if (!added_) return;
    added_ = false;
    CRYPT_HASH_BLOB blob{sizeof hash_, hash_};
    if (PCCERT_CONTEXT found =
            CertFindCertificateInStore(store_, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob, nullptr))
      CertDeleteCertificateFromStore(found);
    CertControlStore(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
  }

  HCERTSTORE store_;
  BYTE hash_[20] = {};
  bool added_ = false;
};

Result<HttpAnswer> get(const std::string& url, bool https_only) {
  HttpGet request;
  request.url = url;
  request.https_only = https_only;
  request.max_body_bytes = 16 << 20;
  request.timeout = std::chrono::seconds(30);
  const Cancellation never;
  return http_get(request, never);
}

TEST(WinHttpTls, TransfersFromATrustedServerAndRefusesTheRest) {
  const std::string folder = environment("TESSEL_TEST_HTTPS_FOLDER");
  const std::string trusted = environment("TESSEL_TEST_HTTPS_ORIGIN");
  const std::string stranger = environment("TESSEL_TEST_HTTPS_STRANGER_ORIGIN");
  const std::string plain = environment("TESSEL_TEST_HTTPS_PLAIN_URL");
  if (folder.empty() || trusted.empty() || stranger.empty() || plain.empty())
    GTEST_SKIP() << "no test HTTPS servers here (scripts/test-windows.sh starts them)";
  if (!under_wine()) GTEST_SKIP() << "trusting a test CA would ask the user on Windows; this runs in a Wine prefix";

  auto fs = real_file_system();
  const auto der = fs->read_file(path_from_utf8(folder) / "ca.der", 64 * 1024);
  ASSERT_TRUE(der) << der.error().text();
  const auto payload = fs->read_file(path_from_utf8(folder) / "www" / "payload.bin", 16 << 20);
  ASSERT_TRUE(payload) << payload.error().text();
  const TrustedRoot root(der.value());
  ASSERT_TRUE(root.added()) << "error " << GetLastError();

  // Several megabytes over TLS, byte for byte.
  auto got = get(trusted + "/payload.bin", true);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(got.value().status, 200);
  EXPECT_EQ(got.value().body.size(), payload.value().size());
  EXPECT_TRUE(got.value().body == payload.value());

  // Certificates the store does not vouch for: an unknown issuer, and a
  // trusted certificate for another name (it names only 127.0.0.1). Windows
  // reports them as a certificate failure, Wine as a failed channel.
  const std::string port = trusted.substr(trusted.rfind(':') + 1);
  for (const std::string& url : {stranger + "/payload.bin", "https://localhost:" + port + "/payload.bin"}) {
    auto refused = get(url, true);
    ASSERT_FALSE(refused) << url;
    const std::string text = refused.error().text();
    EXPECT_TRUE(text.starts_with("network error: SSL peer certificate or SSH remote key was not OK: ") ||
                text.starts_with("network error: SSL connect error: "))
        << url << ": " << text;
  }

  // From https down to http: not followed when https is required (Windows
  // hands back the redirect, Wine fails it), followed (to a closed port)
  // when it is not.
  auto kept = get(trusted + "/to-plain", true);
  if (kept) EXPECT_EQ(kept.value().status, 302);
  else EXPECT_EQ(kept.error().text(), "network error: redirect refused (from https to http, or past the fifth)");
  auto followed = get(trusted + "/to-plain", false);
  ASSERT_FALSE(followed);
  EXPECT_EQ(followed.error().text(), "network error: Couldn't connect to server") << plain;
}

}  // namespace
}  // namespace tessel::updater
