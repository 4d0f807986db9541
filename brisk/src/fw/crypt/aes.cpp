#include "brisk/fw/crypt/aes.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/util/stringutil.h"
#include "platform/os/random.h"

namespace brisk::fw::crypt {
namespace {

const EVP_CIPHER* cipherOf(int kind) { return kind == 0 ? EVP_aes_256_ctr() : nullptr; }
const EVP_MD* digestOf(int kind) { return kind == 0 ? EVP_sha256() : nullptr; }

}  // namespace

Aes::Aes() : encryptContext_(EVP_CIPHER_CTX_new()) {}

Aes::~Aes() { EVP_CIPHER_CTX_free(encryptContext_); }

std::vector<uint8_t> Aes::randomKeyBytes(size_t count) {
  // 0 and 255 are refused and drawn again, so each byte is uniform over 1-254.
  std::vector<uint8_t> bytes;
  bytes.reserve(count);
  uint8_t pool[64];
  while (bytes.size() < count) {
    if (!platform::os::randomBytes(pool, sizeof pool)) return {};
    for (uint8_t b : pool) {
      if (b != 0 && b != 255 && bytes.size() < count) bytes.push_back(b);
    }
  }
  return bytes;
}

size_t Aes::getProperKeySize() const {
  const EVP_CIPHER* cipher = cipherOf(cipherKind_);
  return cipher ? size_t(EVP_CIPHER_key_length(cipher)) : 0;
}

bool Aes::setPasswordKey(const std::vector<uint8_t>& password, const uint8_t* salt) {
  if (!salt) return false;
  password_ = password;
  salt_.assign(salt, salt + kSaltSize);
  count_ = kIterations;
  return deriveKey();
}

bool Aes::setRandomPasswordKey() {
  const std::vector<uint8_t> password = randomKeyBytes(kPasswordSize);
  const std::vector<uint8_t> salt = randomKeyBytes(kSaltSize);
  if (password.empty() || salt.empty()) return false;
  return setPasswordKey(password, salt.data());
}

bool Aes::setKeyMaterial(const std::vector<uint8_t>& password) {
  const std::vector<uint8_t> salt = randomKeyBytes(kSha256SaltSize);
  if (salt.empty()) return false;
  return setKeyMaterialWithSalt(password, salt.data(), salt.size());
}

bool Aes::setKeyMaterialWithSalt(const std::vector<uint8_t>& password, const uint8_t* salt, size_t saltLength) {
  password_ = password;
  if (salt) {
    salt_.assign(salt, salt + std::min(saltLength, kSha256SaltSize));
  } else {
    salt_.clear();
  }
  count_ = 0;
  return deriveKeySha256();
}

void Aes::resetDerivation() {
  std::memset(key_, 0, sizeof key_);
  std::memset(iv_, 0, sizeof iv_);
  keyLength_ = ivLength_ = blockSize_ = 0;
  lastError_ = 0;
  errorText_.clear();
  errorCall_.clear();
  ERR_clear_error();
}

bool Aes::deriveKey() {
  resetDerivation();
  const EVP_CIPHER* cipher = cipherOf(cipherKind_);
  const int size = EVP_BytesToKey(cipher, digestOf(digestKind_), salt_.data(), password_.data(),
                                  int(password_.size()), count_, key_, iv_);
  collectErrors("EVP_BytesToKey");
  if (size < 1) {
    std::memset(key_, 0, sizeof key_);
    std::memset(iv_, 0, sizeof iv_);
    return false;
  }
  if (size_t(size) != getProperKeySize()) {
    reportAssertion("fw/crypt/Aes", __LINE__, nullptr, "size_t(keySize) == getProperKeySize()");
  }
  keyLength_ = size;
  ivLength_ = EVP_CIPHER_iv_length(cipher);
  blockSize_ = EVP_CIPHER_block_size(cipher);
  return true;
}

bool Aes::deriveKeySha256() {
  resetDerivation();
  const EVP_CIPHER* cipher = cipherOf(cipherKind_);
  const int keyLength = EVP_CIPHER_key_length(cipher);
  const int ivLength = EVP_CIPHER_iv_length(cipher);
  std::vector<uint8_t> input(password_);
  input.insert(input.end(), salt_.begin(), salt_.end());

  // Round n hashes digest n-1 (none in the first round) followed by password and salt.
  std::vector<uint8_t> output;
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  std::vector<uint8_t> round;
  for (count_ = 0; output.size() < size_t(keyLength + ivLength); ++count_) {
    round.assign(digest, digest + digestLength);
    round.insert(round.end(), input.begin(), input.end());
    if (!EVP_Digest(round.data(), round.size(), digest, &digestLength, EVP_sha256(), nullptr)) {
      collectErrors("EVP_Digest");
      return false;
    }
    output.insert(output.end(), digest, digest + digestLength);
  }
  std::memcpy(key_, output.data(), size_t(keyLength));
  std::memcpy(iv_, output.data() + keyLength, size_t(ivLength));
  keyLength_ = keyLength;
  ivLength_ = ivLength;
  blockSize_ = EVP_CIPHER_block_size(cipher);
  return true;
}

std::vector<uint8_t> Aes::encrypt(const std::vector<uint8_t>& plaintext) {
  if (keyLength_ < 1 || !encryptContext_ || plaintext.size() > size_t(INT_MAX - blockSize_)) return {};
  const int initialised = EVP_EncryptInit_ex(encryptContext_, cipherOf(cipherKind_), nullptr, key_, iv_);
  collectErrors("EVP_EncryptInit_ex");
  if (!initialised) return {};

  const int block = blockSize_;
  const size_t reserved = size_t(block) * ((plaintext.size() + size_t(block)) / size_t(block));
  std::vector<uint8_t> output(reserved);
  int left = int(reserved);
  int produced = 0;
  if (left >= block) {
    int written = 0;
    const int ok = EVP_EncryptUpdate(encryptContext_, output.data(), &written, plaintext.data(),
                                     int(plaintext.size()));
    collectErrors("EVP_EncryptUpdate");
    if (!ok || written < 0 || written > left) return {};
    produced += written;
    left -= written;
  }
  if (left >= block) {
    int written = 0;
    const int ok = EVP_EncryptFinal_ex(encryptContext_, output.data() + produced, &written);
    collectErrors("EVP_EncryptFinal_ex");
    if (!ok || written < 0 || written > left) return {};
    produced += written;
  }
  output.resize(size_t(produced));
  return output;
}

void Aes::collectErrors(const char* call) {
  errorCall_ = call;
  for (unsigned long code = ERR_get_error(); code != 0 && code != lastError_; code = ERR_get_error()) {
    lastError_ = code;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    errorText_ = text;
    logPrintf(" AES Error(%lu) - %s ... in %s\n", code, text, call);
  }
}

}  // namespace brisk::fw::crypt
