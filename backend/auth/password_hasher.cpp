/*
 * Hashes and checks passwords with libsodium, holding one semaphore slot for the length of each
 * computation. The stored string carries its own salt and cost, so a check needs only that string
 * and the password. The constructor prepares a dummy hash, which stands in when there is no
 * account to check against.
 */
#include "backend/auth/password_hasher.h"

#include <sodium.h>

#include <stdexcept>

#include "backend/util/random.h"

namespace tessel::backend {

namespace {

// Releases a hashing slot however the work ends.
class SlotGuard {
 public:
  explicit SlotGuard(PasswordHashSlots& slots) : slots_(slots) { slots_.acquire(); }
  ~SlotGuard() { slots_.release(); }
  // A copy would release the same slot a second time and raise the cap.
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;

 private:
  PasswordHashSlots& slots_;
};

}  // namespace

PasswordHashCost PasswordHashCost::interactive() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHashCost PasswordHashCost::minimal() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

PasswordHasher::PasswordHasher(PasswordHashCost cost) : cost_(cost) {
  // libsodium must be ready before the first hash. The dummy is made at the same cost as real
  // hashes, so checking against either takes equally long.
  require_sodium();
  dummy_hash_ = hash(random_hex(16));
}

std::string PasswordHasher::hash(std::string_view password) const {
  char out[crypto_pwhash_STRBYTES];
  const SlotGuard slot(slots_);
  if (crypto_pwhash_str(out, password.data(), password.size(), cost_.ops_limit, cost_.mem_limit) != 0) {
    throw std::runtime_error("password hashing failed (out of memory)");
  }
  return out;
}

bool PasswordHasher::verify(std::string_view stored_hash, std::string_view password) const {
  // A string_view need not end in a zero byte, but libsodium reads the stored hash as a C string.
  const std::string terminated(stored_hash);
  ++verifications_;
  const SlotGuard slot(slots_);
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

void PasswordHasher::verify_nothing(std::string_view password) const { (void)verify(dummy_hash_, password); }

}  // namespace tessel::backend
