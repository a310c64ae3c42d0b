/*
 * Encrypts and decrypts data with DES in blocks of eight bytes, converts bytes to and from single
 * bit flags, and answers questions about the current user. There are two key paths.
 * EncryptionSetKey stores a process-wide schedule that the single-block calls use under a mutex,
 * while the Mem functions build a schedule of their own from the key passed in and leave the
 * shared one alone. XDataEncrypt wraps the Mem functions in vectors, and XStringEncryption adds
 * text handling on top. Both paths meet in CryptBlock, which reverses the bits of each byte on the
 * way in and out.
 */
#include "Borrin/UserBitsCipher.h"

// DES is deprecated in OpenSSL 3 for new protection; here it only reads and writes an old format.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <grp.h>
#include <openssl/des.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <orvel/mutex.h>
#include <orvel/text.h>

namespace borrin {

namespace {

constexpr std::size_t kBlock = 8;
// The group buffer stops growing here: 4096 doubled eight times is exactly 1048576.
constexpr std::size_t kMaxGroupBuffer = 1 << 20;

// The schedule of the all-zero key, which holds until a key is set.
DES_key_schedule ZeroKeySchedule() {
    DES_cblock zero{};
    DES_key_schedule schedule;
    DES_set_key_unchecked(&zero, &schedule);
    return schedule;
}

// One key for the process: a key set on one thread serves the blocks every other thread encrypts.
orvel::Mutex g_keyMutex;
DES_key_schedule g_schedule ORVEL_GUARDED_BY(g_keyMutex) = ZeroKeySchedule();

// The bytes in the order DES numbers its bits: most significant first.
void SwapEachByte(std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) bytes[i] = CharSwapBitOrder(bytes[i]);
}

// A key must have eight readable bytes; null stands for the zero key. Its bytes are bit-reversed
// just as CryptBlock reverses the data, so key and data follow the same bit order. The unchecked
// call skips parity and weak-key tests, so it cannot reject a key.
void SetKey(const std::uint8_t* key, DES_key_schedule& schedule) {
    DES_cblock block{};
    if (key) std::memcpy(block, key, kBlock);
    SwapEachByte(block, kBlock);
    DES_set_key_unchecked(&block, &schedule);
}

// Works in place on eight bytes. Any direction other than the decrypt constant encrypts.
void CryptBlock(std::uint8_t* block, int direction, DES_key_schedule& schedule) {
    DES_cblock in, out;
    std::memcpy(in, block, kBlock);
    SwapEachByte(in, kBlock);
    DES_ecb_encrypt(&in, &out, &schedule,
                    direction == kEncryptionDirectionDecrypt ? DES_DECRYPT : DES_ENCRYPT);
    SwapEachByte(out, kBlock);
    std::memcpy(block, out, kBlock);
}

}  // namespace

bool UserIsRoot() { return geteuid() == 0; }

bool UserIsBelongToGroup(const char* group) {
    // The login name comes from the session and can be null, for instance in a process without a
    // terminal.
    const char* login = getlogin();
    if (!group || !login) return false;
    std::vector<char> buffer(4096);
    struct group entry;
    struct group* found = nullptr;
    int error;
    // ERANGE means the buffer was too small for the entry, so the call is repeated with twice the
    // room. The entry's strings, the member list included, lie in this buffer, which must
    // therefore outlive the loop over the members.
    while ((error = getgrnam_r(group, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < kMaxGroupBuffer) {
        buffer.resize(buffer.size() * 2);
    }
    // An unknown group is not an error to getgrnam_r: it returns 0 and leaves found null, so both
    // are tested.
    if (error || !found) return false;
    for (char** member = found->gr_mem; member && *member; ++member) {
        if (std::strcmp(*member, login) == 0) return true;
    }
    return false;
}

void CharExchange(std::uint8_t* a, std::uint8_t* b) {
    if (a && b && a != b) std::swap(*a, *b);
}

std::uint8_t CharGetBitFlagAtIndex(std::uint8_t byte, unsigned index) {
    // Index 0 is the least significant bit: for 0x05, indexes 0 and 2 give 1. An index of 8 or
    // more gives 0.
    return index < 8 ? (byte >> index) & 1 : 0;
}

void CharSetBitFlagAtIndex(std::uint8_t* byte, unsigned index) {
    if (byte && index < 8) *byte = static_cast<std::uint8_t>(*byte | (1u << index));
}

void CharUnsetBitFlagAtIndex(std::uint8_t* byte, unsigned index) {
    if (byte && index < 8) *byte = static_cast<std::uint8_t>(*byte & ~(1u << index));
}

// Writes eight flag bytes of 0 or 1, lowest bit first; the caller provides the room.
void CharCopyBitFlags(std::uint8_t byte, std::uint8_t* flags) {
    if (!flags) return;
    for (unsigned i = 0; i < 8; ++i) flags[i] = CharGetBitFlagAtIndex(byte, i);
}

std::uint8_t CharFromBitFlags(const std::uint8_t* flags) {
    std::uint8_t byte = 0;
    for (unsigned i = 0; flags && i < 8; ++i) {
        // Any nonzero flag counts as set, not just 1.
        if (flags[i]) CharSetBitFlagAtIndex(&byte, i);
    }
    return byte;
}

// Bit i moves to 7 - i: 0x06 (bits 1 and 2) becomes 0x60 (bits 6 and 5). Applying it twice
// restores the byte.
std::uint8_t CharSwapBitOrder(std::uint8_t byte) {
    std::uint8_t swapped = 0;
    for (unsigned i = 0; i < 8; ++i)
        swapped = static_cast<std::uint8_t>(swapped | (((byte >> i) & 1) << (7 - i)));
    return swapped;
}

// Needs room for 8 * count flags; byte i fills those from 8 * i to 8 * i + 7. MemSetBitFlags reads
// the same layout back.
void MemCopyBitFlags(const std::uint8_t* bytes, std::size_t count, std::uint8_t* flags) {
    if (!bytes || !flags) return;
    for (std::size_t i = 0; i < count; ++i) CharCopyBitFlags(bytes[i], flags + 8 * i);
}

void MemSetBitFlags(std::uint8_t* bytes, std::size_t count, const std::uint8_t* flags) {
    if (!bytes || !flags) return;
    for (std::size_t i = 0; i < count; ++i) bytes[i] = CharFromBitFlags(flags + 8 * i);
}

void MemSwapBitOrder(std::uint8_t* bytes, std::size_t count) {
    if (!bytes) return;
    // Reversing the bytes and then the bits in each one reverses the whole run of bits: {0x01,
    // 0x02} becomes {0x02, 0x01}, then {0x40, 0x80}.
    MemSwapByteOrder(bytes, count);
    SwapEachByte(bytes, count);
}

void MemSwapByteOrder(std::uint8_t* bytes, std::size_t count) {
    if (bytes) std::reverse(bytes, bytes + count);
}

int EncryptionSetKey(const std::uint8_t* key) {
    DES_key_schedule schedule;
    // The schedule is built before the lock is taken, so other threads wait only for the copy.
    SetKey(key, schedule);
    orvel::MutexLock lock(g_keyMutex);
    g_schedule = schedule;
    return kEncryptionSucceeded;
}

int EncryptionEncryptCore(std::uint8_t* block, int direction) {
    if (!block) return kEncryptionFailed;
    // Held for the whole block, so a key set meanwhile takes effect from the next block on.
    orvel::MutexLock lock(g_keyMutex);
    CryptBlock(block, direction, g_schedule);
    return kEncryptionSucceeded;
}

int EncryptionEncrypt(std::uint8_t* block) {
    return EncryptionEncryptCore(block, kEncryptionDirectionEncrypt);
}
int EncryptionDecrypt(std::uint8_t* block) {
    return EncryptionEncryptCore(block, kEncryptionDirectionDecrypt);
}

int MemAllocateEncryptedCopy(const std::uint8_t* plain, std::size_t count, std::uint8_t** out,
                             std::size_t* outSize, const std::uint8_t* key) {
    // The outputs are cleared first, so after a failure the caller sees null and 0 wherever it
    // passed a pointer.
    if (out) *out = nullptr;
    if (outSize) *outSize = 0;
    // The upper limit keeps the rounding below from overflowing.
    if (!plain || !out || !outSize || count == 0 || count > SIZE_MAX - kBlock) return kEncryptionFailed;
    // Rounds up to whole blocks: 13 gives 20 / 8 * 8 = 16, while 16 gives 23 / 8 * 8 and stays 16.
    const std::size_t padded = (count + kBlock - 1) / kBlock * kBlock;
    // calloc zeroes the tail that the copy does not reach, which is the padding. On success the
    // buffer belongs to the caller, who releases it with free.
    auto* buffer = static_cast<std::uint8_t*>(std::calloc(padded, 1));
    if (!buffer) return kEncryptionFailed;
    std::memcpy(buffer, plain, count);
    DES_key_schedule schedule;
    SetKey(key, schedule);
    for (std::size_t at = 0; at < padded; at += kBlock)
        CryptBlock(buffer + at, kEncryptionDirectionEncrypt, schedule);
    *out = buffer;
    *outSize = padded;
    return kEncryptionSucceeded;
}

int MemDecrypt(std::uint8_t* bytes, std::size_t count, const std::uint8_t* key) {
    if (!bytes) return kEncryptionFailed;
    DES_key_schedule schedule;
    SetKey(key, schedule);
    // Only whole blocks are decrypted: of 20 bytes the first 16 change and the last 4 stay as they
    // were.
    for (std::size_t at = 0; at + kBlock <= count; at += kBlock) {
        CryptBlock(bytes + at, kEncryptionDirectionDecrypt, schedule);
    }
    return kEncryptionSucceeded;
}

namespace XDataEncrypt {

std::optional<std::vector<std::uint8_t>> encryptedData(const std::vector<std::uint8_t>& data,
                                                       const std::uint8_t* key) {
    std::uint8_t* out = nullptr;
    std::size_t size = 0;
    if (data.empty() ||
        MemAllocateEncryptedCopy(data.data(), data.size(), &out, &size, key) != kEncryptionSucceeded) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> result(out, out + size);
    // The vector holds its own copy, so the malloc-family buffer is released here.
    std::free(out);
    return result;
}

std::optional<std::vector<std::uint8_t>> decryptedData(const std::vector<std::uint8_t>& data,
                                                       const std::uint8_t* key) {
    if (data.empty()) return std::nullopt;
    std::vector<std::uint8_t> copy = data;
    if (MemDecrypt(copy.data(), copy.size(), key) != kEncryptionSucceeded) return std::nullopt;
    return copy;
}

}  // namespace XDataEncrypt

namespace XStringEncryption {

std::optional<std::vector<std::uint8_t>> encryptedData(const std::string& text, const std::uint8_t* key) {
    // Empty text is a success with no bytes, unlike empty data in XDataEncrypt;
    // stringWithEncryptedData turns it back into an empty string.
    if (text.empty()) return std::vector<std::uint8_t>{};
    return XDataEncrypt::encryptedData(std::vector<std::uint8_t>(text.begin(), text.end()), key);
}

std::optional<std::string> stringWithEncryptedData(const std::vector<std::uint8_t>* data,
                                                   const std::uint8_t* decryptKey) {
    if (!data || data->empty()) return std::string();
    const auto plain = XDataEncrypt::decryptedData(*data, decryptKey);
    if (!plain) return std::nullopt;
    // The original length is not stored, so the text ends at the first zero byte. "hello" was
    // padded with three zeros and comes back as five characters; a text of eight has no padding
    // and runs to the end. A text with a zero byte inside comes back cut there.
    const auto end = std::find(plain->begin(), plain->end(), 0);
    std::string text(plain->begin(), end);
    // Decryption itself cannot notice a wrong key; bytes that are not UTF-8 are the one sign of it
    // seen here.
    if (!orvel::text::isValidUtf8(text)) return std::nullopt;
    return text;
}

}  // namespace XStringEncryption

}  // namespace borrin
