#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace brisk::fw::crypt {

// AES-256-CTR encryption of whole buffers for the framework's encrypted HTTP bodies, with the key and
// IV derived from a password and a salt. Encryption only. Every OpenSSL failure is logged as
// " AES Error(<code>) - <text> ... in <call>" and turns into false or an empty result.
// One object serves one request on one thread.
class Aes {
public:
  static constexpr int kIterations = 2048;
  static constexpr size_t kPasswordSize = 32;
  static constexpr size_t kSaltSize = 8;         // EVP_BytesToKey derivation
  static constexpr size_t kSha256SaltSize = 16;  // chained SHA-256 derivation (longer salts are cut)

  Aes();
  ~Aes();
  Aes(const Aes&) = delete;
  Aes& operator=(const Aes&) = delete;

  // EVP_BytesToKey over the password and the first 8 salt bytes, 2048 rounds.
  bool setPasswordKey(const std::vector<uint8_t>& password, const uint8_t* salt);
  // The same with a fresh 32-byte password and 8-byte salt.
  bool setRandomPasswordKey();
  // Chained SHA-256 over the password and a fresh 16-byte salt.
  bool setKeyMaterial(const std::vector<uint8_t>& password);
  // Chained SHA-256 over the password and at most the first 16 salt bytes.
  bool setKeyMaterialWithSalt(const std::vector<uint8_t>& password, const uint8_t* salt, size_t saltLength);

  // The ciphertext (as long as the plaintext in CTR mode); empty when a step fails or no key was
  // derived.
  std::vector<uint8_t> encrypt(const std::vector<uint8_t>& plaintext);

  size_t getProperKeySize() const;

  // What the last set-up used, so the caller can send the salt along.
  const std::vector<uint8_t>& password() const { return password_; }
  const std::vector<uint8_t>& salt() const { return salt_; }
  const uint8_t* key() const { return key_; }
  const uint8_t* iv() const { return iv_; }
  int keyLength() const { return keyLength_; }
  int ivLength() const { return ivLength_; }
  int blockSize() const { return blockSize_; }
  unsigned long lastError() const { return lastError_; }
  const std::string& errorText() const { return errorText_; }
  const std::string& errorCall() const { return errorCall_; }

  // Key material: `count` bytes, each drawn uniformly from 1 to 254, from the kernel's generator.
  static std::vector<uint8_t> randomKeyBytes(size_t count);

private:
  bool deriveKey();
  bool deriveKeySha256();
  void resetDerivation();
  // Records the call's name and logs each new error of OpenSSL's queue.
  void collectErrors(const char* call);

  int cipherKind_ = 0;  // 0: AES-256-CTR
  int digestKind_ = 0;  // 0: SHA-256
  EVP_CIPHER_CTX* encryptContext_ = nullptr;
  uint8_t key_[64] = {};
  uint8_t iv_[16] = {};
  int keyLength_ = 0;
  int ivLength_ = 0;
  int blockSize_ = 0;
  std::vector<uint8_t> password_;
  std::vector<uint8_t> salt_;
  int count_ = kIterations;
  unsigned long lastError_ = 0;
  std::string errorText_;
  std::string errorCall_;
};

}  // namespace brisk::fw::crypt
