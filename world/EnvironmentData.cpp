/*
 * Reads a track's environment chunk into weather records of one fixed layout and writes them back.
 * The first integer tells two forms apart: 256 or more is a version followed by a count, anything
 * lower is itself the count of an old chunk. Old records pass through a widening step, and both
 * forms end with their texture ids marked as not looked up. Loading clears the object first and
 * sets bPresent last, so a failed read can leave some fields filled but never bPresent.
 */
#include "world/EnvironmentData.h"

#include <cstring>

#include "engine/Log.h"
#include "engine/MemoryStream.h"

namespace {

// Old 32-character texture names become ids (cut to 31, index -2).
SNameID NameFrom32(const std::uint8_t* text) {
    // An old name may fill all 32 bytes without a terminator, hence the extra byte.
    char buffer[33];
    std::memcpy(buffer, text, 32);
    buffer[32] = 0;
    return MakeNameID(buffer);
}

// Each 32-byte name grows by a 4-byte id, so later fields shift by 4 for every name before them:
// old 160 lands at 168 after two names, old 336 at 360 after six. The old record's bytes from 384
// on are not carried over; their place stays zero.
void WidenOldRecord(const std::uint8_t* old, SWeatherRecord& rec) {
    rec = SWeatherRecord{};
    auto* out = reinterpret_cast<std::uint8_t*>(&rec);
    // The name is copied up to its terminator; a name without one keeps all 64 bytes but
    // the last, so that it stays a terminated text.
    std::size_t len = strnlen(reinterpret_cast<const char*>(old), 63);
    std::memcpy(out, old, len);
    out[64] = old[64];
    std::memcpy(out + 68, old + 68, 7 * 4);
    std::memcpy(out + 168, old + 160, 8 * 4);
    rec.idCloud1 = NameFrom32(old + 96);
    rec.idCloud2 = NameFrom32(old + 128);
    rec.idSun = NameFrom32(old + 192);
    rec.idMoon = NameFrom32(old + 236);
    rec.idSky = NameFrom32(old + 272);
    rec.idSky2 = NameFrom32(old + 304);
    std::memcpy(out + 236, old + 224, 3 * 4);
    std::memcpy(out + 284, old + 268, 4);
    std::memcpy(out + 360, old + 336, 12 * 4);
}

// Current-form records are raw file bytes, so both texts are terminated here and the stored ids
// overwritten.
void MarkTexturesUnresolved(SWeatherRecord& rec) {
    for (SNameID* id : {&rec.idCloud1, &rec.idCloud2, &rec.idSun, &rec.idMoon, &rec.idSky, &rec.idSky2}) {
        id->szID[31] = 0;
        id->iID = -2;
    }
    rec.szName[63] = 0;
}

}  // namespace

void SEnvironmentData::Clear() {
    bPresent = false;
    iVersion = 0;
    idHorizon = SNameID();
    iHeaderValue = 0;
    fLowestHeight = 0.0f;
    std::memset(reserved, 0, sizeof(reserved));
    weathers.clear();
}

bool SEnvironmentData::LoadFromStream(CMemoryStream& stream, std::int32_t payloadSize) {
    XTRY
    Clear();
    std::int32_t first = 0;
    if (payloadSize < 4 || !stream.ReadChecked(first)) {
        g_Log.Error("SEnvironmentData::LoadFromStream environment chunk of %d bytes is too short", payloadSize);
        return false;
    }
    if (first >= 256) {
        std::int32_t count = 0;
        if (!stream.ReadChecked(count)) return false;
        // The count must account for the payload to the byte before it sizes the vector: 3
        // weathers need 172 + 3 * 452 = 1528 bytes.
        if (count < 0 || count > kEnvMaxWeathers ||
            static_cast<std::int64_t>(payloadSize) != kEnvHeaderSize + static_cast<std::int64_t>(count) * 452) {
            g_Log.Error("SEnvironmentData::LoadFromStream environment chunk of %d bytes does not hold %d weathers",
                        payloadSize, count);
            return false;
        }
        iVersion = first;
        if (!stream.ReadChecked(idHorizon) || !stream.ReadChecked(iHeaderValue) ||
            !stream.ReadChecked(fLowestHeight) || !stream.ReadChecked(reserved, sizeof(reserved)))
            return false;
        weathers.resize(static_cast<std::size_t>(count));
        for (SWeatherRecord& rec : weathers) {
            if (!stream.ReadChecked(&rec, sizeof(rec))) return false;
            MarkTexturesUnresolved(rec);
        }
    } else {
        std::int32_t count = first;
        if (count < 0 || count > kEnvMaxWeathers ||
            static_cast<std::int64_t>(payloadSize) !=
                kEnvOldHeaderSize + static_cast<std::int64_t>(count) * kEnvOldRecordSize) {
            g_Log.Error("SEnvironmentData::LoadFromStream old environment chunk of %d bytes does not hold %d weathers",
                        payloadSize, count);
            return false;
        }
        // For an old chunk this holds the weather count, which is below 256; SaveToStream relies
        // on that.
        iVersion = first;
        std::uint8_t name[32];
        if (!stream.ReadChecked(name, 32) || !stream.ReadChecked(iHeaderValue) ||
            !stream.ReadChecked(fLowestHeight) || !stream.ReadChecked(reserved, sizeof(reserved)))
            return false;
        idHorizon = NameFrom32(name);
        weathers.resize(static_cast<std::size_t>(count));
        std::uint8_t old[kEnvOldRecordSize];
        for (SWeatherRecord& rec : weathers) {
            if (!stream.ReadChecked(old, kEnvOldRecordSize)) return false;
            WidenOldRecord(old, rec);
            MarkTexturesUnresolved(rec);
        }
    }
    idHorizon.iID = -2;
    bPresent = true;
    return true;
    XCATCH("SEnvironmentData::LoadFromStream")
}

void SEnvironmentData::SaveToStream(CMemoryStream& stream) const {
    // A value below 256 would be read back as an old chunk's count, so an old chunk with 3
    // weathers is saved as version 256. Higher versions are kept.
    std::int32_t version = iVersion >= 256 ? iVersion : 256;
    std::int32_t count = static_cast<std::int32_t>(weathers.size());
    stream.WriteValue(version);
    stream.WriteValue(count);
    stream.WriteValue(idHorizon);
    stream.WriteValue(iHeaderValue);
    stream.WriteValue(fLowestHeight);
    stream.Write(reserved, sizeof(reserved));
    for (const SWeatherRecord& rec : weathers) stream.Write(&rec, sizeof(rec));
}
