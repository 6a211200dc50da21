// CRC-32, RC4 and the seal key.
#include "engine/Seal.h"

#include <cctype>
#include <cstring>
#include <mutex>

#include "engine/Log.h"
#include "engine/MemoryStream.h"

namespace {

// The default key's generator. Its own state, not the game's random generator, so sealing
// never disturbs the race's random sequence.
constexpr std::uint32_t kKeySeed = 0x5EA1C0DEu;
constexpr std::uint32_t kKeyMul = 1103515245u;
constexpr std::uint32_t kKeyAdd = 12345u;

// The fixed seed gives the same 256 bytes in every run, so blocks sealed under the default key
// stay readable; changing a constant breaks that. Bits 8 to 15 are taken because the low bits of
// such a generator repeat after short periods.
std::vector<std::uint8_t> MakeDefaultKey() {
    std::vector<std::uint8_t> key(256);
    std::uint32_t state = kKeySeed;
    for (auto& byte : key) {
        state = state * kKeyMul + kKeyAdd;
        byte = static_cast<std::uint8_t>((state >> 8) & 0xFFu);
    }
    return key;
}

// Guards each access to the stored key, which is built on first use.
std::mutex g_KeyLock;
std::vector<std::uint8_t>& KeyStore() {
    static std::vector<std::uint8_t> key = MakeDefaultKey();
    return key;
}

}  // namespace

// Works bit by bit, lowest bit first. An empty input returns 0xFFFFFFFF, where the usual inverted
// CRC-32 gives 0.
std::uint32_t Crc32(std::int32_t length, const void* data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::int32_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
}

void Rc4Crypt(std::int32_t keyLength, const std::uint8_t* key, std::int32_t dataLength, void* data) {
    if (keyLength <= 0 || !key || dataLength <= 0 || !data) return;
    std::uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        // A short key repeats through the modulo, and the sum wraps at 256.
        j = static_cast<std::uint8_t>(j + s[i] + key[i % keyLength]);
        std::swap(s[i], s[j]);
    }
    auto* bytes = static_cast<std::uint8_t*>(data);
    // The cipher state is local, so every call restarts the keystream: data enciphered in one call
    // cannot be deciphered in separate pieces.
    std::uint8_t a = 0, b = 0;
    for (std::int32_t n = 0; n < dataLength; ++n) {
        a = static_cast<std::uint8_t>(a + 1);
        b = static_cast<std::uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        bytes[n] ^= s[static_cast<std::uint8_t>(s[a] + s[b])];
    }
}

void SealCrypt(std::int32_t dataLength, void* data) {
    // Working on a copy means the key lock is not held while enciphering.
    std::vector<std::uint8_t> key = GetSealKey();
    Rc4Crypt(static_cast<std::int32_t>(key.size()), key.data(), dataLength, data);
}

void SealBlock(CMemoryStream& source, CMemoryStream& destination) {
    XTRY
        std::int32_t length = source.GetPosition();
        destination.Reset(length + 8);
        destination.Write(&length, 4);
        if (length > 0) destination.Write(source.GetData(), length);
        std::uint32_t crc = Crc32(length, source.GetData());
        destination.Write(&crc, 4);
        // The length stays plain because the reader needs it first. A 10-byte payload makes an
        // 18-byte block, with 14 bytes enciphered from offset 4.
        SealCrypt(length + 4, destination.GetData() + 4);
    XCATCH("SealBlock")
}

bool UnsealBlock(CMemoryStream& source, CMemoryStream& destination) {
    XTRY
        source.SetPosition(0);
        std::int32_t length = 0;
        if (!source.ReadChecked(length)) return false;
        // The sum is taken in 64 bits, since a length near the 32-bit maximum would overflow; the
        // 4 is the checksum behind the payload.
        if (length < 0 || static_cast<std::int64_t>(length) + 4 > source.GetRemaining()) {
            g_Log.Error("UnsealBlock: block of %d bytes does not fit its stream", length);
            return false;
        }
        destination.Reset(length + 4);
        std::memcpy(destination.GetData(), source.GetData() + 4, static_cast<size_t>(length) + 4);
        SealCrypt(length + 4, destination.GetData());
        destination.SetEnd(length + 4);
        destination.SetPosition(0);
        std::uint32_t stored;
        std::memcpy(&stored, destination.GetData() + length, 4);
        // On a mismatch the destination still holds the deciphered bytes, so callers must go by
        // the result.
        return Crc32(length, destination.GetData()) == stored;
    XCATCH("UnsealBlock")
}

std::vector<std::uint8_t> GetSealKey() {
    std::lock_guard<std::mutex> lock(g_KeyLock);
    return KeyStore();
}

void SetSealKey(const std::vector<std::uint8_t>& key) {
    // An empty or overlong key is ignored without notice and the current one stays.
    if (key.empty() || key.size() > 256) return;
    std::lock_guard<std::mutex> lock(g_KeyLock);
    KeyStore() = key;
}

void ResetSealKey() {
    std::lock_guard<std::mutex> lock(g_KeyLock);
    KeyStore() = MakeDefaultKey();
}

bool ParseSealKeyHex(const std::string& hex, std::vector<std::uint8_t>& key) {
    if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 512) return false;
    // Digits are gathered here first, so a bad one leaves the caller's key untouched.
    std::vector<std::uint8_t> out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            // The unsigned cast matters: tolower is undefined for negative char values.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        // The high digit comes first: "7F" gives 7 * 16 + 15 = 127.
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    key = std::move(out);
    return true;
}
