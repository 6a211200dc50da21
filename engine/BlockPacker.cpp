/*
 * Packs and unpacks blocks of one size with a method chosen per call: LZO, a run-length code over
 * 16-bit words, or a plain copy. Init has to run before LZO packing, since it allocates the
 * working memory and starts the library; the block size it stores, or a later SetBlockSize, sets
 * how much PackBlock reads and how much room UnpackBlock may fill. The run-length routines are
 * static and take their sizes as arguments, so they work without Init.
 */
#include "engine/BlockPacker.h"

#include <cstdlib>
#include <cstring>
#include <lzo/lzo1x.h>
#include <lzo/lzoconf.h>

#include "engine/Log.h"

// Checks the constant against the library's own macro here, because BlockPacker.h includes no LZO
// header.
static_assert(CXqBlockPacker::kWorkMemSize >= static_cast<int>(LZO1X_999_MEM_COMPRESS),
              "LZO1X-999 needs more working memory");

CXqBlockPacker::CXqBlockPacker() : m_pWorkMem(nullptr), m_iBlockSize(0) {}

CXqBlockPacker::~CXqBlockPacker() { std::free(m_pWorkMem); }

bool CXqBlockPacker::Init(int blockSize) {
    XTRY
    if (blockSize <= 0) {
        g_Log.Error("CXqBlockPacker::Init wrong block size %d", blockSize);
        return false;
    }
    m_iBlockSize = blockSize;
    if (!m_pWorkMem) {
        m_pWorkMem = std::malloc(kWorkMemSize);
        if (!m_pWorkMem) {
            g_Log.Error("CXqBlockPacker::Init Can`t allocate LZO working memory");
            return false;
        }
    }
    if (lzo_init() != LZO_E_OK) {
        g_Log.Error("CXqBlockPacker::Init Can`t initialise LZO");
        return false;
    }
    return true;
    XCATCH("CXqBlockPacker::Init")
}

namespace {

// Words are read low byte first. An odd block ends in a half word whose high byte counts as 0:
// with 5 bytes, word 2 is source byte 4 alone.
inline std::uint16_t WordAt(const std::uint8_t* src, int blockSize, int index) {
    int lo = index * 2;
    std::uint16_t w = src[lo];
    if (lo + 1 < blockSize) w = static_cast<std::uint16_t>(w | (src[lo + 1] << 8));
    return w;
}

inline void PutWord(std::uint8_t* dst, int& words, std::uint16_t w) {
    dst[words * 2] = static_cast<std::uint8_t>(w & 0xFF);
    dst[words * 2 + 1] = static_cast<std::uint8_t>(w >> 8);
    ++words;
}

}  // namespace

// Writes the escape value as the first word, then literal words and runs. A marker word has the
// escape as its high byte; its low byte is the run length minus 3, or 255 for a single literal.
// Sixteen zero bytes give escape 1 and the words 0x0001, 0x0104, 0x0000, 0x0000: a run of seven,
// then the last word by itself.
int CXqBlockPacker::PackRLE(const std::uint8_t* source, int blockSize, std::uint8_t* destination) {
    XTRY
    int counts[256] = {};
    for (int i = 0; i < blockSize; ++i) ++counts[source[i]];
    // The rarest byte value is the escape: it costs one extra word wherever a word's high
    // byte happens to equal it.
    int escape = 0;
    // Ties go to the lowest value. The rarest value occurs at most blockSize / 256 times, so 4096
    // bytes need at most 16 literal markers.
    for (int v = 1; v < 256; ++v)
        if (counts[v] < counts[escape]) escape = v;

    const int wordCount = (blockSize + 1) / 2;
    int out = 0;
    PutWord(destination, out, static_cast<std::uint16_t>(escape));
    int i = 0;
    while (i < wordCount) {
        std::uint16_t w = WordAt(source, blockSize, i);
        // The run stops before the last word, so a padded half word never joins one, and at 257,
        // which gives 254 and leaves 255 free for the literal marker.
        int run = 1;
        while (i + run < wordCount - 1 && WordAt(source, blockSize, i + run) == w && run < 257) ++run;
        if (run >= 3) {
            PutWord(destination, out, static_cast<std::uint16_t>(escape * 256 + (run - 3)));
            PutWord(destination, out, w);
            i += run;
        } else {
            // Without the marker, UnpackRLE would take this literal for a run.
            if ((w >> 8) == escape) PutWord(destination, out, static_cast<std::uint16_t>(escape * 256 + 255));
            PutWord(destination, out, w);
            i += 1;
        }
    }
    return out * 2;
    XCATCH("CXqBlockPacker::PackRLE")
}

bool CXqBlockPacker::UnpackRLE(const std::uint8_t* source, int packedLength, std::uint8_t* destination,
                               int blockSize) {
    XTRY
    int outBytes = 0;
    auto emit = [&](std::uint16_t w, int times) {
        // The limit is tested before each byte, so a long run in damaged input stops at blockSize
        // and an odd block drops the padding byte.
        for (int t = 0; t < times && outBytes < blockSize; ++t) {
            destination[outBytes++] = static_cast<std::uint8_t>(w & 0xFF);
            if (outBytes < blockSize) destination[outBytes++] = static_cast<std::uint8_t>(w >> 8);
        }
    };
    const int words = packedLength / 2;
    bool ok = words >= 1;
    if (ok) {
        const int escape = source[0];
        for (int i = 1; i < words && outBytes < blockSize; ++i) {
            std::uint16_t w = static_cast<std::uint16_t>(source[i * 2] | (source[i * 2 + 1] << 8));
            if ((w >> 8) != escape) {
                emit(w, 1);
                continue;
            }
            if (i + 1 >= words) {  // a marker with nothing after it
                ok = false;
                break;
            }
            std::uint16_t next = static_cast<std::uint16_t>(source[(i + 1) * 2] | (source[(i + 1) * 2 + 1] << 8));
            int low = w & 0xFF;
            emit(next, low == 255 ? 1 : low + 3);
            ++i;
        }
    }
    // Missing output is zeroed and makes the result false, while packed words left over after the
    // block is full are ignored.
    if (outBytes < blockSize) {
        std::memset(destination + outBytes, 0, static_cast<size_t>(blockSize - outBytes));
        ok = false;
    }
    return ok;
    XCATCH("CXqBlockPacker::UnpackRLE")
}

int CXqBlockPacker::PackBlock(int method, std::uint8_t* source, std::uint8_t* destination) {
    XTRY
    const int blockSize = m_iBlockSize;
    switch (method) {
        case METHOD_LZO: {
            if (!m_pWorkMem) {
                g_Log.Error("CXqBlockPacker::PackBlock without working memory");
                break;
            }
            lzo_uint packed = 0;
            if (lzo1x_999_compress(source, static_cast<lzo_uint>(blockSize), destination, &packed, m_pWorkMem) !=
                LZO_E_OK) {
                g_Log.Error("CXqBlockPacker::PackBlock LZO compression failed");
                break;
            }
            // On entry expanded is the room in source. The pass rewrites destination without
            // changing its length, so packed stays valid.
            lzo_uint expanded = static_cast<lzo_uint>(blockSize);
            lzo1x_optimize(destination, packed, source, &expanded, nullptr);
            return static_cast<int>(packed);
        }
        case METHOD_RLE:
            return PackRLE(source, blockSize, destination);
        default:
            break;
    }
    std::memcpy(destination, source, static_cast<size_t>(blockSize));
    return blockSize;
    XCATCH("CXqBlockPacker::PackBlock")
}

bool CXqBlockPacker::UnpackBlock(int packedLength, std::uint8_t* destination, int method,
                                 const std::uint8_t* source) {
    try {
        const int blockSize = m_iBlockSize;
        // A negative length would turn into a huge unsigned size in the casts below.
        if (packedLength < 0) {
            g_Log.Error("CXqBlockPacker::UnpackBlock wrong packed length %d for Type=%d", packedLength, method);
            return false;
        }
        switch (method) {
            case METHOD_LZO: {
                lzo_uint out = static_cast<lzo_uint>(blockSize);
                int rc = lzo1x_decompress_safe(source, static_cast<lzo_uint>(packedLength), destination, &out, nullptr);
                // Input left over after the end of the LZO stream is accepted; whether the block
                // is whole is decided by out below.
                if (rc != LZO_E_OK && rc != LZO_E_INPUT_NOT_CONSUMED) {
                    g_Log.Error("CXqBlockPacker::UnpackBlock LZO error %d for Type=%d", rc, method);
                    return false;
                }
                if (out < static_cast<lzo_uint>(blockSize)) {
                    std::memset(destination + out, 0, static_cast<size_t>(blockSize) - out);
                    g_Log.Error("CXqBlockPacker::UnpackBlock short block for Type=%d", method);
                    return false;
                }
                return true;
            }
            case METHOD_RLE:
                if (!UnpackRLE(source, packedLength, destination, blockSize)) {
                    g_Log.Error("CXqBlockPacker::UnpackBlock damaged block for Type=%d", method);
                    return false;
                }
                return true;
            default:
                if (packedLength > blockSize) {
                    g_Log.Error("CXqBlockPacker::UnpackBlock wrong packed length %d for Type=%d", packedLength,
                                method);
                    return false;
                }
                std::memcpy(destination, source, static_cast<size_t>(packedLength));
                return true;
        }
    } catch (...) {
        g_Log.Error("CXqBlockPacker::UnpackBlock failed for Type=%d", method);
        g_Log.AddTrace("CXqBlockPacker::UnpackBlock");
        throw;
    }
}
