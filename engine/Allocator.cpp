/*
 * Hands out memory and interface objects, either straight from the C heap or from pools that carve
 * up one reserved address range. A pool links its blocks in a ring; each block is a header, a row
 * of chunks and an end marker, and each chunk records its own size and that of the one before it,
 * so both neighbours can be reached. Allocation takes a chunk from the derived class's free
 * structure, a ring or a size-ordered tree, adding a block if none fits, and returns the unused
 * tail. Release merges free neighbours before reinserting. A chunk must leave the free structure
 * before its size changes.
 */
#include "engine/Allocator.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"

namespace {

constexpr int kDefaultGranularity = 131072;
// The largest multiple of 16 in an int32, so rounding an accepted request up cannot carry it past
// that range.
constexpr std::int32_t kMaxRequest = 0x7FFFFFF0;

// Sizes from 1 to 0x7FFFFFF0 rounded up to a multiple of 16; anything else counts as 16.
std::int64_t RoundRequest(int size) {
    // A request of 16 stays 16 and one of 17 becomes 32.
    if (size < 1 || size > kMaxRequest) return 16;
    return (static_cast<std::int64_t>(size) + 15) & ~static_cast<std::int64_t>(15);
}

// The chunk a request needs, header included. The largest requests round up to a chunk of
// 2^31 bytes, which no block can hold: they fail as a failed heap allocation would.
std::int32_t ChunkFor(int size) {
    // A request of 100 rounds to 112 and needs a chunk of 128. The sum is 64-bit because the top
    // request plus its header reaches 2^31.
    std::int64_t need = RoundRequest(size) + CPoolMemoryAllocator::kChunkHeader;
    if (need > INT32_MAX) throw std::bad_alloc();
    return static_cast<std::int32_t>(need);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Heap allocators

SNameID CStdMemoryAllocator::GetGUID() { return MakeGUID("IMemoryAllocator"); }

// malloc(0) may return null, which would look like a failure, so at least one byte is asked for.
// The counters change only after success.
void CStdMemoryAllocator::New(void** ppMemory, int size) {
    void* p = std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
    if (!p) throw std::bad_alloc();
    *ppMemory = p;
    ++m_iBlocks;
    m_iUnits += size;
}

// The size serves just the running total, so it has to be the one passed to New for the total to
// come back to zero. A null pointer is ignored.
void CStdMemoryAllocator::Delete(void** ppMemory, int size) {
    if (!*ppMemory) return;
    m_iUnits -= size;
    --m_iBlocks;
    std::free(*ppMemory);
    *ppMemory = nullptr;
}

void CStdMemoryAllocator::Realloc(void** ppMemory, int newSize) {
    // realloc to 0 bytes may free the block and return null, which would be taken for a failure
    // with *ppMemory left dangling; asking for one byte avoids that.
    void* p = std::realloc(*ppMemory, newSize > 0 ? static_cast<size_t>(newSize) : 1);
    if (!p) throw std::bad_alloc();  // the old block stays valid in *ppMemory
    *ppMemory = p;
}

SNameID CStdObjectAllocator::GetGUID() { return MakeGUID("IObjectAllocator"); }

IInterface* CStdObjectAllocator::New(int slot) {
    IInterface* object = CreateInterface(slot);
    // A slot that yields no object is not counted, and the null goes back to the caller.
    if (object) ++m_iObjects;
    return object;
}

void CStdObjectAllocator::Delete(IInterface** ppObject) {
    if (!*ppObject) return;
    delete *ppObject;
    --m_iObjects;
    *ppObject = nullptr;
}

// ---------------------------------------------------------------------------------------
// Pool allocators: the shared body

CPoolMemoryAllocator::CPoolMemoryAllocator(const char* className, int splitThreshold)
    : m_FreeRoot(0), m_szClass(className), m_iSplitThreshold(splitThreshold), m_iGranularity(kDefaultGranularity),
      m_FirstBlock(0), m_pBase(nullptr), m_uReserved(0), m_uUsed(0), m_uCommitted(0) {}

// Unmapping the whole range ends every allocation still out at once. A pool that has not made a
// block has nothing to unmap.
CPoolMemoryAllocator::~CPoolMemoryAllocator() {
    if (m_pBase) munmap(m_pBase, m_uReserved);
}

SNameID CPoolMemoryAllocator::GetGUID() { return MakeGUID("IMemoryAllocator"); }

// Takes the first of 4 GiB, 1 GiB and 256 MiB that the system grants; 4 GiB is the most that
// 32-bit offsets can address. The base then stays put while the pool grows, so offsets and payload
// pointers remain valid.
void CPoolMemoryAllocator::Reserve() {
    // Address space only: pages become memory as blocks take them.
    for (std::uint64_t size : {1ull << 32, 1ull << 30, 1ull << 28}) {
        void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED) {
            m_pBase = static_cast<std::uint8_t*>(p);
            m_uReserved = size;
            // Blocks start 8 bytes past a 16-byte boundary, so payloads (block + 40 + 16k)
            // are 16-byte aligned; offset 0 stays free to mean null.
            m_uUsed = 8;
            return;
        }
    }
    throw std::bad_alloc();
}

// Opens the reserved range up to `end` in 64 KiB steps: an end of 131,200 commits 196,608 bytes.
// The count is raised after mprotect succeeds, so a failure leaves it accurate.
void CPoolMemoryAllocator::Commit(std::uint64_t end) {
    if (end <= m_uCommitted) return;
    const std::uint64_t page = 65536;
    std::uint64_t target = (end + page - 1) / page * page;
    if (target > m_uReserved) target = m_uReserved;
    if (mprotect(m_pBase + m_uCommitted, target - m_uCommitted, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
    m_uCommitted = target;
}

// Adds a block holding one free chunk, already in the free structure, and returns that chunk. A
// small size is raised until the chunk exceeds the split threshold by one byte.
CPoolMemoryAllocator::Ref CPoolMemoryAllocator::NewBlock(std::int64_t size) {
    XTRY
        const std::int64_t minimum = kBlockHeader + kEndMarker + m_iSplitThreshold + 1;
        if (size < minimum) size = minimum;
        if (!m_pBase) Reserve();
        // With 8 bytes used the first block starts at 8. After a block of 131,072 the next starts
        // at 131,080, with no gap.
        std::uint64_t start = (m_uUsed + 7) / 16 * 16 + 8;  // the next offset of 8 mod 16
        // Sizes are stored in 32-bit fields, hence the first limit. Both limits are checked before
        // m_uUsed moves, so a refused block leaves the existing ones as they were.
        if (size > 0x7FFFFFFF || start + static_cast<std::uint64_t>(size) > m_uReserved) throw std::bad_alloc();
        Commit(start + static_cast<std::uint64_t>(size));
        m_uUsed = start + static_cast<std::uint64_t>(size);

        Ref block = static_cast<Ref>(start);
        auto b = static_cast<std::int32_t>(size);
        // The header reads as a chunk of 24 bytes in state 1, the end marker as one of 16 bytes
        // in state 2: neither is ever taken for a free neighbour.
        PrevSize(block) = 0;
        State(block) = kStateBlock;
        Size(block) = kBlockHeader;
        Field(block, 16) = b;
        // Word 4 links to the previous block and word 20 to the next. A lone block points to
        // itself; a later one goes in before the first, which is the end of the ring.
        if (!m_FirstBlock) {
            m_FirstBlock = block;
            Field(block, 4) = static_cast<std::int32_t>(block);
            Field(block, 20) = static_cast<std::int32_t>(block);
        } else {
            Ref last = static_cast<Ref>(Field(m_FirstBlock, 4));
            Field(block, 4) = static_cast<std::int32_t>(last);
            Field(block, 20) = static_cast<std::int32_t>(m_FirstBlock);
            Field(last, 20) = static_cast<std::int32_t>(block);
            Field(m_FirstBlock, 4) = static_cast<std::int32_t>(block);
        }
        Ref chunk = block + kBlockHeader;
        Ref end = block + static_cast<Ref>(b - kEndMarker);
        PrevSize(chunk) = kBlockHeader;
        Owner(chunk) = static_cast<std::int32_t>(block);
        State(chunk) = kStateFree;
        // A block of 131,072 loses 24 bytes to its header and 16 to its end marker, leaving one
        // chunk of 131,032.
        Size(chunk) = b - kBlockHeader - kEndMarker;
        PrevSize(end) = Size(chunk);
        Owner(end) = static_cast<std::int32_t>(block);
        State(end) = kStateEnd;
        Size(end) = kEndMarker;
        // Comes after the size is written, because both free structures compare sizes when
        // inserting.
        InsertFree(chunk);
        return chunk;
    XCATCH(m_szClass[1] == 'L' ? "CListMemoryAllocator::NewBlock" : "CTreeMemoryAllocator::NewBlock")
}

// A granularity of zero or less falls back to the default. NewBlock raises a first block that is
// too small to its minimum.
void CPoolMemoryAllocator::Init(int firstBlockSize, int granularity) {
    XTRY
        m_iGranularity = granularity > 0 ? granularity : kDefaultGranularity;
        NewBlock(firstBlockSize);
    XCATCH(m_szClass[1] == 'L' ? "CListMemoryAllocator::Init" : "CTreeMemoryAllocator::Init")
}

// Cuts the chunk to `keep` bytes and frees the rest. The chunk must be outside the free structure
// and the chunk after it must not be free, since the rest is inserted without a merge.
void CPoolMemoryAllocator::SplitTail(Ref chunk, std::int32_t keep) {
    std::int32_t size = Size(chunk);
    // A remainder up to the threshold stays in the chunk, which is then larger than asked. With a
    // low enough threshold, keeping 128 of 131,032 frees 130,904.
    if (size - keep > m_iSplitThreshold) {
        Ref rest = chunk + static_cast<Ref>(keep);
        Size(chunk) = keep;
        PrevSize(rest) = keep;
        Owner(rest) = Owner(chunk);
        State(rest) = kStateFree;
        Size(rest) = size - keep;
        PrevSize(rest + static_cast<Ref>(size - keep)) = size - keep;
        InsertFree(rest);
    } else {
        // Needed even without a cut, because Realloc may just have joined a neighbour and the
        // following chunk must know the new size.
        PrevSize(chunk + static_cast<Ref>(size)) = size;
    }
}

// Finds a fitting chunk, adding a block if there is none, then removes it, marks it used and trims
// it. *ppMemory is written last, so an exception on the way leaves it unchanged.
void CPoolMemoryAllocator::New(void** ppMemory, int size) {
    XTRY
        std::int32_t need = ChunkFor(size);
        Ref chunk = FindFree(need);
        if (!chunk) {
            std::int64_t r = need - kChunkHeader;
            // The 56 is the block header, end marker and chunk header: 24 + 16 + 16. With the
            // default granularity, a payload of 112 gives a block of 131,072 and one of 131,072
            // gives 262,144.
            NewBlock(static_cast<std::int64_t>(m_iGranularity) * ((r + 56) / m_iGranularity + 1));
            chunk = FindFree(need);
            if (!chunk) throw std::bad_alloc();
        }
        RemoveFree(chunk);
        State(chunk) = kStateUsed;
        SplitTail(chunk, need);
        *ppMemory = At(chunk) + kChunkHeader;
    XCATCH(m_szClass[1] == 'L' ? "CListMemoryAllocator::New" : "CTreeMemoryAllocator::New")
}

CPoolMemoryAllocator::Ref CPoolMemoryAllocator::ChunkOfPayload(const void* memory, const char* operation) const {
    // A pointer that is not an allocation of this pool, or one released already, would
    // corrupt the boundary tags: it is refused.
    auto* p = static_cast<const std::uint8_t*>(memory);
    // The range is checked first because reading a header outside it could fault or hit unrelated
    // memory.
    if (!m_pBase || p < m_pBase + kBlockHeader + kChunkHeader || p >= m_pBase + m_uUsed) {
        g_Log.Error("%s::%s pointer not from this allocator", m_szClass, operation);
        return 0;
    }
    Ref chunk = RefOf(p) - kChunkHeader;
    if (State(chunk) != kStateUsed) {
        g_Log.Error("%s::%s block not in use", m_szClass, operation);
        return 0;
    }
    return chunk;
}

// The size argument is ignored, as the chunk header holds the real one. A refused pointer is
// logged and left unchanged in *ppMemory.
void CPoolMemoryAllocator::Delete(void** ppMemory, int size) {
    XTRY
        if (!*ppMemory) return;
        Ref chunk = ChunkOfPayload(*ppMemory, "Delete");
        if (!chunk) return;
        std::int32_t total = Size(chunk);
        // Marked before any merge, so that a second release of this pointer is refused
        // even when its header ends up inside a merged chunk.
        State(chunk) = kStateFree;
        // One step each way is enough, because free chunks are not left side by side. Releasing
        // 128 between free chunks of 256 and 64 yields a single one of 448.
        Ref next = chunk + static_cast<Ref>(total);
        if (State(next) == kStateFree) {
            RemoveFree(next);
            total += Size(next);
        }
        // For a block's first chunk this reaches the block header, whose state is not free, so
        // merging stops at the block's edge.
        Ref prev = chunk - static_cast<Ref>(PrevSize(chunk));
        if (State(prev) == kStateFree) {
            RemoveFree(prev);
            total += Size(prev);
            chunk = prev;
        }
        Size(chunk) = total;
        PrevSize(chunk + static_cast<Ref>(total)) = total;
        State(chunk) = kStateFree;
        InsertFree(chunk);
        *ppMemory = nullptr;
    XCATCH(m_szClass[1] == 'L' ? "CListMemoryAllocator::Delete" : "CTreeMemoryAllocator::Delete")
}

// Tries the cheapest way first: shrink in place, grow into the next chunk, slide down into the
// previous one, and finally move to a new chunk. A null pointer acts as New and a size of 0 as
// Delete.
void CPoolMemoryAllocator::Realloc(void** ppMemory, int newSize) {
    XTRY
        if (!*ppMemory) {
            if (newSize != 0) New(ppMemory, newSize);
            return;
        }
        if (newSize == 0) {
            Delete(ppMemory, 0);
            return;
        }
        Ref chunk = ChunkOfPayload(*ppMemory, "Realloc");
        if (!chunk) return;
        std::int32_t e = ChunkFor(newSize);
        std::int32_t s = Size(chunk);
        Ref next = chunk + static_cast<Ref>(s);
        bool nextFree = State(next) == kStateFree;
        if (e < s) {
            // A free neighbour is joined before the cut, so the tail merges with it. Shrinking 256
            // to 128 beside a free 512 leaves one free chunk of 640, not two adjacent ones.
            if (nextFree) {
                RemoveFree(next);
                Size(chunk) = s + Size(next);
            }
            SplitTail(chunk, e);
            return;
        }
        if (e == s) return;
        std::int64_t withNext = static_cast<std::int64_t>(s) + (nextFree ? Size(next) : 0);
        // Growing 128 to 256 beside a free 512 makes 640, and SplitTail gives back 384 if that
        // exceeds the threshold. The payload does not move.
        if (nextFree && withNext >= e) {
            RemoveFree(next);
            Size(chunk) = static_cast<std::int32_t>(withNext);
            SplitTail(chunk, e);
            return;
        }
        Ref prev = chunk - static_cast<Ref>(PrevSize(chunk));
        if (State(prev) == kStateFree && Size(prev) + withNext >= e) {
            RemoveFree(prev);
            if (nextFree) RemoveFree(next);
            Size(prev) = static_cast<std::int32_t>(Size(prev) + withNext);
            State(prev) = kStateUsed;
            // Marked before the move, because the old header now lies inside the merged chunk and
            // a later write could damage the moved payload.
            State(chunk) = kStateFree;
            // The ranges overlap when the previous chunk is smaller than the payload, hence
            // memmove. It must precede SplitTail, which may write a new header over the old bytes.
            std::memmove(At(prev) + kChunkHeader, At(chunk) + kChunkHeader, static_cast<size_t>(s - kChunkHeader));
            SplitTail(prev, e);
            *ppMemory = At(prev) + kChunkHeader;
            return;
        }
        void* moved = nullptr;
        // The new chunk goes to a local pointer, so *ppMemory keeps the old block until its bytes
        // are copied. This case means growth, so the whole old payload fits.
        New(&moved, newSize);
        std::memcpy(moved, *ppMemory, static_cast<size_t>(s - kChunkHeader));
        Delete(ppMemory, 0);
        *ppMemory = moved;
    XCATCH(m_szClass[1] == 'L' ? "CListMemoryAllocator::Realloc" : "CTreeMemoryAllocator::Realloc")
}

std::uint8_t* CPoolMemoryAllocator::GetFirstBlock() const { return m_FirstBlock ? At(m_FirstBlock) : nullptr; }

int CPoolMemoryAllocator::GetBlockCount() const {
    if (!m_FirstBlock) return 0;
    int n = 0;
    Ref block = m_FirstBlock;
    // The ring has no null end, so the walk stops when it comes back to the first block.
    do {
        ++n;
        block = static_cast<Ref>(Field(block, 20));
    } while (block != m_FirstBlock);
    return n;
}

// Lists sizes by block in order of creation and by address within a block, headers included.
std::vector<int> CPoolMemoryAllocator::GetFreeChunkSizes() const {
    std::vector<int> sizes;
    if (!m_FirstBlock) return sizes;
    Ref block = m_FirstBlock;
    do {
        for (Ref chunk = block + kBlockHeader; State(chunk) != kStateEnd; chunk += static_cast<Ref>(Size(chunk)))
            if (State(chunk) == kStateFree) sizes.push_back(Size(chunk));
        block = static_cast<Ref>(Field(block, 20));
    } while (block != m_FirstBlock);
    return sizes;
}

int CPoolMemoryAllocator::GetChunkSize(const void* memory) {
    // The size is the last word of the header, just below the payload. It counts the header and
    // any uncut remainder, so a 100-byte request reports at least 128.
    return *reinterpret_cast<const std::int32_t*>(static_cast<const std::uint8_t*>(memory) - 4);
}

// Walks each block from header to end marker, comparing every chunk with its neighbours and with
// the free structure. A pool without blocks must have an empty free structure.
bool CPoolMemoryAllocator::CheckIntegrity() const {
    if (!m_FirstBlock) return m_FreeRoot == 0;
    int freeChunks = 0;
    Ref block = m_FirstBlock;
    do {
        if (State(block) != kStateBlock || Size(block) != kBlockHeader) return false;
        Ref end = block + static_cast<Ref>(Field(block, 16) - kEndMarker);
        std::int32_t prevSize = kBlockHeader;
        bool prevFree = false;
        Ref chunk = block + kBlockHeader;
        while (chunk != end) {
            // The minimum size also guarantees progress; a chunk of size 0 would keep the loop in
            // place forever.
            if (chunk > end || Size(chunk) < kChunkHeader || PrevSize(chunk) != prevSize) return false;
            if (Owner(chunk) != static_cast<std::int32_t>(block)) return false;
            bool isFree = State(chunk) == kStateFree;
            if (!isFree && State(chunk) != kStateUsed) return false;
            // Two free chunks in a row mean a missed merge.
            if (isFree && (prevFree || !InFreeStructure(chunk))) return false;
            freeChunks += isFree;
            prevFree = isFree;
            prevSize = Size(chunk);
            chunk += static_cast<Ref>(Size(chunk));
        }
        if (State(end) != kStateEnd || PrevSize(end) != prevSize) return false;
        block = static_cast<Ref>(Field(block, 20));
    } while (block != m_FirstBlock);
    // Each free chunk was found in the structure above; equal counts also rule out extra entries
    // there.
    return freeChunks == FreeStructureCount();
}

// ---------------------------------------------------------------------------------------
// List allocator: links are next (word 0) and previous (word 1).

CPoolMemoryAllocator::Ref CListMemoryAllocator::FindFree(std::int32_t size) const {
    if (!m_FreeRoot) return 0;
    Ref best = 0;
    Ref chunk = m_FreeRoot;
    do {
        // The ring is not sorted, so best fit has to visit all of it. For 192 among 512, 128 and
        // 256 it picks 256; on a tie the first one met stays.
        if (Size(chunk) >= size && (!best || Size(chunk) < Size(best))) best = chunk;
        chunk = Link(chunk, 0);
    } while (chunk != m_FreeRoot);
    return best;
}

void CListMemoryAllocator::InsertFree(Ref chunk) {
    if (!m_FreeRoot) {
        Link(chunk, 0) = Link(chunk, 1) = chunk;
        m_FreeRoot = chunk;
        return;
    }
    Ref head = m_FreeRoot;
    Ref last = Link(head, 1);
    Link(chunk, 0) = head;
    Link(chunk, 1) = last;
    Link(last, 0) = chunk;
    Link(head, 1) = chunk;
    // The root moves to a newcomer larger than the current head. After a removal the next chunk
    // takes over whatever its size, so the root need not be the largest.
    if (Size(chunk) > Size(head)) m_FreeRoot = chunk;
}

void CListMemoryAllocator::RemoveFree(Ref chunk) {
    Ref next = Link(chunk, 0);
    // A chunk linked to itself is the last one, so the ring becomes empty.
    if (next == chunk) {
        m_FreeRoot = 0;
        return;
    }
    Ref prev = Link(chunk, 1);
    Link(prev, 0) = next;
    Link(next, 1) = prev;
    if (m_FreeRoot == chunk) m_FreeRoot = next;
}

// Searches the ring link by link, so CheckIntegrity's cost grows with the square of the number of
// free chunks.
bool CListMemoryAllocator::InFreeStructure(Ref target) const {
    if (!m_FreeRoot) return false;
    Ref chunk = m_FreeRoot;
    do {
        if (chunk == target) return true;
        chunk = Link(chunk, 0);
    } while (chunk != m_FreeRoot);
    return false;
}

int CListMemoryAllocator::FreeStructureCount() const {
    if (!m_FreeRoot) return 0;
    int n = 0;
    Ref chunk = m_FreeRoot;
    do {
        ++n;
        chunk = Link(chunk, 0);
    } while (chunk != m_FreeRoot);
    return n;
}

// ---------------------------------------------------------------------------------------
// Tree allocator: links are left (word 0), right (word 1), parent (word 2), then a zero.

CPoolMemoryAllocator::Ref CTreeMemoryAllocator::FindFree(std::int32_t size) const {
    Ref best = 0;
    Ref node = m_FreeRoot;
    while (node) {
        std::int32_t s = Size(node);
        if (s == size) return node;
        // A fitting node is remembered and the search goes left for a closer one. With 256 over
        // 128 and 512, a need of 192 notes 256, finds 128 too small and returns 256.
        if (s > size) {
            best = node;
            node = Link(node, 0);
        } else {
            node = Link(node, 1);
        }
    }
    return best;
}

void CTreeMemoryAllocator::InsertFree(Ref chunk) {
    // The memory may still hold old payload, so the links are cleared before use.
    Link(chunk, 0) = Link(chunk, 1) = Link(chunk, 2) = 0;
    Link(chunk, 3) = 0;
    if (!m_FreeRoot) {
        m_FreeRoot = chunk;
        return;
    }
    Ref node = m_FreeRoot;
    for (;;) {
        // Equal sizes go right, the rule InFreeStructure relies on. Nothing rebalances the tree,
        // so its depth depends on the order of insertion.
        int side = Size(chunk) < Size(node) ? 0 : 1;
        if (!Link(node, side)) {
            Link(node, side) = chunk;
            Link(chunk, 2) = node;
            return;
        }
        node = Link(node, side);
    }
}

// Puts `by` (may be null) where `node` hangs from its parent.
void CTreeMemoryAllocator::Replace(Ref node, Ref by) {
    Ref parent = Link(node, 2);
    if (!parent) m_FreeRoot = by;
    else if (Link(parent, 0) == node) Link(parent, 0) = by;
    else Link(parent, 1) = by;
    // Just the link to the parent is changed here; the caller joins up the children.
    if (by) Link(by, 2) = parent;
}

void CTreeMemoryAllocator::RemoveFree(Ref chunk) {
    Ref left = Link(chunk, 0);
    Ref right = Link(chunk, 1);
    // With at most one child, that child, or null, moves up into the chunk's place.
    if (!left || !right) {
        Replace(chunk, left ? left : right);
        return;
    }
    // The successor is the smallest chunk on the right. Putting it here keeps smaller sizes to the
    // left and equal or larger ones to the right.
    Ref successor = right;
    while (Link(successor, 0)) successor = Link(successor, 0);
    // A successor deeper down first hands its place to its own right child and then adopts the
    // right subtree; as the direct child it already has the proper one.
    if (successor != right) {
        Replace(successor, Link(successor, 1));
        Link(successor, 1) = right;
        Link(right, 2) = successor;
    }
    Replace(chunk, successor);
    Link(successor, 0) = left;
    Link(left, 2) = successor;
}

bool CTreeMemoryAllocator::InFreeStructure(Ref target) const {
    // Walks the path a size search takes; equal sizes lie to the right.
    Ref node = m_FreeRoot;
    while (node) {
        if (node == target) return true;
        // Steers by the target's current size, so a size changed while the chunk is in the tree
        // would lead the search astray.
        node = Size(target) < Size(node) ? Link(node, 0) : Link(node, 1);
    }
    return false;
}

int CTreeMemoryAllocator::FreeStructureCount() const {
    int n = 0;
    // An explicit stack instead of recursion, so a deep, one-sided tree does not use up the call
    // stack.
    std::vector<Ref> stack;
    if (m_FreeRoot) stack.push_back(m_FreeRoot);
    while (!stack.empty()) {
        Ref node = stack.back();
        stack.pop_back();
        ++n;
        if (Link(node, 0)) stack.push_back(Link(node, 0));
        if (Link(node, 1)) stack.push_back(Link(node, 1));
    }
    return n;
}

// ---------------------------------------------------------------------------------------

IInterface* CreateStdMemoryAllocator() { return new (std::nothrow) CStdMemoryAllocator(); }
IInterface* CreateStdObjectAllocator() { return new (std::nothrow) CStdObjectAllocator(); }
// Creating a pool maps nothing yet; its first block, from Init or New, reserves the address range.
// If the object itself cannot be allocated, the result is null.
IInterface* CreateListMemoryAllocator() { return new (std::nothrow) CListMemoryAllocator(); }
IInterface* CreateTreeMemoryAllocator() { return new (std::nothrow) CTreeMemoryAllocator(); }
