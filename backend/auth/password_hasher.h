// Argon2id password hashes (libsodium's self-describing "$argon2id$…"
// strings). Hashing is deliberately slow and memory-hungry, so the number of
// hashes running at once is capped: a burst of sign-ins cannot exhaust memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <semaphore>
#include <string>
#include <string_view>

namespace tessel::backend {

// Sign-in refuses longer passwords, so no account may have one.
inline constexpr std::size_t kMaxPasswordBytes = 1024;

// Argon2id at the interactive cost takes 64 MiB per hash.
inline constexpr std::ptrdiff_t kMaxConcurrentPasswordHashes = 4;
using PasswordHashSlots = std::counting_semaphore<kMaxConcurrentPasswordHashes>;

struct PasswordHashCost {
  unsigned long long ops_limit;
  std::size_t mem_limit;

  // The production cost: libsodium's interactive limits.
  static PasswordHashCost interactive();
  // The cheapest cost libsodium allows; for tests only.
  static PasswordHashCost minimal();
};

class PasswordHasher {
 public:
  explicit PasswordHasher(PasswordHashCost cost);

  // Throws std::runtime_error when hashing fails (out of memory).
  std::string hash(std::string_view password) const;

  // Whether `password` matches `stored_hash`; false for a damaged hash.
  bool verify(std::string_view stored_hash, std::string_view password) const;

  // Spends the time of one verification against a hash of nothing, so a
  // sign-in with an unknown e-mail takes as long as one with a wrong password.
  void verify_nothing(std::string_view password) const;

  // Verifications run so far (verify_nothing included): lets a check show
  // that refused sign-ins cost no hashing.
  std::uint64_t verifications() const { return verifications_.load(); }

 private:
  PasswordHashCost cost_;
  std::string dummy_hash_;
  mutable PasswordHashSlots slots_{kMaxConcurrentPasswordHashes};
  mutable std::atomic<std::uint64_t> verifications_{0};
};

}  // namespace tessel::backend
