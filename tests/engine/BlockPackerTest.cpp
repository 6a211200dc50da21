/*
 * Tests the block packer's word run-length, LZO and stored methods in both directions. Packed
 * blocks written by hand pin down the run-length format; round trips then cover larger mixed data.
 * Unpacking always goes into a buffer of exactly the block size that was set on the packer, since
 * that size is what bounds the output. The last test feeds in damaged blocks, which must be
 * refused without writing past that buffer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "LogCapture.h"
#include "engine/BlockPacker.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, the order in which the packed format stores its words.
Bytes Words(std::initializer_list<std::uint16_t> words) {
    Bytes out;
    for (std::uint16_t w : words) {
        out.push_back(static_cast<std::uint8_t>(w & 0xFF));
        out.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return out;
}

Bytes RepeatWord(std::uint16_t w, int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(w & 0xFF));
        out.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return out;
}

Bytes PackRLE(const Bytes& block) {
    // Packed data can be larger than the block: the escape word comes on top, and literals may
    // need a marker. {5, 5, 5}, for example, grows from 6 to 8 bytes.
    Bytes out(block.size() * 2 + 16);
    int n = CXqBlockPacker::PackRLE(block.data(), static_cast<int>(block.size()), out.data());
    out.resize(static_cast<size_t>(n));
    return out;
}

// Unpacks into a buffer of exactly the block size, so that AddressSanitizer sees any write
// past the block.
bool Unpack(CXqBlockPacker& packer, int method, const Bytes& packed, Bytes& out) {
    // The fill value makes bytes that unpacking failed to write stand out in the comparison.
    out.assign(static_cast<size_t>(packer.GetBlockSize()), 0xCC);
    return packer.UnpackBlock(static_cast<int>(packed.size()), out.data(), method, packed.data());
}

struct RleCase {
    const char* what;
    Bytes block;
    Bytes packed;
};

TEST(WordRunLength, PacksByHand) {
    // 600 words of 0x4141: the escape is 0, the rarest value (it never occurs).
    Bytes runs = RepeatWord(0x4141, 600);
    Bytes everyValue;
    for (int v = 0; v < 256; ++v) {  // each byte value twice: the escape is 0, the smallest
        everyValue.push_back(static_cast<std::uint8_t>(v));
        everyValue.push_back(static_cast<std::uint8_t>(255 - v));
    }
    Bytes everyPacked = Words({0x0000});
    for (int v = 0; v < 256; ++v) {
        std::uint16_t w = static_cast<std::uint16_t>(v | ((255 - v) << 8));
        // A word whose high byte equals the escape would be read as a run, so the marker goes
        // before it. Here that happens once, for v = 255, where the word is 0x00FF.
        if ((w >> 8) == 0) everyPacked.insert(everyPacked.end(), {0xFF, 0x00});  // literal marker
        everyPacked.push_back(static_cast<std::uint8_t>(w & 0xFF));
        everyPacked.push_back(static_cast<std::uint8_t>(w >> 8));
    }

    // The first packed word names the escape byte. A word with the escape as its high byte is a
    // run: its low byte plus 3 is the count, and the repeated value follows. So 0x0100, 0x0005
    // means three fives, and 600 equal words become 257 + 257 + 85 (0x52 + 3) and one single word
    // at the end. Low byte 0xFF is the literal marker, which leaves 0xFE, or 257 words, as the
    // longest run.
    const RleCase cases[] = {
        // Runs of at most 257 words; the block's last word never joins a run.
        {"long runs", runs, Words({0x0000, 0x00FE, 0x4141, 0x00FE, 0x4141, 0x0052, 0x4141, 0x4141})},
        // Escape 1: byte 0 occurs 4 times, 5 three times, 9 once, 1 never.
        {"three equal words", Words({5, 5, 5, 9}), Words({0x0001, 0x0100, 0x0005, 0x0009})},
        {"two equal words", Words({5, 5, 7}), Words({0x0001, 0x0005, 0x0005, 0x0007})},
        {"last word stays alone", Words({5, 5, 5}), Words({0x0001, 0x0005, 0x0005, 0x0005})},
        {"every byte value", everyValue, everyPacked},
    };
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PackRLE(c.block), c.packed);
        CXqBlockPacker packer;
        packer.SetBlockSize(static_cast<int>(c.block.size()));
        Bytes out;
        EXPECT_TRUE(Unpack(packer, CXqBlockPacker::METHOD_RLE, c.packed, out));
        EXPECT_EQ(out, c.block);
    }
}

TEST(WordRunLength, RoundTripsMixedBlocks) {
    Bytes block;
    for (int i = 0; i < 4096; ++i) {
        // Stretches of 300 bytes take turns: a constant, changing values, and 0 and 200
        // alternating. The first and third give runs of equal words, the second mostly literals.
        int run = (i / 300) % 3;
        block.push_back(static_cast<std::uint8_t>(run == 0 ? 7 : run == 1 ? i * 13 : (i & 1) * 200));
    }
    block[17] = 0;  // make sure some word holds the escape as its high byte
    CXqBlockPacker packer;
    ASSERT_TRUE(packer.Init(static_cast<int>(block.size())));
    // Half as much again as the block, to leave room for data that grows when packed.
    Bytes packed(block.size() * 3 / 2);
    Bytes source = block;
    int n = packer.PackBlock(CXqBlockPacker::METHOD_RLE, source.data(), packed.data());
    packed.resize(static_cast<size_t>(n));
    Bytes out;
    ASSERT_TRUE(Unpack(packer, CXqBlockPacker::METHOD_RLE, packed, out));
    EXPECT_EQ(out, block);
}

TEST(LzoMethod, RoundTripKeepsTheSource) {
    Bytes block(8192);
    // Slowly changing high bits over a short repeating pattern, so that LZO has something to
    // compress and the size check below means something.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>((i / 64) ^ (i % 7));
    CXqBlockPacker packer;
    ASSERT_TRUE(packer.Init(static_cast<int>(block.size())));
    // Packing takes a writable pointer, so it works on a copy and the original stays for
    // comparison.
    Bytes source = block;
    Bytes packed(block.size() * 3 / 2);
    int n = packer.PackBlock(CXqBlockPacker::METHOD_LZO, source.data(), packed.data());
    ASSERT_GT(n, 0);
    EXPECT_LT(n, static_cast<int>(block.size()));
    EXPECT_EQ(source, block);  // the optimisation pass writes the same bytes back
    packed.resize(static_cast<size_t>(n));
    Bytes out;
    ASSERT_TRUE(Unpack(packer, CXqBlockPacker::METHOD_LZO, packed, out));
    EXPECT_EQ(out, block);
}

TEST(StoredMethod, OtherCodesCopyUnchanged) {
    CXqBlockPacker packer;
    packer.SetBlockSize(6);
    const Bytes packed = {1, 2, 3, 4, 5, 6};
    for (int method : {0, 2, 7}) {
        SCOPED_TRACE(method);
        Bytes out;
        EXPECT_TRUE(Unpack(packer, method, packed, out));
        EXPECT_EQ(out, packed);
        Bytes source = packed, dest(9);
        EXPECT_EQ(packer.PackBlock(method, source.data(), dest.data()), 6);
    }
}

TEST(DamagedBlocks, FailWithinTheBlock) {
    LogCapture log;
    CXqBlockPacker packer;
    ASSERT_TRUE(packer.Init(64));
    Bytes garbage(70);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 37 + 1);
    // A literal run longer than the block, then the end marker: LZO must stop at 64 bytes.
    Bytes overrun = {static_cast<std::uint8_t>(17 + 80)};
    // The leading byte announces 97 - 17 = 80 literals, so the array holds that byte plus 80 more;
    // 80 is past the 64-byte block.
    overrun.resize(81, 'a');
    overrun.insert(overrun.end(), {0x11, 0x00, 0x00});
    // The truncated LZO case ends in the middle of its literals. The run-length cases lack the
    // value after a run marker, fill just 3 of 32 words, or have no escape word at all. The stored
    // one is a single byte too long.
    struct Case {
        const char* what;
        int method;
        Bytes packed;
    } cases[] = {
        {"lzo garbage", CXqBlockPacker::METHOD_LZO, garbage},
        {"lzo overrun", CXqBlockPacker::METHOD_LZO, overrun},
        {"lzo truncated", CXqBlockPacker::METHOD_LZO, Bytes(overrun.begin(), overrun.begin() + 20)},
        {"rle marker at the end", CXqBlockPacker::METHOD_RLE, Words({0x0001, 0x0100})},
        {"rle short block", CXqBlockPacker::METHOD_RLE, Words({0x0001, 0x0100, 0x0005})},
        {"rle empty", CXqBlockPacker::METHOD_RLE, Bytes{}},
        {"stored too long", 0, Bytes(65, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        EXPECT_FALSE(Unpack(packer, c.method, c.packed, out));
    }
    // A negative packed size is refused as well.
    EXPECT_FALSE(packer.UnpackBlock(-1, garbage.data(), 1, garbage.data()));
    EXPECT_GE(log.Messages().size(), 1u);

    // A run that passes the end of the block is cut there.
    Bytes out;
    // 0xFE + 3 = 257 words are announced but the 64-byte block holds 32. Too much output is cut
    // and accepted, whereas too little, as in the short block above, is a failure.
    EXPECT_TRUE(Unpack(packer, CXqBlockPacker::METHOD_RLE, Words({0x0001, 0x01FE, 0x0707}), out));
    EXPECT_EQ(out, RepeatWord(0x0707, 32));
}

}  // namespace
