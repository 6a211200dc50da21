/*
 * Supplies the legacy menus' sample art, text and sounds. One table of named, coloured rectangles,
 * built on first use, serves both sides: AddLegacyMenuSheets copies it into the sheets to be
 * painted, and LegacySpriteColour looks a colour up in it by name, so the two agree. The write
 * step is separate: it fills the text table, closes that database, writes the wave files and then
 * their sound records, and gives up at the first failure.
 */
#include "tools/lib/SampleLegacyMenus.h"

#include <cstring>
#include <deque>
#include <iterator>
#include <string>

#include "engine/DataBase.h"
#include "legacy_menus/MenuButton.h"
#include "platform/CodePage1251.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleScripts.h"
#include "tools/lib/SoundWriter.h"

namespace sampledata {

namespace {

// Indexed by sprite state. The word becomes part of the region's name, so the order has to match
// both the ESprite values the table is built from and the state numbers given to
// LegacySpriteColour.
const char* const kStateNames[5] = {"normal", "hovered", "disabled", "checked", "active"};

// The cell size of each kind's sprites (the size its buttons are drawn at).
bool CellSize(int kind, int& w, int& h) {
    // Both ends of a range are inclusive.
    struct SRange {
        int from, to, w, h;
    };
    static const SRange kSizes[] = {
        {1, 13, 70, 56},  {20, 20, 17, 22}, {26, 27, 16, 91}, {29, 29, 22, 17}, {30, 30, 15, 15},
        {31, 31, 17, 22}, {33, 36, 11, 11}, {37, 39, 95, 25}, {40, 40, 64, 63}, {45, 46, 36, 25},
        {53, 56, 95, 25}, {63, 67, 95, 25}, {70, 73, 46, 25}, {74, 76, 79, 16}, {77, 81, 38, 24},
        {82, 83, 69, 24}, {84, 92, 46, 25}, {93, 93, 40, 19}, {94, 94, 105, 25}, {95, 95, 94, 25},
    };
    // Kinds in the gaps between the ranges, such as 24, give false and leave w and h as they were;
    // the caller skips them.
    for (const SRange& r : kSizes)
        if (kind >= r.from && kind <= r.to) {
            w = r.w, h = r.h;
            return true;
        }
    return false;
}

// Distinct flat colours, one per region in the order they are made.
std::uint32_t ColourAt(int i) {
    // The index is read as three base-7 digits, red lowest, and each digit picks one of seven
    // levels from 40 to 220. For example 50 = 1 + 0 * 7 + 1 * 49 gives red 70, green 40, blue 70.
    // Colours repeat from index 343 on, so the table has to stay shorter than that.
    const std::uint32_t r = 40 + (i % 7) * 30, g = 40 + ((i / 7) % 7) * 30, b = 40 + ((i / 49) % 7) * 30;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// One flat rectangle of an atlas. The name, such as "20 hovered", is the key for the colour
// lookup; the right and bottom texels are the corner plus the size.
struct SLegacyRegion {
    std::string sheet, name;
    RECT texels;
    std::uint32_t colour;
};

const std::vector<SLegacyRegion>& Regions() {
    // Built once and then only read. Colours follow the order of the entries, so putting a new one
    // in the middle recolours those after it; append at the end to keep the existing colours.
    static const std::vector<SLegacyRegion> regions = [] {
        std::vector<SLegacyRegion> out;
        // Counts only regions really added: a cell skipped below uses up no colour.
        int n = 0;
        auto add = [&](const char* sheet, std::string name, int x, int y, int w, int h) {
            out.push_back({sheet, std::move(name), RECT{x, y, x + w, y + h}, ColourAt(n++)});
        };
        for (int kind = 1; kind <= 95; ++kind) {
            int w = 0, h = 0;
            if (!CellSize(kind, w, h)) continue;
            for (int s = 0; s < 5; ++s) {
                const char* atlas = nullptr;
                POINT texel{};
                if (!LegacySpriteCell(kind, static_cast<CMenuButton::ESprite>(s), &atlas, &texel)) continue;
                // Own-texture kinds sit on the atlas their owners give them (the boxes: UI1).
                const char* sheet = atlas && *atlas ? atlas : "TEX_INT_UI1";
                POINT normal{};
                LegacySpriteCell(kind, CMenuButton::ESprite::Normal, nullptr, &normal);
                // A state drawn from the normal cell gets no region of its own, as a second colour
                // would paint over the first. LegacySpriteColour then returns 0 for that state.
                if (s > 0 && texel.x == normal.x && texel.y == normal.y) continue;  // "=": the normal cell
                add(sheet, std::to_string(kind) + " " + kStateNames[s], texel.x, texel.y, w, h);
            }
        }
        // Kinds 24 and 25 have no entry in CellSize, so the loop yields nothing for them and their
        // pieces are placed here by hand, as are the corners, brackets and the emblem.
        add("TEX_INT_UII", "24 top", 273, 3, 17, 4);
        add("TEX_INT_UII", "24 slice", 273, 7, 17, 4);
        add("TEX_INT_UII", "24 bottom", 273, 42, 17, 4);
        add("TEX_INT_UII", "25 left", 229, 26, 3, 17);
        add("TEX_INT_UII", "25 slice", 232, 26, 4, 17);
        add("TEX_INT_UII", "25 right", 268, 26, 4, 17);
        add("TEX_INT_UII", "item corner", 217, 0, 24, 24);
        add("TEX_INT_UI1", "tab corner", 670, 0, 22, 22);
        add("TEX_INT_UI1", "page corner", 648, 0, 22, 22);
        add("TEX_INT_UI1", "bracket", 692, 0, 7, 7);
        add("TEX_INT_UI1", "bracket tinted", 347, 796, 7, 7);
        add("TEX_INT_UII", "big map emblem", 184, 638, 75, 75);
        return out;
    }();
    return regions;
}

// Region names must outlive the sheets' table.
const char* Keep(const std::string& s) {
    // A deque does not move its elements when it grows, so pointers handed out earlier stay valid.
    // In a vector, short strings kept inside the string object would move and leave them dangling.
    static std::deque<std::string> names;
    names.push_back(s);
    return names.back().c_str();
}

struct SText {
    const char* key;
    const char* name;  // UTF-8, stored in code page 1251
    const char* text;
};

const SText kTexts[] = {
    {"INT_PROFILE_DIALOG_CAPTION", "", "Профили игроков"},
    {"INT_PROFILE_LEVEL_EASY", "", "Легкий"},
    {"INT_PROFILE_LEVEL_MEDIUM", "", "Средний"},
    {"INT_PROFILE_LEVEL_HARD", "", "Тяжелый"},
    {"INT_PROFILE_LEVEL_NONE", "", "Не выбран"},
    {"INT_JOURNAL_UPDATED", "", "Журнал обновлен"},
    {"INT_PLAYER_GOT_OBJECT", "", "Получено: %OBJECTNAME"},
    {"INT_PLAYER_GOT_OBJECT_MULTY", "", "Получено: %OBJECTNAME x %OBJECTCOUNT"},
    {"INT_PLAYER_GAVE_OBJECT", "", "Отдано: %OBJECTNAME"},
    {"INT_PLAYER_GAVE_OBJECT_MULTY", "", "Отдано: %OBJECTNAME x %OBJECTCOUNT"},
    {"INT_PLAYER_ADD_BALANCE", "", "Баланс: +%COUNT"},
    {"INT_MENU_TEXT_01", "Имя", "Введите имя"},
    {"INT_KEY_ADD", "", "Ключ: %s"},
    {"INT_KEY_ADD_MULTY", "", "Ключи: %s"},
    {"INT_AUTORS", "Авторы", "Велкор"},
    {"INT_LEGACY_PAGE", "Страница",
     "Ссылки: <a href=exit>Выход</a> <a href=clear>Очистить</a> "
     "<a href=tournament#OnStartTournament(STAGE_1)>Сценарий</a>"},
};

}  // namespace

// Zero can stand for "no such cell" because the table's colours have an alpha of 0xFF. An
// out-of-range state is turned away before it can index the names.
std::uint32_t LegacySpriteColour(int kind, int state) {
    if (state < 0 || state > 4) return 0;
    const std::string name = std::to_string(kind) + " " + kStateNames[state];
    for (const SLegacyRegion& r : Regions())
        if (r.name == name) return r.colour;
    return 0;
}

// Meant for cells 0 to 15; the blue term would turn negative from 18 on. Cell 5 gives red 265 %
// 256 = 9, green 545 % 256 = 33 and blue 180.
std::uint32_t LegacyGlowColour(int cell) {
    // Bright and far apart, so a probe knows the cell at a glance.
    return 0xFF000000u | (static_cast<std::uint32_t>((cell * 53) % 256) << 16) |
           (static_cast<std::uint32_t>((cell * 97 + 60) % 256) << 8) | static_cast<std::uint32_t>(255 - cell * 15);
}

void AddLegacyMenuSheets(std::vector<SMenuSheet>& sheets) {
    // The race's interface atlas may be laid out already (the race text panel's pieces): the
    // legacy cells join it, as one texture holds both.
    SMenuSheet* ui1 = nullptr;
    SMenuSheet* uii = nullptr;
    // These pointers point into the vector, so they hold only until its next push_back.
    for (SMenuSheet& s : sheets) {
        if (std::strcmp(s.key, "TEX_INT_UI1") == 0) ui1 = &s;
        if (std::strcmp(s.key, "TEX_INT_UII") == 0) uii = &s;
    }
    if (!ui1) {
        sheets.push_back(SMenuSheet{"TEX_INT_UI1", "Data\\Textures\\int_ui1.png", 1024, 1024, 0xFF101018, {}, false});
        ui1 = &sheets.back();
        // The push_back may have moved the sheets, so the pointer found before it is dropped and
        // looked up again.
        uii = nullptr;
        for (SMenuSheet& s : sheets)
            if (std::strcmp(s.key, "TEX_INT_UII") == 0) uii = &s;
    }
    for (const SLegacyRegion& r : Regions()) {
        SMenuRegion region{Keep(r.name), r.texels, r.colour};
        // A missing UI1 sheet was created above, but a missing UII sheet is not: its regions are
        // then left out.
        if (r.sheet == "TEX_INT_UI1") ui1->regions.push_back(region);
        else if (uii) uii->regions.push_back(region);
    }
    // The level box's check buttons show 130 x 20 texels of this atlas from (64, 290) when on
    // and (84, 290) when off: a switch whose knob stands ticked at the left end of its track
    // when on and plain at the right end when off. The rest of the strip is clear, but for the
    // rows from 306, where the race text panel's thumbs keep their places. The pieces do not
    // overlap: each region is one colour.
    const SMenuRegion levelCheck[] = {
        {"level check strip top", RECT{84, 290, 194, 297}, 0x00000000},
        {"level check strip bottom", RECT{84, 303, 194, 306}, 0x00000000},
        {"level check strip foot", RECT{84, 306, 119, 310}, 0x00000000},
        {"level check strip foot 2", RECT{130, 306, 141, 310}, 0x00000000},
        {"level check strip foot 3", RECT{152, 306, 194, 310}, 0x00000000},
        {"level check track", RECT{84, 297, 194, 303}, 0xFF607080},
        {"level check on", RECT{64, 290, 84, 310}, 0xFF3080D0, EMenuGlyph::Tick},
        {"level check off", RECT{194, 290, 214, 310}, 0xFF505868},
    };
    // With these pieces, 130 texels from x 64 end at 194 and show the ticked knob and the track,
    // while 130 from x 84 end at 214 and show the track and the plain knob.
    ui1->regions.insert(ui1->regions.end(), std::begin(levelCheck), std::end(levelCheck));
    SMenuSheet glow{"TEX_INT_EFECTOR_SIDED_GLOW", "Data\\Textures\\int_glow.png", 256, 256, 0xFF000000, {}, false};
    // Cells of 64 texels run row by row, four to a row: cell 6 has its corner at (128, 64). The
    // sheet is pushed last, after the final use of ui1.
    for (int f = 0; f < 16; ++f)
        glow.regions.push_back({Keep("glow " + std::to_string(f)), RECT{64 * (f % 4), 64 * (f / 4), 64 * (f % 4) + 64, 64 * (f / 4) + 64},
                                LegacyGlowColour(f)});
    sheets.push_back(glow);
}

bool WriteSampleLegacyMenus(const std::filesystem::path& base) {
    {
        // The block ends the folder scope and the text database before the sample database is
        // opened below.
        CBaseFolderScope scope(WinBaseFolder(base));
        DataBase db;
        if (!db.OpenDatabase(kSampleTextFile, false, true) || !db.SelectTable("INFORMATION")) return false;
        for (const SText& t : kTexts) {
            const std::string name = platform::Utf8ToCp1251(t.name), text = platform::Utf8ToCp1251(t.text);
            if (!db.Append(t.key) || !db.SetField("TEXT", text.c_str()) || !db.SetField("NAME", name.c_str()) ||
                !db.SetField("DELETED", 0) || !db.Post())
                return false;
        }
        if (!db.CloseDatabase()) return false;
    }
    const struct {
        const char* id;
        const char* file;
        double hz;
    } sounds[] = {
        {"SND_I_SELECT", "Data\\Sounds\\i_select.wav", 660.0},   {"SND_I_FOLDER_MIN", "Data\\Sounds\\i_folder.wav", 520.0},
        {"SND_I_BEARING", "Data\\Sounds\\i_bearing.wav", 440.0}, {"SND_I_SCROLL", "Data\\Sounds\\i_scroll.wav", 990.0},
        {"SND_I_OK", "Data\\Sounds\\i_ok.wav", 770.0},
    };
    for (const auto& s : sounds) {
        // The record keeps the backslashes of the table, while the path on disk needs forward
        // slashes to work where a backslash is an ordinary character.
        std::string rel = s.file;
        for (char& c : rel)
            if (c == '\\') c = '/';
        if (!WriteBytes(base / rel, EncodeWave(MakeSynth(ESynth::Blip, 22050, 0.08, s.hz, 0.25)))) return false;
    }
    CSampleDB db(base);
    if (!db.IsOpen()) return false;
    DataBase& store = db.Store();
    if (!store.SelectTable("Sounds")) return false;
    for (const auto& s : sounds)
        if (!(store.Append(s.id) && store.SetField("FileName", s.file) && store.SetField("Volume", 0.8f) &&
              store.SetField("3DSound", 0) && store.SetField("MinDist", 1.0f) && store.Post()))
            return false;
    // The result of closing counts too, so a failure there is reported to the caller.
    return db.Close();
}

}  // namespace sampledata
