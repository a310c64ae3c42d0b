/*
 * Checks the bit helpers and the DES encryption built beside them, with the openssl program as the
 * reference. The block calls work in place with a key set beforehand, while the buffer and string
 * calls are given the key each time. The cipher counts a byte's bits from the least significant,
 * the reverse of DES's own order, so keys and blocks are turned round wherever they meet the
 * standard's or openssl's values.
 */
#include "Borrin/UserBitsCipher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FileText.h"
#include "RunProgram.h"
#include "TempFolder.h"

namespace borrin {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BitFlags, SpreadGatherAndSwap) {
    EXPECT_EQ(CharSwapBitOrder(1), 128);
    EXPECT_EQ(CharSwapBitOrder(0x0F), 0xF0);
    // The bit swap reverses the buffer as one long row of bits, so the bytes change places too:
    // {1, 2, 3} becomes {3, 2, 1} and then, each byte turned, {0xC0, 0x40, 0x80}. For the same
    // reason {0x01, 0x80} comes out unchanged.
    struct Case {
        Bytes in, bitSwapped, byteSwapped;
    };
    for (const auto& c : {Case{{0x01, 0x80}, {0x01, 0x80}, {0x80, 0x01}}, Case{{0x01}, {0x80}, {0x01}},
                          Case{{1, 2, 3}, {0xC0, 0x40, 0x80}, {3, 2, 1}}}) {
        Bytes bits = c.in, bytes = c.in;
        MemSwapBitOrder(bits.data(), bits.size());
        MemSwapByteOrder(bytes.data(), bytes.size());
        EXPECT_EQ(bits, c.bitSwapped);
        EXPECT_EQ(bytes, c.byteSwapped);
    }
    // Each bit becomes one byte of 0 or 1, lowest bit first: 0x05 sets flags 0 and 2, and the 0x80
    // in the second byte sets flag 15.
    const Bytes two{0x05, 0x80};
    std::uint8_t flags[16];
    MemCopyBitFlags(two.data(), 2, flags);
    EXPECT_EQ(Bytes(flags, flags + 16), (Bytes{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    Bytes back(2);
    MemSetBitFlags(back.data(), 2, flags);
    EXPECT_EQ(back, two);
    std::uint8_t byte = 0, other = 9;
    CharSetBitFlagAtIndex(&byte, 3);
    EXPECT_EQ(byte, 8);
    EXPECT_EQ(CharGetBitFlagAtIndex(byte, 3), 1);
    CharUnsetBitFlagAtIndex(&byte, 3);
    EXPECT_EQ(byte, 0);
    CharExchange(&byte, &other);
    EXPECT_EQ(byte, 9);
    // Null arguments have to be ignored; these two calls pass by not crashing.
    CharSetBitFlagAtIndex(nullptr, 1);
    CharExchange(&byte, nullptr);
}

// The block as openssl's DES gives it, bits of every byte turned round on the way in and out.
Bytes OpensslEcb(const Bytes& block, const Bytes& key) {
    orvel::test::TempFolder folder{"borrin-des"};
    Bytes swapped = block;
    for (auto& byte : swapped) byte = CharSwapBitOrder(byte);
    folder.file("in", std::string(swapped.begin(), swapped.end()));
    std::string hexKey;
    for (const auto byte : key) {
        char pair[3];
        // Two hexadecimal digits and the closing zero fill the three characters exactly.
        std::snprintf(pair, sizeof pair, "%02x", CharSwapBitOrder(byte));
        hexKey += pair;
    }
    // Without padding the output is as long as the input, which must therefore be whole blocks of
    // 8 bytes. OpenSSL 3 keeps single DES in its legacy provider, so that one has to be named.
    EXPECT_EQ(orvel::test::runProgram({"openssl", "enc", "-des-ecb", "-nopad", "-provider", "legacy",
                                       "-provider", "default", "-K", hexKey, "-in", (folder / "in").string(),
                                       "-out", (folder / "out").string()}),
              0);
    const std::string out = orvel::test::fileText(folder / "out");
    Bytes result(out.begin(), out.end());
    for (auto& byte : result) byte = CharSwapBitOrder(byte);
    return result;
}

// Turning the bits twice gives the byte back, so this serves both into and out of the cipher's
// order.
Bytes Swapped(Bytes bytes) {
    for (auto& byte : bytes) byte = CharSwapBitOrder(byte);
    return bytes;
}

TEST(Cipher, AgreesWithOpensslDesOnTheStandardVectorAndRandomBlocks) {
    // The standard vector is in DES's own bit order: most significant bit first.
    const Bytes key = Swapped({0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1});
    Bytes block = Swapped({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});
    // Kept because the encryption overwrites the block.
    const Bytes plain = block;
    ASSERT_EQ(EncryptionSetKey(key.data()), kEncryptionSucceeded);
    ASSERT_EQ(EncryptionEncrypt(block.data()), kEncryptionSucceeded);
    EXPECT_EQ(block, Swapped({0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05}));
    EXPECT_EQ(block, OpensslEcb(plain, key));
    ASSERT_EQ(EncryptionDecrypt(block.data()), kEncryptionSucceeded);
    EXPECT_EQ(block, plain);

    // The fixed seed gives the same keys and blocks on each run, so a failure can be repeated.
    std::mt19937 random(47);
    for (int round = 0; round < 4; ++round) {
        // Sixteen bytes are two blocks, which shows that the buffer call encrypts each block by
        // itself, as ECB does.
        Bytes randomKey(8), randomPlain(16);
        for (auto& byte : randomKey) byte = static_cast<std::uint8_t>(random());
        for (auto& byte : randomPlain) byte = static_cast<std::uint8_t>(random());
        const auto encrypted = XDataEncrypt::encryptedData(randomPlain, randomKey.data());
        ASSERT_TRUE(encrypted);
        EXPECT_EQ(*encrypted, OpensslEcb(randomPlain, randomKey));
        // The top bit here is the lowest in DES's order, the parity bit, which takes no part in
        // the key.
        Bytes topBitsFlipped = randomKey;
        for (auto& byte : topBitsFlipped) byte ^= 0x80;
        EXPECT_EQ(XDataEncrypt::encryptedData(randomPlain, topBitsFlipped.data()), encrypted)
            << "each key byte's top bit is ignored";
    }
}

// The key set on one thread is the key another thread's blocks are encrypted with.
TEST(Cipher, OneKeyServesEveryThread) {
    const Bytes key{0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97, 0x93};
    const Bytes plain{'w', 'o', 'r', 'k', 'e', 'r', '!', '!'};
    ASSERT_EQ(EncryptionSetKey(key.data()), kEncryptionSucceeded);
    Bytes onWorker = plain;
    std::thread worker([&] { EncryptionEncrypt(onWorker.data()); });
    // Joined before the result is read, so the two threads do not touch the buffer at once.
    worker.join();
    EXPECT_EQ(onWorker, OpensslEcb(plain, key));
    Bytes back = onWorker;
    ASSERT_EQ(EncryptionDecrypt(back.data()), kEncryptionSucceeded);
    EXPECT_EQ(back, plain);
}

// The padding is not taken off again: five bytes encrypt to eight and decrypt to the five followed
// by three zeros.
TEST(Cipher, BuffersArePaddedWithZerosToWholeBlocks) {
    const Bytes key{1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes five{'h', 'e', 'l', 'l', 'o'};
    const auto encrypted = XDataEncrypt::encryptedData(five, key.data());
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(encrypted->size(), 8u);
    EXPECT_EQ(XDataEncrypt::decryptedData(*encrypted, key.data()), (Bytes{'h', 'e', 'l', 'l', 'o', 0, 0, 0}));
    EXPECT_FALSE(XDataEncrypt::encryptedData({}, key.data()));
    EXPECT_FALSE(XDataEncrypt::decryptedData({}, key.data()));

    // Both start with values a failing call must replace, so the checks below show that it clears
    // them and does not merely leave them alone.
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(1);
    std::size_t size = 5;
    EXPECT_EQ(MemAllocateEncryptedCopy(five.data(), 0, &out, &size, key.data()), kEncryptionFailed);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0u);

    // Eleven bytes hold one whole block, which is decrypted, and three more that are too few for a
    // second.
    Bytes withTail = *encrypted;
    withTail.insert(withTail.end(), {9, 9, 9});
    ASSERT_EQ(MemDecrypt(withTail.data(), withTail.size(), key.data()), kEncryptionSucceeded);
    EXPECT_EQ(Bytes(withTail.end() - 3, withTail.end()), (Bytes{9, 9, 9})) << "a part block is left alone";
}

TEST(Cipher, StringsComeBackWithTheirKey) {
    const Bytes key{8, 7, 6, 5, 4, 3, 2, 1}, other{1, 1, 1, 1, 1, 1, 1, 2};
    // The text is 14 bytes in UTF-8, not a whole number of blocks, so its equality after the round
    // trip also shows that no padding zeros are left on it.
    const std::string text = "Grüße, Orvel";
    const auto encrypted = XStringEncryption::encryptedData(text, key.data());
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(XStringEncryption::stringWithEncryptedData(&*encrypted, key.data()), text);
    EXPECT_NE(XStringEncryption::stringWithEncryptedData(&*encrypted, other.data()), text);
    // An empty string gives empty data, unlike the empty buffer above, which gives no result at
    // all.
    EXPECT_EQ(XStringEncryption::encryptedData("", key.data()), Bytes{});
    EXPECT_EQ(XStringEncryption::stringWithEncryptedData(nullptr, key.data()), "");
}

TEST(Users, RootAndGroups) {
    // Compared with the effective user, so the test holds whether or not it is run as root.
    EXPECT_EQ(UserIsRoot(), geteuid() == 0);
    EXPECT_FALSE(UserIsBelongToGroup("borrin-no-such-group"));
    EXPECT_FALSE(UserIsBelongToGroup(nullptr));
}

}  // namespace
}  // namespace borrin
