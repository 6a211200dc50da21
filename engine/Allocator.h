#pragma once
// Allocation interfaces of the registry: IMemoryAllocator for raw memory, IObjectAllocator
// for counted creation of registry components, and their implementations.
//
// The pool allocators carve large blocks into chunks with boundary tags (every header field
// 32 bits wide, links held as 32-bit offsets), so a block's layout is the same on every
// machine: block header 24 bytes, chunk header 16 bytes, payloads 40 bytes plus a multiple
// of 16 from the block start, end marker 16 bytes. Their blocks lie in one address range
// reserved per allocator (at most 4 GB), which is what lets 32-bit links address them.
#include <cstdint>
#include <vector>

#include "engine/IInterface.h"

class IMemoryAllocator : public IInterface {
public:
    // First block size and block granularity (pool allocators).
    virtual void Init(int firstBlockSize, int granularity) = 0;
    // Stores a block of at least size bytes in *ppMemory.
    virtual void New(void** ppMemory, int size) = 0;
    // Releases *ppMemory (null does nothing) and nulls it.
    virtual void Delete(void** ppMemory, int size) = 0;
    // Resizes *ppMemory, which may move.
    virtual void Realloc(void** ppMemory, int newSize) = 0;
    virtual void Reserved() {}
};

class IObjectAllocator : public IInterface {
public:
    // The component of a registry slot, or null.
    virtual IInterface* New(int slot) = 0;
    // Destroys *ppObject through its virtual destructor and nulls it.
    virtual void Delete(IInterface** ppObject) = 0;
};

// Over the runtime heap; counts blocks and bytes.
class CStdMemoryAllocator : public IMemoryAllocator {
public:
    CStdMemoryAllocator() : m_iUnits(0), m_iBlocks(0) {}
    SNameID GetGUID() override;
    int GetObjectSize() override { return sizeof(*this); }
    void Init(int firstBlockSize, int granularity) override {}
    void New(void** ppMemory, int size) override;
    void Delete(void** ppMemory, int size) override;
    void Realloc(void** ppMemory, int newSize) override;

    int GetUnits() const { return m_iUnits; }  // bytes
    int GetBlocks() const { return m_iBlocks; }

private:
    int m_iUnits;
    int m_iBlocks;
};

class CStdObjectAllocator : public IObjectAllocator {
public:
    CStdObjectAllocator() : m_iObjects(0) {}
    SNameID GetGUID() override;
    int GetObjectSize() override { return sizeof(*this); }
    IInterface* New(int slot) override;
    void Delete(IInterface** ppObject) override;

    int GetObjects() const { return m_iObjects; }

private:
    int m_iObjects;
};

// Shared body of the two pool allocators; they differ in the free structure.
class CPoolMemoryAllocator : public IMemoryAllocator {
public:
    ~CPoolMemoryAllocator() override;
    SNameID GetGUID() override;
    void Init(int firstBlockSize, int granularity) override;
    void New(void** ppMemory, int size) override;
    void Delete(void** ppMemory, int size) override;
    void Realloc(void** ppMemory, int newSize) override;

    static constexpr int kBlockHeader = 24;
    static constexpr int kChunkHeader = 16;
    static constexpr int kEndMarker = 16;
    static constexpr int kStateBlock = 1;
    static constexpr int kStateEnd = 2;
    static constexpr int kStateUsed = 3;
    static constexpr int kStateFree = 4;

    // Inspection, for tests and diagnostics.
    int GetGranularity() const { return m_iGranularity; }
    std::uint8_t* GetFirstBlock() const;
    int GetBlockCount() const;
    // The sizes of the free chunks, headers included, block by block in address order.
    std::vector<int> GetFreeChunkSizes() const;
    // The chunk size of an allocation (header included).
    static int GetChunkSize(const void* memory);
    // Every boundary tag consistent, no two free chunks side by side, every free chunk in
    // the free structure and nothing else in it.
    bool CheckIntegrity() const;

protected:
    CPoolMemoryAllocator(const char* className, int splitThreshold);

    using Ref = std::uint32_t;  // offset from the reserved range's start; 0 is null

    std::uint8_t* At(Ref ref) const { return m_pBase + ref; }
    Ref RefOf(const void* p) const { return static_cast<Ref>(static_cast<const std::uint8_t*>(p) - m_pBase); }
    std::int32_t& Field(Ref chunk, int offset) const { return *reinterpret_cast<std::int32_t*>(At(chunk) + offset); }
    std::int32_t& PrevSize(Ref chunk) const { return Field(chunk, 0); }
    std::int32_t& Owner(Ref chunk) const { return Field(chunk, 4); }
    std::int32_t& State(Ref chunk) const { return Field(chunk, 8); }
    std::int32_t& Size(Ref chunk) const { return Field(chunk, 12); }
    // Free-structure links in the first payload words of a free chunk.
    Ref& Link(Ref chunk, int index) const { return *reinterpret_cast<Ref*>(At(chunk) + kChunkHeader + 4 * index); }

    virtual Ref FindFree(std::int32_t size) const = 0;
    virtual void InsertFree(Ref chunk) = 0;
    virtual void RemoveFree(Ref chunk) = 0;
    virtual bool InFreeStructure(Ref chunk) const = 0;
    virtual int FreeStructureCount() const = 0;

    Ref m_FreeRoot;  // list: head of the free ring; tree: root of the size tree

private:
    Ref NewBlock(std::int64_t size);
    // Keeps `keep` bytes in the chunk and frees the rest when it passes the threshold.
    void SplitTail(Ref chunk, std::int32_t keep);
    Ref ChunkOfPayload(const void* memory, const char* operation) const;
    void Reserve();
    void Commit(std::uint64_t end);

    const char* m_szClass;
    int m_iSplitThreshold;
    int m_iGranularity;
    Ref m_FirstBlock;
    std::uint8_t* m_pBase;         // reserved range
    std::uint64_t m_uReserved;     // its size
    std::uint64_t m_uUsed;         // bytes handed out to blocks
    std::uint64_t m_uCommitted;    // bytes made accessible
};

// Free chunks in a circular list, best fit by scanning the whole list.
class CListMemoryAllocator : public CPoolMemoryAllocator {
public:
    CListMemoryAllocator() : CPoolMemoryAllocator("CListMemoryAllocator", 23) {}
    int GetObjectSize() override { return sizeof(*this); }

protected:
    Ref FindFree(std::int32_t size) const override;
    void InsertFree(Ref chunk) override;
    void RemoveFree(Ref chunk) override;
    bool InFreeStructure(Ref chunk) const override;
    int FreeStructureCount() const override;
};

// Free chunks in a binary tree ordered by size (smaller left, equal or larger right).
class CTreeMemoryAllocator : public CPoolMemoryAllocator {
public:
    CTreeMemoryAllocator() : CPoolMemoryAllocator("CTreeMemoryAllocator", 31) {}
    int GetObjectSize() override { return sizeof(*this); }

protected:
    Ref FindFree(std::int32_t size) const override;
    void InsertFree(Ref chunk) override;
    void RemoveFree(Ref chunk) override;
    bool InFreeStructure(Ref chunk) const override;
    int FreeStructureCount() const override;

private:
    void Replace(Ref node, Ref by);
};

// Factories for the registry.
IInterface* CreateStdMemoryAllocator();
IInterface* CreateStdObjectAllocator();
IInterface* CreateListMemoryAllocator();
IInterface* CreateTreeMemoryAllocator();
