#include "tools/lib/SampleCockpit.h"

#include <fstream>
#include <string>
#include <vector>

#include "engine/DataBase.h"
#include "platform/WinIni.h"
#include "tools/lib/RadarMap.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleLocation.h"
#include "tools/lib/SampleScripts.h"
#include "tools/lib/SoundWriter.h"
#include "tools/lib/TextureWriter.h"

namespace sampledata {

namespace {

struct SPiece {
    int u, v, w, h;
    std::uint32_t colour;
};

// Every piece the cockpit names, its size as drawn.
const SPiece kPieces[] = {
    {2, 284, 128, 268, 0xFF203060},   {132, 284, 128, 268, 0xFF20C0F0}, {262, 284, 128, 268, 0xFFF0A020},
    {0, 0, 128, 268, 0xFF206030},     {130, 0, 128, 268, 0xFF20F060},   {260, 0, 128, 268, 0xFFF0F020},
    {399, 408, 74, 55, 0xFF604020},   {476, 220, 19, 18, 0xFFE0E0E0},   {399, 628, 74, 55, 0xFF8000FF},
    {399, 573, 74, 55, 0xFF0080FF},   {399, 518, 74, 55, 0xFF00FF80},   {399, 463, 74, 55, 0xFFFF0080},
    {399, 793, 74, 55, 0xFF80FF00},   {399, 903, 74, 55, 0xFFFF8000},   {399, 848, 74, 55, 0xFF008080},
    {399, 353, 74, 55, 0xFF800080},   {399, 298, 74, 55, 0xFF808000},   {399, 243, 74, 55, 0xFF404080},
    {399, 188, 74, 55, 0xFF408040},   {399, 683, 74, 55, 0xFF804040},   {399, 738, 74, 55, 0xFF4080C0},
    {201, 555, 60, 29, 0xFF303030},   {261, 555, 140, 29, 0xFF505050},  {1, 555, 198, 30, 0xFF707070},
    {475, 327, 21, 80, 0xFFC0C000},   {475, 244, 21, 16, 0xFFFFFFFF},   {474, 189, 27, 27, 0xFF00FFFF},
};

std::uint32_t Gray(std::uint32_t c) {
    const std::uint32_t y = (((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF)) / 10;
    return (c & 0xFF000000u) | y << 16 | y << 8 | y;
}

std::vector<std::uint32_t> Atlas(bool gray) {
    std::vector<std::uint32_t> t(512 * 1024, 0u);
    for (const SPiece& p : kPieces)
        for (int y = p.v; y < p.v + p.h && y < 1024; ++y)
            for (int x = p.u; x < p.u + p.w && x < 512; ++x) t[static_cast<std::size_t>(y) * 512 + x] = gray ? Gray(p.colour) : p.colour;
    return t;
}

struct STextRow {
    const char* key;
    const char* text;
};
const STextRow kCockpitTexts[] = {
    {"COCKPIT_LAP", "LAP"}, {"COCKPIT_PLACE", "PLACE"}, {"COCKPIT_PAUSE", "PAUSE"},
    {"COCKPIT_WRONGWAY", "WRONG WAY"}, {"COCKPIT_MECH_KILLED", "KILLED"},
};

}  // namespace

std::uint32_t CockpitPieceColour(int u, int v, bool gray) {
    for (const SPiece& p : kPieces)
        if (p.u == u && p.v == v) return gray ? Gray(p.colour) : p.colour;
    return 0;
}

std::uint32_t RadarMapColour(int x, int y) {
    const float wx = 10.0f * static_cast<float>(x), wy = 10.0f * static_cast<float>(y);
    if (sampleloc::RoadWeight(wx, wy) > 0.8f) return 0xFFC8C8C8;
    if (sampleloc::LakeDistance(wx, wy) < 1.0f) return 0xFF2050A0;
    return 0xFF306020;
}

// TM files: the image loaders give PNG files no alpha, and every piece here needs it.
bool WriteCockpitTextures(const std::filesystem::path& base) {
    if (!WriteTMFile(base / "Data/Textures/race_cockpit1.tm", ETMEncoding::A8R8G8B8, 512, 1024, Atlas(false)) ||
        !WriteTMFile(base / "Data/Textures/race_cockpit1_gray.tm", ETMEncoding::A8R8G8B8, 512, 1024, Atlas(true)))
        return false;
    std::vector<std::uint32_t> mask(kCockpitMaskSide * kCockpitMaskSide);
    for (int y = 0; y < kCockpitMaskSide; ++y)
        for (int x = 0; x < kCockpitMaskSide; ++x)
            mask[static_cast<std::size_t>(y) * kCockpitMaskSide + x] = y < kCockpitMaskSide / 2 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    std::vector<std::uint32_t> arrow(16 * 16, 0u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // A wedge pointing up, opaque around its centre.
            const int half = y / 2;
            if (x >= 8 - half && x < 8 + half) arrow[static_cast<std::size_t>(y) * 16 + x] = 0xFFFFFFFFu;
        }
    if (!WriteTMFile(base / "Data/Textures/race_cockpit2.tm", ETMEncoding::A8R8G8B8, kCockpitMaskSide, kCockpitMaskSide, mask) ||
        !WriteTMFile(base / "Data/Textures/int_strelka.tm", ETMEncoding::A8R8G8B8, 16, 16, arrow))
        return false;
    CSampleDB db(base);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    const char* textures[][2] = {{"TEX_RACE_COCKPIT1", "Data\\Textures\\race_cockpit1.tm"},
                                 {"TEX_RACE_COCKPIT1_GRAY", "Data\\Textures\\race_cockpit1_gray.tm"},
                                 {"TEX_RACE_COCKPIT2", "Data\\Textures\\race_cockpit2.tm"},
                                 {"TEX_INT_STRELKA", "Data\\Textures\\int_strelka.tm"}};
    for (const auto& t : textures)
        if (!(s.SelectTable("Textures") && s.Append(t[0]) && s.SetField("FileName", t[1]) && s.SetField("Type", 0) &&
              s.SetField("Color", 0) && s.SetField("LOD", 1) && s.SetField("TextureType", 2) && s.Post()))
            return false;
    return db.Close();
}

bool WriteSampleCockpit(const std::filesystem::path& base) {
    if (!WriteCockpitTextures(base)) return false;
    // The radar map of the sample landscape, beside its location file.
    const int side = sampleloc::kCellsX * 64;
    std::vector<std::uint32_t> map(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) map[static_cast<std::size_t>(y) * side + x] = RadarMapColour(x, y);
    const std::vector<std::uint8_t> bytes = BuildRadarMap(side, side, map);
    if (!WriteBytes(base / "Data/Locs/track02.xqm", std::string(bytes.begin(), bytes.end()))) return false;
    const char* sounds[][2] = {{"SND_C_WRONGWAY", "Data\\Sounds\\c_wrongway.wav"},
                               {"SND_C_AFTERBURNER_READY", "Data\\Sounds\\c_afterburner_ready.wav"},
                               {"SND_C_MESSAGE", "Data\\Sounds\\c_message.wav"}};
    for (int i = 0; i < 3; ++i) {
        std::string rel = sounds[i][1];
        for (char& c : rel)
            if (c == '\\') c = '/';
        if (!WriteBytes(base / rel, EncodeWave(MakeTone(1, 22050, 0.2, 440.0 * (i + 1), 0.4)))) return false;
    }
    {
        CSampleDB db(base);
        if (!db.IsOpen()) return false;
        DataBase& s = db.Store();
        for (const auto& snd : sounds)
            if (!(s.SelectTable("Sounds") && s.Append(snd[0]) && s.SetField("FileName", snd[1]) && s.SetField("Volume", 1.0f) &&
                  s.SetField("3DSound", 0) && s.SetField("MinDist", 1.0f) && s.Post()))
                return false;
        // The cockpit's models are rows over the sample models' files (radius 0: measured at load).
        const char* models[][2] = {{"MOD_RACE_COCKPIT_SHIELD", "Data\\Models\\glider_sample.mod"},
                                   {"MOD_RACE_COCKPIT_SHIELD_1", "Data\\Models\\glider_sample.mod"},
                                   {"MOD_RACE_COCKPIT_SHIELD_2", "Data\\Models\\glider_sample.mod"},
                                   {"MOD_RACE_COCKPIT_SHIELD_3", "Data\\Models\\glider_sample.mod"},
                                   {"MOD_RACE_COCKPIT_SHIELD_FX", "Data\\Models\\fx_force_3.mod"},
                                   {"MOD_RACE_COCKPIT_SPEED", "Data\\Models\\gun_sample.mod"},
                                   {"MOD_MISC_COCKPIT_ARROW", "Data\\Models\\missile_sample.mod"}};
        for (const auto& m : models)
            if (!(s.SelectTable("Models") && s.Append(m[0]) && s.SetField("FileName", m[1]) && s.SetField("Radius", 0.0f) &&
                  s.Post()))
                return false;
        if (!db.Close()) return false;
    }
    {
        CBaseFolderScope scope(WinBaseFolder(base));
        DataBase db;
        if (!db.OpenDatabase(kSampleTextFile, false, true) || !db.SelectTable("INFORMATION")) return false;
        for (const STextRow& t : kCockpitTexts)
            if (!db.Append(t.key) || !db.SetField("TEXT", t.text) || !db.SetField("NAME", t.text) ||
                !db.SetField("DELETED", 0) || !db.Post())
                return false;
        if (!db.CloseDatabase()) return false;
    }
    const std::string ini = (base / "Data/CONFIG/cfg.ini").string();
    for (const char* key : {"DrawMap", "DrawEnemyList", "DrawEnemyStatus", "DrawArrow"})
        if (!WritePrivateProfileStringA("CONFIG", key, "1", ini.c_str())) return false;
    return WritePrivateProfileStringA("CONFIG", "ForsageStartPercent", "25", ini.c_str()) != 0;
}

}  // namespace sampledata
