// A minisign key pair made for a test, and signature files made with it.
#pragma once

#include <sodium.h>

#include <string>

#include "utils/files/base64.h"

namespace vextral::testing {

class MinisignKey {
 public:
  explicit MinisignKey(std::string key_id = "KEYID123") : id_(std::move(key_id)) {
    if (sodium_init() < 0) abort();
    crypto_sign_keypair(pk_, sk_);
  }

  // The two-line public-key file.
  std::string public_key_file() const {
    std::string raw = "Ed" + id_ + std::string(reinterpret_cast<const char*>(pk_), sizeof pk_);
    return "untrusted comment: minisign public key\n" + base64_encode(raw) + "\n";
  }

  // The four-line signature file; prehashed: the "ED" form over BLAKE2b-512.
  std::string sign(const std::string& data, bool prehashed = true,
                   const std::string& trusted = "timestamp:1700000000\tfile:pkg") const {
    std::string message = data;
    if (prehashed) {
      unsigned char hash[crypto_generichash_BYTES_MAX];
      crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), nullptr, 0);
      message.assign(reinterpret_cast<const char*>(hash), sizeof hash);
    }
    std::string sig = detached(message);
    std::string global = detached(sig + trusted);
    return "untrusted comment: signature\n" + base64_encode((prehashed ? "ED" : "Ed") + id_ + sig) +
           "\ntrusted comment: " + trusted + "\n" + base64_encode(global) + "\n";
  }

 private:
  std::string detached(const std::string& message) const {
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), sk_);
    return std::string(reinterpret_cast<const char*>(sig), sizeof sig);
  }

  std::string id_;
  unsigned char pk_[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk_[crypto_sign_SECRETKEYBYTES];
};

}  // namespace vextral::testing
