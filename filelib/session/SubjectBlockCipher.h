#pragma once
// The protection of a subject file's subject block (2176 bytes): AES with a 128-bit key in
// CBC mode without padding, the key being the MD5 digest of the password's bytes and the
// initialisation vector the key itself. Stored files rely on exactly this, so it stays as it
// is; it is obfuscation against casual reading, not protection against a determined
// attacker (an unsalted fast digest, a fixed IV, a known plaintext at the start).
//
// The block's first 128 bytes hold kCheckPhrase, zero-padded, before encryption: a password
// is right when they decrypt to it.

#include <array>
#include <cstdint>
#include <string_view>

#include "KorExport.h"
#include "session/SubjectFormat.h"

namespace Korvantis::SubjectCipher {

/// The check phrase (34 characters) of an encrypted block.
inline constexpr char kCheckPhrase[] = "KorFileIO3 subject password check.";
static_assert(sizeof(kCheckPhrase) - 1 == 34);

using Key = std::array<uint8_t, 16>;

/// MD5 of the password's bytes, as given (no terminator).
KORFILEIO_API Key DeriveKey(std::string_view password);
/// Encrypts or decrypts one subject block of kSubjectBlockBytes; `in` and `out` may be the
/// same. Returns false only when the cipher library fails.
KORFILEIO_API bool EncryptBlock(const Key& key, const uint8_t* in, uint8_t* out);
KORFILEIO_API bool DecryptBlock(const Key& key, const uint8_t* in, uint8_t* out);
/// The check area of an encrypted block before encryption: the phrase, zero-padded.
KORFILEIO_API std::array<uint8_t, kSubjectCheckAreaBytes> CheckArea();
/// Overwrites the key with zeros (kept by the compiler).
KORFILEIO_API void Wipe(Key& key);

}  // namespace Korvantis::SubjectCipher
