// Key bindings, input settings and force-feedback effects of the sample data.
#include "tools/lib/SampleInput.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "game/FFEffectFile.h"
#include "tools/lib/SampleData.h"

namespace sampledata {

namespace {

using platform::EHapticKind;
using platform::SHapticEffect;

// Keyboard only: arrows and WASD, the rest around them.
const SSampleBinding kKeyboard[] = {
    {"FORWARD", "UP", "W"},       {"BACKWARD", "DOWN", "S"},      {"RIGHT", "RIGHT", "D"},
    {"LEFT", "LEFT", "A"},        {"STRAFERIGHT", "E", ""},       {"STRAFELEFT", "Q", ""},
    {"FIRE", "LCTRL", "RCTRL"},   {"FIREALT", "X", ""},           {"ROCKET", "Z", ""},
    {"BOMB", "C", ""},            {"MINE", "M", ""},              {"JUMP", "SPACE", ""},
    {"BRAKE", "B", ""},           {"NIGHTLIGHTTOGGLE", "L", ""},  {"SHOWHOLD", "H", ""},
    {"SHOWMAP", "TAB", ""},       {"SHOWJOURNAL", "J", ""},       {"BOOSTER", "LSHIFT", ""},
    {"SHIELD", "1", ""},          {"STASIS", "2", ""},            {"INVISIVILITY", "3", ""},
    {"SHOWINFO", "I", ""},        {"RUN", "R", ""},               {"ALWAYSRUN", "CAPSLOCK", ""},
    {"SELECT", "T", ""},          {"CHANGEAMMO", "N", ""},        {"CRUISE", "K", ""},
    {"PUSHER", "4", ""},          {"RESPAWN", "HOME", ""},        {"BACKLOOK", "G", ""},
    {"PAUSE", "P", ""},           {"CHANGEVIEW", "V", ""},
};

// Keyboard and mouse: WASD first, the mouse buttons fire.
const SSampleBinding kMouse[] = {
    {"FORWARD", "W", "UP"},       {"BACKWARD", "S", "DOWN"},      {"RIGHT", "D", "RIGHT"},
    {"LEFT", "A", "LEFT"},        {"STRAFERIGHT", "E", ""},       {"STRAFELEFT", "Q", ""},
    {"FIRE", "MOUSE1", "LCTRL"},  {"FIREALT", "MOUSE2", "X"},     {"ROCKET", "MOUSE3", "Z"},
    {"BOMB", "C", ""},            {"MINE", "M", ""},              {"JUMP", "SPACE", ""},
    {"BRAKE", "B", ""},           {"NIGHTLIGHTTOGGLE", "L", ""},  {"SHOWHOLD", "H", ""},
    {"SHOWMAP", "TAB", ""},       {"SHOWJOURNAL", "J", ""},       {"BOOSTER", "LSHIFT", ""},
    {"SHIELD", "1", ""},          {"STASIS", "2", ""},            {"INVISIVILITY", "3", ""},
    {"SHOWINFO", "I", ""},        {"RUN", "R", ""},               {"ALWAYSRUN", "CAPSLOCK", ""},
    {"SELECT", "T", "MOUSE4"},    {"CHANGEAMMO", "N", ""},        {"CRUISE", "K", ""},
    {"PUSHER", "4", ""},          {"RESPAWN", "HOME", ""},        {"BACKLOOK", "G", ""},
    {"PAUSE", "P", ""},           {"CHANGEVIEW", "V", ""},
};

// Joystick or pad: the stick steers and drives; buttons as a pad numbers them (A B X Y,
// shoulders, back, start, sticks), the keyboard as the second key.
const SSampleBinding kJoystick[] = {
    {"FORWARD", "UP", ""},        {"BACKWARD", "DOWN", ""},       {"RIGHT", "RIGHT", ""},
    {"LEFT", "LEFT", ""},         {"STRAFERIGHT", "E", ""},       {"STRAFELEFT", "Q", ""},
    {"FIRE", "JOY1", "LCTRL"},    {"FIREALT", "JOY2", "X"},       {"ROCKET", "JOY3", "Z"},
    {"BOMB", "JOY4", "C"},        {"MINE", "M", ""},              {"JUMP", "JOY5", "SPACE"},
    {"BRAKE", "JOY6", "B"},       {"NIGHTLIGHTTOGGLE", "L", ""},  {"SHOWHOLD", "H", ""},
    {"SHOWMAP", "TAB", ""},       {"SHOWJOURNAL", "J", ""},       {"BOOSTER", "JOY10", "LSHIFT"},
    {"SHIELD", "1", ""},          {"STASIS", "2", ""},            {"INVISIVILITY", "3", ""},
    {"SHOWINFO", "I", ""},        {"RUN", "R", ""},               {"ALWAYSRUN", "CAPSLOCK", ""},
    {"SELECT", "JOY9", "T"},      {"CHANGEAMMO", "N", ""},        {"CRUISE", "K", ""},
    {"PUSHER", "4", ""},          {"RESPAWN", "HOME", ""},        {"BACKLOOK", "G", ""},
    {"PAUSE", "JOY8", "P"},       {"CHANGEVIEW", "JOY7", "V"},
};

// Each row ties together the key written to cfg.ini, the record in table "Feedback" that the key
// names, and the effect file that record points to. Rows are matched to kEffects by index, so a
// cue added, removed or moved here needs the same change there.
const SSampleCue kCues[] = {
    {"Idle", "FF_IDLE", "Data\\FEEDBACK\\idle.ffe"},
    {"ShotHeavy", "FF_SHOT_HEAVY", "Data\\FEEDBACK\\shot_heavy.ffe"},
    {"Boost", "FF_BOOST", "Data\\FEEDBACK\\boost.ffe"},
    {"CollisionHeavy", "FF_COLLISION_HEAVY", "Data\\FEEDBACK\\collision_heavy.ffe"},
    {"CollisionLight", "FF_COLLISION_LIGHT", "Data\\FEEDBACK\\collision_light.ffe"},
    {"Explosion", "FF_EXPLOSION", "Data\\FEEDBACK\\explosion.ffe"},
    {"Hit", "FF_HIT", "Data\\FEEDBACK\\hit.ffe"},
};

// Sets the values the table below varies; whatever else SHapticEffect and its envelope hold keeps
// its initial value. The fade time is cast to an unsigned DWORD, so it must not be negative.
SHapticEffect Effect(EHapticKind kind, int strength, int endStrength, DWORD duration, DWORD period, int direction,
                     int fadeTime) {
    SHapticEffect e;
    e.eKind = kind;
    e.iStrength = strength;
    e.iEndStrength = endStrength;
    e.dwDuration = duration;
    e.dwPeriod = period;
    e.iDirection = direction;
    e.envelope.dwFadeTime = static_cast<DWORD>(fadeTime);
    return e;
}

// In the order of kCues.
struct SSampleEffect {
    SHapticEffect effect;
    const char* szComment;
};
// The arguments after the kind are strength, end strength, duration, period, direction and fade
// time. The booster's ramp thus climbs from 2000 to 7000 over a duration of 400, with direction
// 18000 and a fade of 100.
const SSampleEffect kEffects[] = {
    {Effect(EHapticKind::Sine, 400, 0, 120, 40, 0, 0), "the engine's hum, restarted every frame"},
    {Effect(EHapticKind::Square, 5000, 0, 80, 30, 0, 40), "a heavy gun's recoil"},
    {Effect(EHapticKind::Ramp, 2000, 7000, 400, 100, 18000, 100), "the booster pulls back"},
    {Effect(EHapticKind::Constant, 9000, 0, 250, 100, 0, 200), "a hard knock"},
    {Effect(EHapticKind::Constant, 4000, 0, 120, 100, 0, 80), "a light knock"},
    {Effect(EHapticKind::Rumble, 10000, 6000, 600, 100, 0, 0), "an explosion nearby"},
    {Effect(EHapticKind::SawtoothDown, 6000, 0, 200, 60, 0, 50), "the glider takes damage"},
};
// Catches a row missing from either table, but not two rows in a different order, which would put
// an effect into another cue's file.
static_assert(std::size(kEffects) == std::size(kCues));

// Creates the parent folders first. An error there is not checked by itself, since the fopen that
// follows fails when the folder is absent. Binary mode keeps the line ends of the text as they
// are. The file is closed even after a short write, and a failing close counts as a failed write
// because buffered data may only reach the disk then.
bool WriteText(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

// Scheme 0 is the keyboard, 1 keyboard and mouse, and 2 to 4 share the joystick table. For any
// other number the result is null, and the pointer rather than the count tells the caller so. The
// count may be left out by passing null.
const SSampleBinding* GetSampleBindings(int scheme, int* count) {
    const SSampleBinding* rows = scheme == 0 ? kKeyboard : scheme == 1 ? kMouse : kJoystick;
    if (count) *count = static_cast<int>(scheme == 0 ? std::size(kKeyboard) : scheme == 1 ? std::size(kMouse) : std::size(kJoystick));
    return scheme >= 0 && scheme < 5 ? rows : nullptr;
}

// The table is static, so the caller only reads it and frees nothing; count may be null.
const SSampleCue* GetSampleCues(int* count) {
    if (count) *count = static_cast<int>(std::size(kCues));
    return kCues;
}

// Appends the input sections to cfg.ini, then writes each effect file and its "Feedback" record.
// The folder Data/CONFIG must already exist, as only the effect files get their folders made. Each
// call appends again, so a second run on the same base leaves the sections in the file twice. The
// steps are not undone on failure: if the database does not open, cfg.ini has already grown.
bool WriteSampleInput(const fs::path& base) {
    // The sections go at the end of cfg.ini in one write: through the ini calls each of the
    // four hundred keys would rewrite the whole file. The game reads them with the ini calls.
    fs::path ini = base / "Data/CONFIG/cfg.ini";
    // The leading line break ends a last line of cfg.ini that has none, so that the first section
    // header starts on a line of its own.
    std::string text = "\r\n";
    // The settings: mouse sensitivity as the file keeps it (the game adds 1), a pad works
    // out of the box, force feedback on.
    const std::pair<const char*, const char*> settings[] = {
        {"MouseSensitivity", "5"}, {"JoySens", "0"},    {"InverseMouse", "0"}, {"MouseAutoRotate", "0"},
        {"Joystick", "1"},         {"AutoFire", "0"},   {"CenterFire", "0"},   {"ForceFeedBack", "1"},
        {"ControlType", "0"},
    };
    // One section per scheme: the first is plain [INPUT], the others [INPUT1] to [INPUT4]. Only
    // the first carries the settings, while bindings and cues are repeated in all five.
    for (int scheme = 0; scheme < 5; ++scheme) {
        text += scheme == 0 ? std::string("[INPUT]\r\n") : "[INPUT" + std::to_string(scheme) + "]\r\n";
        if (scheme == 0)
            for (const auto& s : settings) text += std::string(s.first) + "=" + s.second + "\r\n";
        int count = 0;
        // The loop stays within 0 to 4, so rows is not null here.
        const SSampleBinding* rows = GetSampleBindings(scheme, &count);
        for (int i = 0; i < count; ++i) {
            // Every action gives two lines, the second with a 2 after its name: under the mouse
            // scheme FIRE becomes FIRE=MOUSE1 and FIRE2=LCTRL. An action without a second key
            // still gets its line, with nothing after the equals sign.
            text += std::string(rows[i].szAction) + "=" + rows[i].szKey + "\r\n";
            text += std::string(rows[i].szAction) + "2=" + rows[i].szKey2 + "\r\n";
        }
        for (const SSampleCue& cue : kCues) text += std::string(cue.szCue) + "=" + cue.szRecord + "\r\n";
        if (scheme < 4) text += "\r\n";
    }
    // Append mode keeps what cfg.ini already holds. Binary matters because the text carries its
    // own \r\n, which text mode on Windows would turn into \r\r\n.
    std::FILE* f = std::fopen(ini.string().c_str(), "ab");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The close is tested first so that it also happens after a short write.
    if (std::fclose(f) != 0 || !ok) return false;

    CSampleDB db(base);
    if (!db.IsOpen()) return false;
    for (std::size_t i = 0; i < std::size(kCues); ++i) {
        std::string file = kCues[i].szFile;
        std::string unixPath = file;
        // The record keeps the backslashes of the table, while the path used on disk gets forward
        // slashes, which also separate folders outside Windows.
        for (char& c : unixPath)
            if (c == '\\') c = '/';
        // The effect file is written before its record, so a failed write stops the run before a
        // record names that file.
        if (!WriteText(base / unixPath, FormatFFEffect(kEffects[i].effect, kEffects[i].szComment))) return false;
        if (!db.Put("Feedback", kCues[i].szRecord, {{"Filename", kCues[i].szFile}})) return false;
    }
    return db.Close();
}

}  // namespace sampledata
