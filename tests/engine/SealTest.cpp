// Sealed blocks: the checksum without final inversion, RC4 against its published vectors,
// and the seal's refusal of edited or short blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/MemoryStream.h"
#include "engine/Seal.h"

namespace {

// The running value starts with all bits set and is returned as it is, so empty input gives
// 0xFFFFFFFF where the standard CRC-32 gives 0.
TEST(Seal, ChecksumHasNoFinalInversion) {
    EXPECT_EQ(Crc32(0, ""), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32(3, "abc"), 0xCADBBE3Du);  // ~0x352441C2, the standard CRC-32 of "abc"
    EXPECT_EQ(Crc32(9, "123456789"), ~0xCBF43926u);
}

TEST(Seal, Rc4MatchesThePublishedVectors) {
    struct {
        const char* key;
        const char* plain;
        const char* cipherHex;
    } cases[] = {{"Key", "Plaintext", "bbf316e8d940af0ad3"}, {"Wiki", "pedia", "1021bf0420"},
                 {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"}};
    for (const auto& c : cases) {
        std::string data = c.plain;
        // Works in place and starts from the key on each call, so the same call repeated below
        // restores the plain text.
        Rc4Crypt(static_cast<int>(std::strlen(c.key)), reinterpret_cast<const std::uint8_t*>(c.key),
                 static_cast<int>(data.size()), data.data());
        std::string hex;
        char byte[3];
        for (unsigned char ch : data) {
            // Two digits and the terminator fill the three bytes. ch has to be unsigned: a
            // negative char would be widened and print more than two digits.
            std::snprintf(byte, sizeof(byte), "%02x", ch);
            hex += byte;
        }
        EXPECT_EQ(hex, c.cipherHex) << c.key;
        Rc4Crypt(static_cast<int>(std::strlen(c.key)), reinterpret_cast<const std::uint8_t*>(c.key),
                 static_cast<int>(data.size()), data.data());
        EXPECT_EQ(data, c.plain);
    }
}

TEST(Seal, BlocksRoundTripAndRefuseEditsAndShortSources) {
    CMemoryStream source;
    source.Reset(16);
    source.Write("record payload", 14);
    CMemoryStream sealed;
    SealBlock(source, sealed);
    // The position ends after a 4-byte length, the 14 payload bytes and a 4-byte checksum, 22 in
    // all.
    ASSERT_EQ(sealed.GetPosition(), 14 + 8);
    std::int32_t length;
    std::memcpy(&length, sealed.GetData(), 4);
    EXPECT_EQ(length, 14);
    EXPECT_NE(std::memcmp(sealed.GetData() + 4, "record payload", 14), 0);  // enciphered

    // Marks where the sealed data ends; UnsealBlock refuses a block whose length reaches past that
    // end.
    sealed.SetEnd(sealed.GetPosition());
    CMemoryStream plain;
    ASSERT_TRUE(UnsealBlock(sealed, plain));
    EXPECT_EQ(std::memcmp(plain.GetData(), "record payload", 14), 0);
    EXPECT_EQ(plain.GetPosition(), 0);

    // An edited checksum byte: refused, the deciphered bytes still there.
    sealed.GetData()[4 + 14] ^= 1;
    EXPECT_FALSE(UnsealBlock(sealed, plain));
    EXPECT_EQ(std::memcmp(plain.GetData(), "record payload", 14), 0);

    // A source shorter than its length says.
    sealed.SetEnd(14 + 7);
    // Only 21 of the 22 bytes are left, one short of the full checksum.
    EXPECT_FALSE(UnsealBlock(sealed, plain));
    std::int32_t huge = 0x7FFFFFF0;
    std::memcpy(sealed.GetData(), &huge, 4);
    sealed.SetEnd(14 + 8);
    // The length field now claims 2,147,483,632 bytes while the block holds 22.
    EXPECT_FALSE(UnsealBlock(sealed, plain));
}

TEST(Seal, KeySettingAcceptsOnlyHexOfOneTo256Bytes) {
    std::vector<std::uint8_t> key;
    EXPECT_TRUE(ParseSealKeyHex("00ff10Ab", key));
    EXPECT_EQ(key, (std::vector<std::uint8_t>{0x00, 0xFF, 0x10, 0xAB}));
    // Empty text, an odd number of digits and characters outside hex are all refused.
    for (const char* bad : {"", "abc", "zz", "0g"}) EXPECT_FALSE(ParseSealKeyHex(bad, key)) << bad;
    // 512 digits make 256 bytes, the longest key accepted; 514 would make 257.
    EXPECT_TRUE(ParseSealKeyHex(std::string(512, 'a'), key));
    EXPECT_FALSE(ParseSealKeyHex(std::string(514, 'a'), key));

    // A copy, so it survives SetSealKey. The key is shared by the whole process, and ResetSealKey
    // at the end puts it back for later tests.
    std::vector<std::uint8_t> original = GetSealKey();
    EXPECT_EQ(original.size(), 256u);
    std::string data = "table";
    SealCrypt(5, data.data());
    SetSealKey({1, 2, 3});
    std::string other = "table";
    SealCrypt(5, other.data());
    EXPECT_NE(data, other);
    ResetSealKey();
    EXPECT_EQ(GetSealKey(), original);
}

}  // namespace
