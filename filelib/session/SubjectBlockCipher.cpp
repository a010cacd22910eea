/*
 * Implements the subject-block cipher with Crypto++. DeriveKey hashes the password's bytes with
 * MD5 into the 16-byte key. EncryptBlock and DecryptBlock differ only in the CBC direction they
 * pass to the shared Transform, which uses the key both as AES key and as IV over exactly one
 * block and reports library exceptions as false. CheckArea builds the plaintext check area, and
 * Wipe clears a key in a way the compiler keeps.
 */
#include "session/SubjectBlockCipher.h"

// Crypto++ only declares its MD5 class, in the Weak namespace, when this is defined before its
// headers are included.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/md5.h>
#include <cryptopp/misc.h>
#include <cryptopp/modes.h>

#include <cstring>

namespace Korvantis::SubjectCipher {

// With NO_PADDING the filter accepts only whole cipher blocks, so the subject block must be a
// multiple of 16 bytes.
static_assert(kSubjectBlockBytes % CryptoPP::AES::BLOCKSIZE == 0,
              "the block is encrypted without padding");
static_assert(sizeof(Key) == CryptoPP::AES::DEFAULT_KEYLENGTH &&
              sizeof(Key) == CryptoPP::Weak::MD5::DIGESTSIZE);

Key DeriveKey(std::string_view password) {
  Key key{};
  CryptoPP::Weak::MD5 md5;
  md5.CalculateDigest(key.data(), reinterpret_cast<const CryptoPP::byte*>(password.data()),
                      password.size());
  return key;
}

namespace {

template <class Mode>
bool Transform(const Key& key, const uint8_t* in, uint8_t* out) {
  try {
    Mode mode;
    // The key doubles as the IV, so equal blocks under one password always encrypt to equal bytes.
    mode.SetKeyWithIV(key.data(), key.size(), key.data(), key.size());
    // Output goes to a local buffer and is copied out only after MessageEnd, which is what lets
    // callers pass the same pointer as in and out.
    uint8_t result[kSubjectBlockBytes];
    CryptoPP::StreamTransformationFilter filter(mode,
                                                new CryptoPP::ArraySink(result, sizeof result),
                                                CryptoPP::BlockPaddingSchemeDef::NO_PADDING);
    filter.Put(in, kSubjectBlockBytes);
    filter.MessageEnd();
    std::memcpy(out, result, sizeof result);
    // The plaintext or ciphertext copy on the stack is wiped before returning.
    CryptoPP::SecureWipeArray(result, sizeof result);
    return true;
  } catch (const CryptoPP::Exception&) {
    return false;
  }
}

}  // namespace

bool EncryptBlock(const Key& key, const uint8_t* in, uint8_t* out) {
  return Transform<CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption>(key, in, out);
}

bool DecryptBlock(const Key& key, const uint8_t* in, uint8_t* out) {
  return Transform<CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption>(key, in, out);
}

std::array<uint8_t, kSubjectCheckAreaBytes> CheckArea() {
  std::array<uint8_t, kSubjectCheckAreaBytes> area{};
  // Only the 34 phrase characters are copied; the rest of the 128-byte area stays zero from the
  // value-initialisation.
  std::memcpy(area.data(), kCheckPhrase, sizeof kCheckPhrase - 1);
  return area;
}

void Wipe(Key& key) { CryptoPP::SecureWipeArray(key.data(), key.size()); }

}  // namespace Korvantis::SubjectCipher
