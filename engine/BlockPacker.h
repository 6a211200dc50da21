#pragma once
// CXqBlockPacker: packs and unpacks one fixed-size block with the method named by a code.
// The pack files keep one method code per block; their reader and builder both go through
// here.
//
//   1        LZO1X-999 with the optimisation pass; unpacked by the safe LZO1X decompressor
//   4        word run-length code (the packer's own)
//   other    stored: the block copied unchanged
#include <cstdint>

class CXqBlockPacker {
public:
    enum {
        METHOD_STORED = 0,
        METHOD_LZO = 1,
        METHOD_RLE = 4,
    };

    // The working memory LZO1X-999 needs.
    static constexpr int kWorkMemSize = 458752;

    CXqBlockPacker();
    virtual ~CXqBlockPacker();
    CXqBlockPacker(const CXqBlockPacker&) = delete;
    CXqBlockPacker& operator=(const CXqBlockPacker&) = delete;

    // Stores the block size, allocates the working memory once and initialises LZO.
    // False when the block size is not positive or the library refuses to start.
    bool Init(int blockSize);
    // Changes the block size only (the working memory stays).
    void SetBlockSize(int blockSize) { m_iBlockSize = blockSize; }
    int GetBlockSize() const { return m_iBlockSize; }

    // Packs blockSize bytes of source into destination, which holds blockSize + blockSize / 2
    // bytes; returns the packed byte count. LZO rewrites source with the same bytes (its
    // optimisation pass expands into it).
    int PackBlock(int method, std::uint8_t* source, std::uint8_t* destination);

    // Unpacks packedLength bytes of source into destination (room for blockSize bytes).
    // Damaged input never writes past blockSize nor reads past packedLength: the result is
    // false with a log line, and a block that decodes short is completed with zeros.
    bool UnpackBlock(int packedLength, std::uint8_t* destination, int method, const std::uint8_t* source);

    // The word run-length code on its own (blockSize bytes in, packed bytes out).
    static int PackRLE(const std::uint8_t* source, int blockSize, std::uint8_t* destination);
    static bool UnpackRLE(const std::uint8_t* source, int packedLength, std::uint8_t* destination, int blockSize);

private:
    void* m_pWorkMem;
    int m_iBlockSize;
};
