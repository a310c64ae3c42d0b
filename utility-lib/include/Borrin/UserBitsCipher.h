// User and group tests, bit-flag helpers, and a DES block cipher in electronic-codebook use.
//
// The cipher is kept only to read and write data already in that format: DES protects nothing
// today, and nothing of ours stores a secret with it. Bits go least significant first in each
// byte (every eighth key bit, each key byte's top bit, is ignored). The buffer calls take the
// caller's key; the block calls share one key for the whole process, set by any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#pragma GCC visibility push(default)  // the library exports what its headers declare

namespace borrin {

bool UserIsRoot();
// Whether the session's login name is listed as a member of the group (a primary group does not count).
bool UserIsBelongToGroup(const char* group);

// A flag array holds one byte, 0 or 1, per bit; a byte spreads least significant bit first.
void CharExchange(std::uint8_t* a, std::uint8_t* b);
std::uint8_t CharGetBitFlagAtIndex(std::uint8_t byte, unsigned index);
void CharSetBitFlagAtIndex(std::uint8_t* byte, unsigned index);
void CharUnsetBitFlagAtIndex(std::uint8_t* byte, unsigned index);
void CharCopyBitFlags(std::uint8_t byte, std::uint8_t* flags);
std::uint8_t CharFromBitFlags(const std::uint8_t* flags);
std::uint8_t CharSwapBitOrder(std::uint8_t byte);
void MemCopyBitFlags(const std::uint8_t* bytes, std::size_t count, std::uint8_t* flags);
void MemSetBitFlags(std::uint8_t* bytes, std::size_t count, const std::uint8_t* flags);
// The whole buffer's bit order reversed: bytes change places and each byte's bits turn round.
void MemSwapBitOrder(std::uint8_t* bytes, std::size_t count);
void MemSwapByteOrder(std::uint8_t* bytes, std::size_t count);

inline constexpr int kEncryptionSucceeded = 0;
inline constexpr int kEncryptionFailed = 1;
inline constexpr int kEncryptionDirectionEncrypt = 0;
inline constexpr int kEncryptionDirectionDecrypt = 1;

// The process's key (8 bytes), for every thread; a missing key is all zero bits, as is the key
// before any is set.
int EncryptionSetKey(const std::uint8_t* key);
// One 8-byte block in place with the process's key.
int EncryptionEncryptCore(std::uint8_t* block, int direction);
int EncryptionEncrypt(std::uint8_t* block);
int EncryptionDecrypt(std::uint8_t* block);
// The bytes zero-padded to a multiple of 8 and encrypted; *out is malloc'd (the caller frees it).
int MemAllocateEncryptedCopy(const std::uint8_t* plain, std::size_t count, std::uint8_t** out,
                             std::size_t* outSize, const std::uint8_t* key);
// Decrypts the whole blocks in place; a shorter tail past them is left alone.
int MemDecrypt(std::uint8_t* bytes, std::size_t count, const std::uint8_t* key);

namespace XDataEncrypt {
// Nothing for empty data.
std::optional<std::vector<std::uint8_t>> encryptedData(const std::vector<std::uint8_t>& data,
                                                       const std::uint8_t* key);
// The padding stays: the result is as long as the data.
std::optional<std::vector<std::uint8_t>> decryptedData(const std::vector<std::uint8_t>& data,
                                                       const std::uint8_t* key);
}  // namespace XDataEncrypt

namespace XStringEncryption {
// Empty for an empty text.
std::optional<std::vector<std::uint8_t>> encryptedData(const std::string& text, const std::uint8_t* key);
// The text up to the first zero byte; empty for missing or empty data, nothing when it is no UTF-8.
std::optional<std::string> stringWithEncryptedData(const std::vector<std::uint8_t>* data,
                                                   const std::uint8_t* decryptKey);
}  // namespace XStringEncryption

}  // namespace borrin

#pragma GCC visibility pop
