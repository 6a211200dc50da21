/*
 * Drives the pool allocators through allocations, releases and resizes in fixed patterns and
 * compares chunk sizes, addresses and raw block words with values worked out by hand. The typed
 * tests run the same body on the list and the tree pool, so whatever they expect must hold for
 * both; the one deliberate difference, when a remainder is split off, has its own test. The
 * arithmetic rests on two costs: 16 bytes of header per chunk and 40 bytes per block (24 header,
 * 16 end marker). CheckIntegrity follows the operations to find damage that sizes and pointers
 * alone would not show. The last test covers the counters of the two CStd allocators.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "LogCapture.h"
#include "engine/Allocator.h"
#include "engine/InterfaceRegistry.h"

namespace {

// Reads one 32-bit header field at a byte offset. memcpy keeps the read valid whatever the
// alignment or declared type of the memory.
std::int32_t Word(const std::uint8_t* p, int offset) {
    std::int32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

std::intptr_t Offset(const void* p, const void* base) {
    return static_cast<const std::uint8_t*>(p) - static_cast<const std::uint8_t*>(base);
}

// Gives each typed test a new pool with one 131072-byte block that also grows in steps of 131072.
// Tests that need other sizes build a local pool. Since the base class depends on T, the test
// bodies must reach the member as this->pool.
template <class T>
class PoolAllocatorTest : public ::testing::Test {
protected:
    void SetUp() override { pool.Init(131072, 131072); }
    T pool;
};

using PoolTypes = ::testing::Types<CListMemoryAllocator, CTreeMemoryAllocator>;
TYPED_TEST_SUITE(PoolAllocatorTest, PoolTypes);

// Pins the raw layout in bytes, so moving or resizing a header field fails here first. The first
// chunk starts at 24, after the block header, and its data at 40, after its own 16-byte header.
TYPED_TEST(PoolAllocatorTest, FreshBlockLayout) {
    std::uint8_t* block = this->pool.GetFirstBlock();
    ASSERT_NE(block, nullptr);
    // Header: 0, previous block, state 1, 24, size, next block (a ring of one).
    EXPECT_EQ(Word(block, 0), 0);
    EXPECT_EQ(Word(block, 8), 1);
    EXPECT_EQ(Word(block, 12), 24);
    EXPECT_EQ(Word(block, 16), 131072);
    // Both links of a ring of one refer to the same block, so they are compared with each other
    // and not with an address.
    EXPECT_EQ(Word(block, 4), Word(block, 20));
    // End marker: previous chunk size, block, state 2, size 16.
    EXPECT_EQ(Word(block, 131072 - 16), 131072 - 40);
    EXPECT_EQ(Word(block, 131072 - 8), 2);
    EXPECT_EQ(Word(block, 131072 - 4), 16);
    // The free chunk's size includes its own header; only the 40 bytes of block header and end
    // marker are missing from it.
    EXPECT_EQ(this->pool.GetFreeChunkSizes(), std::vector<int>{131072 - 40});

    void* p = nullptr;
    this->pool.New(&p, 100);
    // Data at offset 40 can be 16-byte aligned only if the block itself starts 8 bytes past a
    // 16-byte boundary.
    EXPECT_EQ(Offset(p, block), 40);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    // 100 rounds up to 112, and the 16-byte header makes 128.
    EXPECT_EQ(CPoolMemoryAllocator::GetChunkSize(p), 128);
    EXPECT_EQ(Word(block, 24), 24);  // first chunk's previous size is the header's
    EXPECT_EQ(Word(block, 24 + 8), 3);
    EXPECT_EQ(this->pool.GetFreeChunkSizes(), std::vector<int>{131072 - 40 - 128});
    EXPECT_TRUE(this->pool.CheckIntegrity());
}

TYPED_TEST(PoolAllocatorTest, RequestsRoundUpToSixteen) {
    struct Case {
        // The chunk is the size rounded up to 16 plus a 16-byte header: 17 gives 32 + 16 = 48.
        // Zero, negative sizes and 0x7FFFFFFF all get the smallest chunk, 32.
        int size, chunk;
    } cases[] = {{1, 32}, {16, 32}, {0, 32}, {-5, 32}, {17, 48}, {100, 128}, {0x7FFFFFFF, 32}};
    for (const auto& c : cases) {
        void* p = nullptr;
        this->pool.New(&p, c.size);
        EXPECT_EQ(CPoolMemoryAllocator::GetChunkSize(p), c.chunk) << c.size;
        // Fills the data area to its last byte, so a chunk smaller than it reports would have the
        // next header overwritten and fail the integrity check below.
        std::memset(p, 0xAB, static_cast<size_t>(c.chunk - 16));
    }
    EXPECT_TRUE(this->pool.CheckIntegrity());
}

TYPED_TEST(PoolAllocatorTest, ReleasedNeighboursCoalesceInAnyOrder) {
    // All six release orders of three adjacent chunks, so that merging with the chunk before, the
    // chunk after and both at once all occur.
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& order : orders) {
        TypeParam pool;
        pool.Init(4096, 4096);
        void* p[4] = {};
        for (int i = 0; i < 4; ++i) pool.New(&p[i], 48);  // 64-byte chunks; p[3] keeps the rest apart
        for (int i : order) {
            pool.Delete(&p[i], 48);
            EXPECT_EQ(p[i], nullptr);
            ASSERT_TRUE(pool.CheckIntegrity());
        }
        // Three 64-byte chunks merge into 192, while p[3] still separates them from the untouched
        // rest, 4096 - 40 - 256 = 3800. Releasing p[3] then joins everything into 4056.
        EXPECT_EQ(pool.GetFreeChunkSizes(), (std::vector<int>{192, 4096 - 40 - 256})) << order[0] << order[1] << order[2];
        pool.Delete(&p[3], 48);
        EXPECT_EQ(pool.GetFreeChunkSizes(), std::vector<int>{4096 - 40});
    }
}

TYPED_TEST(PoolAllocatorTest, BestFitTakesTheSmallestLargeEnoughChunk) {
    TypeParam pool;
    pool.Init(8192, 8192);
    // Free holes of 160, 96 and 128 bytes between kept chunks.
    void* hole[3] = {};
    void* keep[4] = {};
    // Requested sizes; with the header they become chunks of 160, 96 and 128. The order matters:
    // the first hole is large enough for both later requests, so a first-fit search from the front
    // would fail the test.
    const int holes[3] = {144, 80, 112};
    pool.New(&keep[0], 16);
    for (int i = 0; i < 3; ++i) {
        pool.New(&hole[i], holes[i]);
        pool.New(&keep[i + 1], 16);
    }
    // Delete sets the caller's pointer to null, so the addresses are saved before the holes are
    // made.
    void* addresses[3] = {hole[0], hole[1], hole[2]};
    // The size argument of 0 does not match the allocation: the pools go by the size in the chunk
    // header.
    for (auto*& h : hole) pool.Delete(&h, 0);

    void* p = nullptr;
    pool.New(&p, 70);  // needs 96: the 96 hole exactly
    EXPECT_EQ(p, addresses[1]);
    void* q = nullptr;
    // 112 out of 128 leaves 16 spare bytes, too few for a chunk of their own in either pool.
    pool.New(&q, 90);  // needs 112: the 128 hole is the smallest that fits
    EXPECT_EQ(q, addresses[2]);
    EXPECT_TRUE(pool.CheckIntegrity());
}

TEST(PoolAllocator, SplitThresholdsOfListAndTree) {
    // A chunk with 24 spare bytes: the list allocator leaves them as a free chunk, the tree
    // allocator keeps them in the allocation. With 16 spare bytes both fold them in.
    struct Case {
        // A request of 32 needs a 48-byte chunk. If the spare bytes are split off the chunk stays
        // 48; if not, it grows by them, as in 48 + 24 = 72 for the tree.
        bool tree;
        int spare;
        int chunk;
    } cases[] = {{false, 24, 48}, {false, 16, 64}, {true, 24, 72}, {true, 32, 48}};
    for (const auto& c : cases) {
        std::unique_ptr<CPoolMemoryAllocator> pool;
        if (c.tree) pool = std::make_unique<CTreeMemoryAllocator>();
        else pool = std::make_unique<CListMemoryAllocator>();
        // The block's one free chunk: 48 + spare bytes.
        pool->Init(40 + 48 + c.spare, 1 << 20);
        void* p = nullptr;
        pool->New(&p, 32);
        // One block proves that the prepared chunk served the request; otherwise the sizes below
        // would describe a second block.
        EXPECT_EQ(pool->GetBlockCount(), 1);
        EXPECT_EQ(CPoolMemoryAllocator::GetChunkSize(p), c.chunk) << c.tree << "/" << c.spare;
        EXPECT_TRUE(pool->CheckIntegrity());
    }
}

TYPED_TEST(PoolAllocatorTest, LargeRequestTakesABlockOfTheNextGranularityMultiple) {
    TypeParam pool;
    pool.Init(1024, 1024);
    void* p = nullptr;
    // The 56 bytes are the chunk header (16) plus the block's own cost (40).
    pool.New(&p, 3000);  // 3008 + 56 = 3064: the next multiple of 1024 above is 3072
    EXPECT_EQ(pool.GetBlockCount(), 2);
    // The allocation is the first chunk of its block, so the block starts 40 bytes before it, and
    // its size is the word at 16.
    EXPECT_EQ(Word(static_cast<std::uint8_t*>(p) - 40, 16), 3072);
    std::memset(p, 1, 3000);
    EXPECT_TRUE(pool.CheckIntegrity());
}

TYPED_TEST(PoolAllocatorTest, ReallocGrowsInPlaceIntoAFreeNeighbour) {
    void* a = nullptr;
    void* b = nullptr;
    this->pool.New(&a, 64);
    this->pool.New(&b, 64);
    std::memset(a, 0x5A, 64);
    void* old = a;
    this->pool.Delete(&b, 0);
    // Released b has merged with the free rest of the block, so a's 80-byte chunk can extend to
    // 208 + 16 = 224 without moving.
    this->pool.Realloc(&a, 200);  // the following free chunk is large enough
    EXPECT_EQ(a, old);
    EXPECT_EQ(CPoolMemoryAllocator::GetChunkSize(a), 224);
    EXPECT_EQ(static_cast<std::uint8_t*>(a)[63], 0x5A);

    this->pool.Realloc(&a, 16);  // shrinking splits the rest off
    EXPECT_EQ(a, old);
    EXPECT_EQ(CPoolMemoryAllocator::GetChunkSize(a), 32);
    this->pool.Realloc(&a, 16);  // same size: nothing
    EXPECT_EQ(a, old);
    EXPECT_TRUE(this->pool.CheckIntegrity());
}

TYPED_TEST(PoolAllocatorTest, ReallocMovesBackIntoAFreePredecessorOrElsewhere) {
    void* a = nullptr;
    void* b = nullptr;
    void* c = nullptr;
    this->pool.New(&a, 64);
    this->pool.New(&b, 32);
    this->pool.New(&c, 16);  // keeps b's following chunk in use
    void* aAddress = a;
    this->pool.Delete(&a, 0);
    std::memset(b, 0x33, 32);
    // With c in use behind b, the only room is in front: 80 + 48 = 128 covers the 96 needed. The
    // data moves down to a's old address, and byte 31, the last of b's 32, shows that all of it
    // came along.
    this->pool.Realloc(&b, 80);  // predecessor (80) + b (48) hold 96
    EXPECT_EQ(b, aAddress);
    EXPECT_EQ(static_cast<std::uint8_t*>(b)[31], 0x33);
    EXPECT_TRUE(this->pool.CheckIntegrity());

    void* moved = b;
    this->pool.Realloc(&b, 4000);  // nothing around fits: a new chunk, contents copied
    EXPECT_NE(b, moved);
    EXPECT_EQ(static_cast<std::uint8_t*>(b)[0], 0x33);
    EXPECT_TRUE(this->pool.CheckIntegrity());

    void* none = nullptr;
    // Realloc covers the edge cases itself: null with size 0 does nothing, null with a size
    // allocates, and an allocation resized to 0 is released and its pointer set to null.
    this->pool.Realloc(&none, 0);
    EXPECT_EQ(none, nullptr);
    this->pool.Realloc(&none, 10);
    EXPECT_NE(none, nullptr);
    this->pool.Realloc(&none, 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(this->pool.CheckIntegrity());
}

TYPED_TEST(PoolAllocatorTest, RequestsNoChunkCanHoldFailLikeTheHeap) {
    // Rounded up to 0x7FFFFFF0, such a request needs a chunk of 2^31 bytes; it must fail as
    // a heap failure does, not be served from a chunk that is too small.
    LogCapture log;
    void* kept = nullptr;
    this->pool.New(&kept, 64);
    std::memset(kept, 0x42, 64);
    // The first two round to 0x7FFFFFF0 and reach 2^31 with the chunk header. 0x7FFFFFE0 still
    // fits as a chunk, but the 40 bytes for a new block take it past the 32-bit signed range.
    for (int size : {0x7FFFFFE1, 0x7FFFFFF0, 0x7FFFFFE0}) {
        void* p = nullptr;
        EXPECT_THROW(this->pool.New(&p, size), std::bad_alloc) << size;
        EXPECT_EQ(p, nullptr);
        // A failed Realloc must leave the caller's pointer and the old allocation as they were;
        // the copy q keeps kept usable for the next size.
        void* q = kept;
        EXPECT_THROW(this->pool.Realloc(&q, size), std::bad_alloc) << size;
        EXPECT_EQ(q, kept);
        ASSERT_TRUE(this->pool.CheckIntegrity()) << size;
    }
    EXPECT_EQ(CPoolMemoryAllocator::GetChunkSize(kept), 80);
    EXPECT_EQ(static_cast<std::uint8_t*>(kept)[63], 0x42);
    // The free size is unchanged, so the failed requests neither took memory nor added a block.
    EXPECT_EQ(this->pool.GetFreeChunkSizes(), std::vector<int>{131072 - 40 - 80});
}

TYPED_TEST(PoolAllocatorTest, ForeignAndReleasedPointersAreRefused) {
    LogCapture log;
    void* p = nullptr;
    this->pool.New(&p, 32);
    void* copy = p;
    this->pool.Delete(&p, 0);
    this->pool.Delete(&copy, 0);  // released twice
    // A refused Delete leaves the caller's pointer alone; only a successful one sets it to null.
    EXPECT_NE(copy, nullptr);
    int local = 0;
    void* foreign = &local;
    this->pool.Delete(&foreign, 0);
    this->pool.Realloc(&foreign, 64);
    EXPECT_EQ(foreign, &local);
    EXPECT_TRUE(this->pool.CheckIntegrity());
    // One line for each refused call: the second Delete, the foreign Delete and the foreign
    // Realloc.
    EXPECT_EQ(log.Lines().size(), 3u);
}

TYPED_TEST(PoolAllocatorTest, RandomWorkloadNeverOverlapsAllocations) {
    // Every live allocation is filled with its own byte; an overlap or a lost byte shows.
    struct SLive {
        void* p;
        int size;
        std::uint8_t tag;
    };
    std::vector<SLive> live;
    std::uint32_t seed = 12345;
    // A fixed seed makes every run repeat the same sequence, so a failing step number can be
    // reproduced. The shift drops the low bits, which repeat after short periods in such a
    // generator.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    auto holds = [](const SLive& a) {
        auto* bytes = static_cast<const std::uint8_t*>(a.p);
        for (int i = 0; i < a.size; ++i)
            if (bytes[i] != a.tag) return false;
        return true;
    };
    for (int step = 0; step < 3000; ++step) {
        // 0 allocates, 1 releases, 2 resizes; with nothing live, the step allocates whatever was
        // drawn.
        std::uint32_t r = next() % 3;
        auto tag = static_cast<std::uint8_t>(step);
        if (live.empty() || r == 0) {
            SLive a{nullptr, static_cast<int>(next() % 700), tag};
            this->pool.New(&a.p, a.size);
            std::memset(a.p, tag, static_cast<size_t>(a.size));
            live.push_back(a);
        } else {
            size_t i = next() % live.size();
            ASSERT_TRUE(holds(live[i])) << step;
            if (r == 1) {
                this->pool.Delete(&live[i].p, 0);
                live.erase(live.begin() + static_cast<long>(i));
            } else {
                // The + 1 keeps the size above 0, since Realloc to 0 would release the allocation
                // while it is still listed as live.
                int size = static_cast<int>(next() % 900) + 1;
                this->pool.Realloc(&live[i].p, size);
                // After growing, the new bytes hold nothing defined, so only the shorter of the
                // two lengths is checked before the whole allocation is filled with the new tag.
                live[i].size = std::min(live[i].size, size);  // the kept part must survive
                ASSERT_TRUE(holds(live[i])) << step;
                std::memset(live[i].p, tag, static_cast<size_t>(size));
                live[i] = {live[i].p, size, tag};
            }
        }
        if (step % 100 == 0) {
            ASSERT_TRUE(this->pool.CheckIntegrity()) << step;
        }
    }
    for (auto& a : live) {
        ASSERT_TRUE(holds(a));
        this->pool.Delete(&a.p, 0);
    }
    EXPECT_TRUE(this->pool.CheckIntegrity());
    // Everything released: each block is one free chunk again.
    for (int size : this->pool.GetFreeChunkSizes()) EXPECT_EQ((size + 40) % 131072, 0) << size;
}

TEST(StdAllocators, CountAndRelease) {
    CStdMemoryAllocator heap;
    void* p = nullptr;
    heap.New(&p, 100);
    ASSERT_NE(p, nullptr);
    heap.Realloc(&p, 300);
    std::memset(p, 0, 300);
    EXPECT_EQ(heap.GetBlocks(), 1);
    // GetUnits counts the size given to New and not the 300 of the Realloc, so Delete must be
    // passed the original 100 to bring it back to 0.
    EXPECT_EQ(heap.GetUnits(), 100);
    heap.Delete(&p, 100);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(heap.GetBlocks(), 0);
    EXPECT_EQ(heap.GetUnits(), 0);
    EXPECT_STREQ(heap.GetGUID().szID, "IGUID_IMemoryAllocator");
    EXPECT_STREQ(CTreeMemoryAllocator().GetGUID().szID, "IGUID_IMemoryAllocator");

    CStdObjectAllocator objects;
    EXPECT_STREQ(objects.GetGUID().szID, "IGUID_IObjectAllocator");
    // An id that yields no object returns null and leaves the object count alone, as does deleting
    // a null interface below.
    EXPECT_EQ(objects.New(-1), nullptr);
    EXPECT_EQ(objects.GetObjects(), 0);
    IInterface* none = nullptr;
    objects.Delete(&none);
    EXPECT_EQ(objects.GetObjects(), 0);
}

}  // namespace
