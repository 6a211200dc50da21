/*
 * Builds a complete sample base for the game, and prints a record database as text. A base is made
 * by running the table of content writers in order against a staging folder, then moving the
 * finished files into the real base one by one, so a writer that fails leaves the existing files
 * there alone. Database writers share one pattern: open the store, append records, then close it
 * and return the result of closing, because the tables reach the disk only then. Files meant for
 * the pack gather in a second staging folder, which the last writer packs and deletes. Database
 * paths are relative to the global base folder, so code that opens a database sets that folder for
 * as long as it needs it.
 */
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleCockpit.h"
#include "tools/lib/SampleGliderSounds.h"
#include "tools/lib/SampleRenderer.h"
#include "tools/lib/SampleTerrainTextures.h"
#include "tools/lib/PlayerFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include "engine/DataBase.h"
#include "engine/DataBaseBIN.h"
#include "engine/PackFiles.h"
#include "resources/ResourceEngine.h"
#include "platform/CodePage1251.h"
#include "platform/PathResolver.h"
#include "platform/WinFile.h"
#include "platform/WinIni.h"
#include "tools/lib/SampleInput.h"
#include "tools/lib/SampleLocation.h"
#include "tools/lib/SampleLegacyMenus.h"
#include "tools/lib/SampleMenuArt.h"
#include "tools/lib/SampleModelTextures.h"
#include "tools/lib/SampleModels.h"
#include "tools/lib/SampleResources.h"
#include "tools/lib/SampleScreens.h"
#include "tools/lib/SampleScreens2.h"
#include "tools/lib/SampleNetScreens.h"
#include "tools/lib/SampleScripts.h"
#include "tools/lib/SampleSky.h"
#include "tools/lib/SampleEquipment.h"
#include "tools/lib/SampleRaceConfigs.h"
#include "tools/lib/SampleGliders.h"
#include "tools/lib/SampleMenuMap.h"
#include "tools/lib/SampleTrack.h"
#include "tools/lib/SampleTracks.h"
#include "tools/lib/SampleTexts.h"
#include "tools/lib/SoundWriter.h"
#include "tools/lib/TextureWriter.h"
#include "tools/lib/VideoWriter.h"

namespace sampledata {

namespace {

// Relative to the base folder: WriteEmptyDatabase points the global folder at its base before it
// opens this path.
constexpr const char* kDataBase = "Data\\VelkorDB.dat";

// Creates the parent folder first, so writers need not do it. The error from creating it is
// dropped; the result rests on the write alone.
bool WriteText(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    return platform::WriteLinuxFileAtomically(path.string(), text);
}

// The folder beside which a base is built before its files are put in place.
fs::path BaseStage(const fs::path& base) { return base / ".base-stage"; }

// Moves every file below stage to the same place below base, each by the durable rename, so
// a base that already exists only ever holds whole files, old or new.
bool MoveStagedFiles(const fs::path& stage, const fs::path& base, std::string* error) {
    // The files are collected before the first one is moved, because moving them during the walk
    // would change the tree that the iterator is reading.
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(stage, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory()) {
            // Folders are created even if they hold no file, since the loop over the files would
            // never make an empty one in the base.
            fs::create_directories(base / fs::relative(it->path(), stage), ec);
            // Leaves the loop with ec still set. Going on would call increment(ec), which
            // overwrites the error, and the check after the loop would miss it.
            if (ec) break;
        } else if (it->is_regular_file()) {
            files.push_back(it->path());
        }
    }
    // The check stands after the loop because a failed walk ends it too. Nothing has been moved
    // yet at this point, only folders created.
    if (ec) {
        if (error) *error = "can't list " + stage.string() + ": " + ec.message();
        return false;
    }
    // Sorting makes the order of the moves independent of how the file system lists a folder, so
    // repeated runs go through the files in the same order.
    std::sort(files.begin(), files.end());
    for (const fs::path& from : files) {
        // Keeps the path below the stage: Data/CONFIG/cfg.ini under the stage becomes
        // Data/CONFIG/cfg.ini under the base. The first move that fails ends the function; files
        // moved before it stay in their new place and the later ones are not touched.
        fs::path to = base / fs::relative(from, stage);
        fs::create_directories(to.parent_path(), ec);
        if (!platform::CommitLinuxFile(from.string(), to.string())) {
            if (error) *error = "can't put " + to.string() + " in place";
            return false;
        }
    }
    return true;
}

// The base folder as the engine writes it: a Windows path ending with a backslash.
std::string WinBase(const fs::path& base) {
    // A relative base is resolved against the current directory here. A base given as "out/" keeps
    // its closing slash through lexically_normal, which is why the last character is tested before
    // a backslash is added.
    std::string win = platform::ToWinPath(fs::absolute(base).lexically_normal().string());
    if (win.empty() || win.back() != '\\') win += '\\';
    return win;
}

// One line of the key table: the code is written in hexadecimal between the constant and the name.
// The three parts are separated by single spaces, so neither text may contain a space itself.
struct SKeyCode {
    int iCode;
    const char* szConstant;
    const char* szName;
};

// Keyboard scan codes, mouse buttons, joystick buttons and directions by the input layer's
// numbering, with the names the key bindings store.
const SKeyCode kKeyCodes[] = {
    {0x01, "DIK_ESCAPE", "ESC"},       {0x02, "DIK_1", "1"},
    {0x03, "DIK_2", "2"},              {0x04, "DIK_3", "3"},
    {0x05, "DIK_4", "4"},              {0x06, "DIK_5", "5"},
    {0x07, "DIK_6", "6"},              {0x08, "DIK_7", "7"},
    {0x09, "DIK_8", "8"},              {0x0A, "DIK_9", "9"},
    {0x0B, "DIK_0", "0"},              {0x0C, "DIK_MINUS", "MINUS"},
    {0x0D, "DIK_EQUALS", "EQUALS"},    {0x0E, "DIK_BACK", "BACKSPACE"},
    {0x0F, "DIK_TAB", "TAB"},          {0x10, "DIK_Q", "Q"},
    {0x11, "DIK_W", "W"},              {0x12, "DIK_E", "E"},
    {0x13, "DIK_R", "R"},              {0x14, "DIK_T", "T"},
    {0x15, "DIK_Y", "Y"},              {0x16, "DIK_U", "U"},
    {0x17, "DIK_I", "I"},              {0x18, "DIK_O", "O"},
    {0x19, "DIK_P", "P"},              {0x1A, "DIK_LBRACKET", "LBRACKET"},
    {0x1B, "DIK_RBRACKET", "RBRACKET"}, {0x1C, "DIK_RETURN", "ENTER"},
    {0x1D, "DIK_LCONTROL", "LCTRL"},   {0x1E, "DIK_A", "A"},
    {0x1F, "DIK_S", "S"},              {0x20, "DIK_D", "D"},
    {0x21, "DIK_F", "F"},              {0x22, "DIK_G", "G"},
    {0x23, "DIK_H", "H"},              {0x24, "DIK_J", "J"},
    {0x25, "DIK_K", "K"},              {0x26, "DIK_L", "L"},
    {0x27, "DIK_SEMICOLON", "SEMICOLON"}, {0x28, "DIK_APOSTROPHE", "APOSTROPHE"},
    {0x29, "DIK_GRAVE", "GRAVE"},      {0x2A, "DIK_LSHIFT", "LSHIFT"},
    {0x2B, "DIK_BACKSLASH", "BACKSLASH"}, {0x2C, "DIK_Z", "Z"},
    {0x2D, "DIK_X", "X"},              {0x2E, "DIK_C", "C"},
    {0x2F, "DIK_V", "V"},              {0x30, "DIK_B", "B"},
    {0x31, "DIK_N", "N"},              {0x32, "DIK_M", "M"},
    {0x33, "DIK_COMMA", "COMMA"},      {0x34, "DIK_PERIOD", "PERIOD"},
    {0x35, "DIK_SLASH", "SLASH"},      {0x36, "DIK_RSHIFT", "RSHIFT"},
    {0x37, "DIK_MULTIPLY", "NUM*"},    {0x38, "DIK_LMENU", "LALT"},
    {0x39, "DIK_SPACE", "SPACE"},      {0x3A, "DIK_CAPITAL", "CAPSLOCK"},
    {0x3B, "DIK_F1", "F1"},            {0x3C, "DIK_F2", "F2"},
    {0x3D, "DIK_F3", "F3"},            {0x3E, "DIK_F4", "F4"},
    {0x3F, "DIK_F5", "F5"},            {0x40, "DIK_F6", "F6"},
    {0x41, "DIK_F7", "F7"},            {0x42, "DIK_F8", "F8"},
    {0x43, "DIK_F9", "F9"},            {0x44, "DIK_F10", "F10"},
    {0x45, "DIK_NUMLOCK", "NUMLOCK"},  {0x46, "DIK_SCROLL", "SCROLLLOCK"},
    {0x47, "DIK_NUMPAD7", "NUM7"},     {0x48, "DIK_NUMPAD8", "NUM8"},
    {0x49, "DIK_NUMPAD9", "NUM9"},     {0x4A, "DIK_SUBTRACT", "NUM-"},
    {0x4B, "DIK_NUMPAD4", "NUM4"},     {0x4C, "DIK_NUMPAD5", "NUM5"},
    {0x4D, "DIK_NUMPAD6", "NUM6"},     {0x4E, "DIK_ADD", "NUM+"},
    {0x4F, "DIK_NUMPAD1", "NUM1"},     {0x50, "DIK_NUMPAD2", "NUM2"},
    {0x51, "DIK_NUMPAD3", "NUM3"},     {0x52, "DIK_NUMPAD0", "NUM0"},
    {0x53, "DIK_DECIMAL", "NUM."},     {0x57, "DIK_F11", "F11"},
    {0x58, "DIK_F12", "F12"},          {0x9C, "DIK_NUMPADENTER", "NUMENTER"},
    {0x9D, "DIK_RCONTROL", "RCTRL"},   {0xB5, "DIK_DIVIDE", "NUM/"},
    {0xB7, "DIK_SYSRQ", "PRINTSCREEN"}, {0xB8, "DIK_RMENU", "RALT"},
    {0xC5, "DIK_PAUSE", "PAUSE"},      {0xC7, "DIK_HOME", "HOME"},
    {0xC8, "DIK_UP", "UP"},            {0xC9, "DIK_PRIOR", "PAGEUP"},
    {0xCB, "DIK_LEFT", "LEFT"},        {0xCD, "DIK_RIGHT", "RIGHT"},
    {0xCF, "DIK_END", "END"},          {0xD0, "DIK_DOWN", "DOWN"},
    {0xD1, "DIK_NEXT", "PAGEDOWN"},    {0xD2, "DIK_INSERT", "INSERT"},
    {0xD3, "DIK_DELETE", "DELETE"},
};

// The codes are computed as 257 + n, so the last button, n = 7, gets 264 (0x108).
constexpr int kMouseButtons = 8;      // codes 257..264
// The codes are computed as 513 + n. The last one is 513 + 31 = 544, which stays clear of the
// directions that start at 640.
constexpr int kJoystickButtons = 32;  // codes 513.. (the table names the first 32)
// These codes do not follow from a button number, so they are listed in full and written in the
// same way as the keyboard's.
const SKeyCode kJoystickDirections[] = {
    {640, "JOY_LEFT", "JOYLEFT"}, {641, "JOY_RIGHT", "JOYRIGHT"}, {642, "JOY_UP", "JOYUP"}, {643, "JOY_DOWN", "JOYDOWN"},
};

// One setting of cfg.ini. Values are kept as text because the ini call takes text, numbers
// included. A key is identified together with its section: Windowed appears under both CONFIG and
// DEVELOP, and these are two separate settings.
struct SIniKey {
    const char* szSection;
    const char* szKey;
    const char* szValue;
};

// Every key the engine options block reads, at values a player would want: a 1024 x 768
// window at 32 bits, full detail, no intro videos (start-up stays short;
// tests/e2e/velkor_sound.sh switches them on).
const SIniKey kConfigKeys[] = {
    {"CONFIG", "TextureBPS", "32"},        {"CONFIG", "TextureQuality", "0"},
    {"CONFIG", "ModelQuality", "0"},       {"CONFIG", "VisibleRadius", "256"},
    {"CONFIG", "ForsageTime", "6"},        {"CONFIG", "ForsageTimeRestore", "200"},
    {"CONFIG", "ScreenWidth", "1024"},     {"CONFIG", "ScreenHeight", "768"},
    {"CONFIG", "ScreenBPS", "32"},         {"CONFIG", "ScreenRefresh", "0"},
    {"CONFIG", "MapShadows", "1"},         {"CONFIG", "MusicVolume", "70"},
    {"CONFIG", "SoundVolume", "80"},       {"CONFIG", "MaxSoundSources", "16"},
    {"CONFIG", "HardwareSounds", "0"},     {"CONFIG", "PlayerFade", "50"},
    {"CONFIG", "Interval", "1"},           {"CONFIG", "FullReflection", "0"},
    {"CONFIG", "FOV1", "100"},             {"CONFIG", "FOV2", "130"},
    {"CONFIG", "CameraLength", "120"},     {"CONFIG", "CameraHeight", "39"},
    {"CONFIG", "TextureCompression", "1"}, {"CONFIG", "FixFPS", "0"},
    {"CONFIG", "UseSystemCursor", "0"},    {"CONFIG", "ForceScreenShots", "0"},
    {"CONFIG", "GliderAnimation", "1"},    {"CONFIG", "Filtering", "1"},
    {"CONFIG", "Anosotropy", "1"},         {"CONFIG", "Antializing", "0"},
    {"CONFIG", "ForceLinearFog", "0"},     {"CONFIG", "Codepage", "0"},
    {"CONFIG", "Gamma", "0"},              {"CONFIG", "MTGamma", "1"},
    {"CONFIG", "JPGQuality", "70"},        {"CONFIG", "UseStaticMapBuffer", "1"},
    {"CONFIG", "SelectTargetTime", "1500"},
    // The race: the replay's recording buffer, the finish's slow motion, no user music.
    {"CONFIG", "ReplayBufferSizeMB", "16"}, {"CONFIG", "SlowMotionEnable", "1"},
    {"CONFIG", "UseUserMusic", "0"},
    // Game options the options screen sets: collision effects, respawns, targeting, the gun in
    // the cockpit view, the camera's inertia.
    {"CONFIG", "CollisionEffect", "1"},    {"CONFIG", "AutoRespawnEnable", "1"},
    {"CONFIG", "AutoTargetEnable", "1"},   {"CONFIG", "DrawGun", "1"},
    {"CONFIG", "CameraInertia", "1"},
    // The input device reads the window mode from here, the options block from DEVELOP.
    {"CONFIG", "Windowed", "1"},
    {"DEVELOP", "Windowed", "1"},          {"DEVELOP", "Video", "0"},
    {"DEVELOP", "ShowFPS", "0"},           {"DEVELOP", "ShowNetInfo", "0"},
    {"DEVELOP", "ShowObjInfo", "0"},       {"DEVELOP", "ShowConfig", "0"},
    {"DEVELOP", "ShowEnvironmentInfo", "0"}, {"DEVELOP", "DrawStrength", "0"},
    {"PATH", "TextFile", "SCRIPT\\VelkorTxt.dat"},
    // The race server on this machine; online record tables off (no RecordsHost).
    {"NET", "HOST", "127.0.0.1"},          {"NET", "PORT", "2609"},
    // The bonus glow: alpha 30..100 % fading in between 20 and 300 units, the explosions' shake.
    {"Bonus", "GlowAlphaMin", "30"},       {"Bonus", "GlowAlphaMax", "100"},
    {"Bonus", "GlowAlphaDistMin", "20"},   {"Bonus", "GlowAlphaDistMax", "300"},
    {"Bonus", "GlowAlphaAttenuation", "100"},
    {"CAMERA", "NoiseExploMul", "1"},      {"CAMERA", "NoiseExploMulInside", "1"},
};

// "Const" records: options that the game reads through the options manager at start-up.
const std::pair<const char*, const char*> kConstValues[] = {
    {"CameraLength", "120"},
    {"CameraHeight", "39"},
    // CONFIG: the boost. What the options screen sets lives in cfg.ini only: a "Const" value
    // would win over the player's choice.
    {"ForsageForce", "200"},
    {"ForsageStartPercent", "25"},
    {"ForsageMinTime", "1000"},
    {"ForsageTime", "6"},
    {"ForsageTimeRestore", "200"},
    // CAMERA: the shake of damage and collisions, the shake spring.
    {"NoiseDamageMul", "100"},
    {"NoiseCollisionMul", "100"},
    {"NoiseFreq", "1000"},
    {"NoiseDemp", "10"},
    // SHIELD: the impenetrable shield's thaw.
    {"ImpenetrableThawTime", "1500"},
    {"ImpenetrableMinAlpha", "30"},
};

// The writers run from top to bottom, and the order matters. The folders come first, and the empty
// database precedes the writers that add records to it. The configuration deletes cfg.ini before
// filling it, so it has to precede writers that add keys, such as the cockpit's. The pack must
// stay last: it packs what earlier entries have staged and then deletes that stage, so a later
// entry's packed files would miss the pack. The name of an entry appears in the error message when
// its writer fails.
const SContentKind kContentKinds[] = {
    {"data folders", WriteDataFolders},
    {"configuration", WriteConfigIni},
    {"key codes", WriteKeyCodes},
    {"record database", WriteEmptyDatabase},
    {"table Const", WriteConstTable},
    {"input bindings and force feedback", [](const fs::path& base) { return WriteSampleInput(base); }},
    {"landscape track02", [](const fs::path& base) { return WriteSampleLocation(base); }},
    {"tables Materials and Surfaces", [](const fs::path& base) { return WriteSampleTerrainTables(base); }},
    {"table Roads", [](const fs::path& base) { return WriteSampleRoadTable(base); }},
    {"table Gliders", [](const fs::path& base) { return WriteSampleGliders(base); }},
    {"weapons and equipment", [](const fs::path& base) { return WriteSampleEquipment(base); }},
    {"the quick race's configurations", [](const fs::path& base) { return WriteSampleRaceConfigs(base); }},
    {"track archive track02", [](const fs::path& base) { return WriteSampleTrack(base); }},
    {"textures and images", [](const fs::path& base) { return sampledata::WriteSampleTextures(base); }},
    {"track list", [](const fs::path& base) { return sampledata::WriteSampleTrackList(base); }},
    {"fonts", [](const fs::path& base) { return sampledata::WriteSampleFonts(base); }},
    {"tables Textures, Images and Models", [](const fs::path& base) { return sampledata::WriteSampleResources(base); }},
    {"terrain and water textures", [](const fs::path& base) { return sampledata::WriteSampleTerrainTextures(base); }},
    {"menu sheets and logo", [](const fs::path& base) { return sampledata::WriteSampleMenuArt(base); }},
    {"sounds and table Sounds", [](const fs::path& base) { return sampledata::WriteSampleSounds(base); }},
    {"music and table Music", [](const fs::path& base) { return sampledata::WriteSampleMusic(base); }},
    {"menu background track", [](const fs::path& base) { return WriteSampleMenuMap(base); }},
    {"intro videos", [](const fs::path& base) { return sampledata::WriteSampleVideos(base); }},
    {"model and particle textures", [](const fs::path& base) { return sampledata::WriteSampleModelTextures(base); }},
    {"models", [](const fs::path& base) { return sampledata::WriteSampleModels(base); }},
    {"sky, cloud, sun, moon and weather textures", [](const fs::path& base) { return sampledata::WriteSampleSkyTextures(base); }},
    {"horizon models", [](const fs::path& base) { return sampledata::WriteSampleHorizonModels(base); }},
    {"pack probe", WritePackProbe},
    {"text database", WriteTextDatabase},
    {"legacy menu texts and sounds", [](const fs::path& base) { return sampledata::WriteSampleLegacyMenus(base); }},
    {"front-end screens' texts", [](const fs::path& base) { return sampledata::WriteSampleScreens(base); }},
    {"profile, options and records screens", [](const fs::path& base) { return sampledata::WriteSampleScreens2(base); }},
    {"network screens' texts", [](const fs::path& base) { return sampledata::WriteSampleNetScreens(base); }},
    {"the game's other texts", [](const fs::path& base) { return sampledata::WriteSampleGameTexts(base); }},
    {"script bindings", WriteScriptBindings},
    {"sample scripts", WriteSampleScripts},
    {"cockpit and radar map", [](const fs::path& base) { return sampledata::WriteSampleCockpit(base); }},
    {"renderer textures and options", [](const fs::path& base) { return sampledata::WriteSampleRenderer(base); }},
    {"glider sounds", [](const fs::path& base) { return sampledata::WriteSampleGliderSounds(base); }},
    {"canyon and night tracks", [](const fs::path& base) { return sampletracks::WriteSampleTrackFiles(base); }},
    {"tracks' pictures, music, radar maps and ambient sound", [](const fs::path& base) { return sampletracks::WriteSampleTrackArt(base); }},
    {"tracks' names and descriptions", [](const fs::path& base) { return sampletracks::WriteSampleTrackTexts(base); }},
    {"sample pack", WriteSamplePack},
};

}  // namespace

// ===================================================================== CSampleDB

CBaseFolderScope::CBaseFolderScope(const std::string& winBase) {
    // Saves the whole buffer, not just the text in it. Both copies use the size of m_szSaved, so
    // it has to match the size of g_szBaseFolder. The folder is one global for the process, so a
    // scope affects all code that reads it while the scope lives.
    std::memcpy(m_szSaved, g_szBaseFolder, sizeof(m_szSaved));
    // A path longer than the buffer is cut to fit and still ends with a zero.
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", winBase.c_str());
}

// Puts back what the constructor found. Nested scopes therefore have to end in the reverse order
// of their creation, as local variables do.
CBaseFolderScope::~CBaseFolderScope() { std::memcpy(g_szBaseFolder, m_szSaved, sizeof(m_szSaved)); }

// A constructor can't return a failure, so the result of opening is not kept here; callers ask
// IsOpen before their first record. The store is owned by this object and deleted in the
// destructor.
CSampleDB::CSampleDB(const fs::path& base) : m_Base(WinBase(base)), m_pStore(new DataBase()) {
    // Deferred: table and index are written once, at Close.
    m_pStore->OpenDatabase(kDataBase, false, true);
}

// Closes the store for a writer that returned early. The result is lost here, so a writer that
// wants to report success has to call Close itself and return its result.
CSampleDB::~CSampleDB() {
    Close();
    delete m_pStore;
}

bool CSampleDB::IsOpen() const { return m_pStore->IsOpen(); }

// Appends one record with the given id and fills its fields from texts. The table is selected anew
// on each call, so calls for different tables may be mixed. Post comes only after every field has
// been accepted; if a step fails, the function returns false without posting the record.
bool CSampleDB::Put(const char* table, const char* id, std::initializer_list<std::pair<const char*, const char*>> texts) {
    if (!m_pStore->SelectTable(table) || !m_pStore->Append(id)) return false;
    for (const auto& t : texts)
        if (!m_pStore->SetField(t.first, t.second)) return false;
    return m_pStore->Post();
}

// A store that is not open counts as success, so the destructor can call this again after an
// explicit Close. For the same reason a store that failed to open also returns true here, and only
// IsOpen tells the two apart.
bool CSampleDB::Close() { return !m_pStore->IsOpen() || m_pStore->CloseDatabase(); }

// ===================================================================== content kinds

fs::path PackStage(const fs::path& base) { return base / ".pack-stage"; }

// Makes the file-local WinBase available to other writers; the cockpit's uses it to set the base
// folder while it adds to the text database.
std::string WinBaseFolder(const fs::path& base) { return WinBase(base); }

// The table is static, so the caller neither frees it nor has to copy it. A caller that doesn't
// need the count may pass null.
const SContentKind* GetContentKinds(int* count) {
    if (count) *count = static_cast<int>(std::size(kContentKinds));
    return kContentKinds;
}

// Creates the folders that must exist even before a file is put in them. Parents such as Data are
// created along the way.
bool WriteDataFolders(const fs::path& base) {
    std::error_code ec;
    for (const char* folder : {"Data/CONFIG", "Data/Locs", "Data/Fonts", "Data/Bin", "SCRIPT"}) {
        fs::create_directories(base / folder, ec);
        // The error code decides, not the return value: create_directories also returns false for
        // a folder that already exists, which is fine here.
        if (ec) return false;
    }
    return true;
}

// Starts the file afresh, so keys that other writers add to it survive only if those writers run
// later.
bool WriteConfigIni(const fs::path& base) {
    fs::path ini = base / "Data/CONFIG/cfg.ini";
    std::error_code ec;
    fs::remove(ini, ec);  // the ini calls keep what a file holds; start from nothing
    // The first key that can't be written ends the function, with the earlier keys already in the
    // file. During WriteSampleBase that half-filled file is in the stage and is discarded with it.
    for (const SIniKey& k : kConfigKeys)
        if (!WritePrivateProfileStringA(k.szSection, k.szKey, k.szValue, ini.string().c_str())) return false;
    return true;
}

// Writes the table of input codes, twice with the same text: loose in the base and in the pack
// stage.
bool WriteKeyCodes(const fs::path& base) {
    // A count, then "constant code name" per key; codes in hexadecimal.
    std::vector<std::string> lines;
    // Large enough for the longest line in use; snprintf would silently cut a longer one, so check
    // this size when adding long names.
    char line[64];
    for (const SKeyCode& k : kKeyCodes) {
        // The first entry, for instance, becomes "DIK_ESCAPE 0x1 ESC": the code has no leading
        // zeros.
        std::snprintf(line, sizeof(line), "%s 0x%X %s", k.szConstant, k.iCode, k.szName);
        lines.push_back(line);
    }
    for (int n = 0; n < kMouseButtons; ++n) {
        // Constants count from 0 but names from 1: n = 0 gives "DIMOUSE_BUTTON0 0x101 MOUSE1", and
        // n = 7 gives "DIMOUSE_BUTTON7 0x108 MOUSE8".
        std::snprintf(line, sizeof(line), "DIMOUSE_BUTTON%d 0x%X MOUSE%d", n, 257 + n, n + 1);
        lines.push_back(line);
    }
    for (int n = 0; n < kJoystickButtons; ++n) {
        // Numbered like the mouse buttons: n = 31 gives "DIJOY_BUTTON31 0x220 JOY32".
        std::snprintf(line, sizeof(line), "DIJOY_BUTTON%d 0x%X JOY%d", n, 513 + n, n + 1);
        lines.push_back(line);
    }
    for (const SKeyCode& k : kJoystickDirections) {
        std::snprintf(line, sizeof(line), "%s 0x%X %s", k.szConstant, k.iCode, k.szName);
        lines.push_back(line);
    }
    // The count is taken once all the lines exist, so it stays right when a key is added to one of
    // the tables. It doesn't count its own line.
    std::string text = std::to_string(lines.size()) + "\r\n";
    for (const std::string& l : lines) text += l + "\r\n";
    // Also packed, so that readers going through the packs find the same table there.
    return WriteText(base / "Data/CONFIG/DICode.ini", text) && WriteText(PackStage(base) / "Data/CONFIG/DICode.ini", text);
}

bool WriteEmptyDatabase(const fs::path& base) {
    // Declared before db, so it is destroyed after it: the base folder stays set until the
    // database has been closed and destroyed.
    CBaseFolderScope scope(WinBase(base));
    DataBase db;
    // The second argument is true here and false in CSampleDB: this step sets up the database that
    // the later writers open and extend.
    return db.OpenDatabase(kDataBase, true, true) && db.CloseDatabase();
}

bool WriteConstTable(const fs::path& base) {
    CSampleDB db(base);
    if (!db.IsOpen()) return false;
    // If a record is refused, the early return leaves the closing to the destructor of db.
    for (const auto& v : kConstValues)
        if (!db.Put("Const", v.first, {{"Value", v.second}})) return false;
    // Since the tables are written only on closing, a failed write shows up here and not in Put.
    return db.Close();
}

// Writes two texts under the same relative path, one loose and one for the pack, so what a reader
// gets for pack.txt tells which of the two places served it.
bool WritePackProbe(const fs::path& base) {
    return WriteText(base / "Data/CONFIG/pack.txt", kPackProbeLoose) &&
           WriteText(PackStage(base) / "Data/CONFIG/pack.txt", kPackProbePacked);
}

// Packs every regular file below folder, named by its path relative to that folder. Both
// statistics and error may be null. An over-long name stops the work before the packer is called.
bool PackFolder(const fs::path& folder, const fs::path& pack, int blockSize, int methods, int* statistics,
                std::string* error) {
    std::vector<std::pair<std::string, std::string>> files;  // name in the pack, source
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Folders get no entry of their own; they exist in the pack only as part of file names, so
        // an empty one leaves no trace.
        if (!it->is_regular_file()) continue;
        // The pack uses Windows separators: Data/CONFIG/pack.txt below the folder is stored as
        // Data\CONFIG\pack.txt. The source path next to it keeps its native form, as it is opened
        // on this system.
        std::string name = fs::relative(it->path(), folder).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        files.emplace_back(name, it->path().string());
    }
    // An error during listing ends the loop early, so without this check a pack with only some of
    // the files could pass as complete.
    if (ec) {
        if (error) *error = "can't list " + folder.string() + ": " + ec.message();
        return false;
    }
    // Sorts by name in the pack, so the order of entries doesn't depend on the file system. It
    // must happen before the pointers below are taken, as sorting moves the strings.
    std::sort(files.begin(), files.end());
    // These hold pointers into the strings of files, so files must not be changed or destroyed
    // until Pack has returned.
    std::vector<const char*> names, sources;
    for (const auto& f : files) {
        // A name as long as the field is refused too, because the closing zero needs the last
        // byte; this is why the message gives the size less one.
        if (f.first.size() >= sizeof(SMFDirEntry::szName)) {
            if (error)
                *error = "name longer than " + std::to_string(sizeof(SMFDirEntry::szName) - 1) + " characters: " + f.first;
            return false;
        }
        names.push_back(f.first.c_str());
        sources.push_back(f.second.c_str());
    }
    MFPacker packer;
    if (!packer.Pack(pack.string().c_str(), names.data(), sources.data(), static_cast<int>(names.size()), blockSize,
                     methods, 0.0f, nullptr, statistics)) {
        if (error) *error = "can't build " + pack.string();
        return false;
    }
    return true;
}

// Packs what the earlier writers have left in the pack stage into Data/velkor.pak, and reports
// only success or failure, without a message.
bool WriteSamplePack(const fs::path& base) {
    fs::path stage = PackStage(base);
    std::error_code ec;
    // Without a pack stage there is nothing to pack, and this is a success, not an error.
    if (!fs::is_directory(stage, ec)) return true;
    bool ok = PackFolder(stage, base / "Data/velkor.pak", 65536, CXqBlockPacker::METHOD_LZO | CXqBlockPacker::METHOD_RLE,
                         nullptr);
    // Deleted even if packing failed. In WriteSampleBase this folder lies inside the staged base,
    // so if it stayed, MoveStagedFiles would carry it into the finished base.
    fs::remove_all(stage, ec);
    return ok;
}

bool WriteSampleBase(const fs::path& base, std::string* error) {
    // Built whole beside, then put in place file by file: a base being rewritten is never
    // left with a cut or emptied file.
    std::error_code ec;
    fs::create_directories(base, ec);
    // The stage lies inside the base itself, which normally keeps both on one file system, so the
    // files can be put in place by renaming.
    const fs::path stage = BaseStage(base);
    // Remains of an interrupted run have to go first: MoveStagedFiles moves whatever it finds in
    // the stage, so old files would end up in the base with the new ones.
    fs::remove_all(stage, ec);
    fs::remove_all(PackStage(base), ec);
    fs::create_directories(stage, ec);
    int count = 0;
    const SContentKind* kinds = GetContentKinds(&count);
    for (int i = 0; i < count; ++i) {
        // Each writer gets the stage as its base, so its database, cfg.ini and pack stage are all
        // there, and nothing it opens comes from the base being replaced.
        if (!kinds[i].pfnWrite(stage)) {
            // Names the base that the caller asked for, not the stage, which is about to
            // disappear.
            if (error) *error = std::string("can't write the ") + kinds[i].szName + " below " + base.string();
            fs::remove_all(stage, ec);
            return false;
        }
    }
    // Reached only when every writer has succeeded. Files in the base that no writer produces are
    // left as they are.
    bool ok = MoveStagedFiles(stage, base, error);
    fs::remove_all(stage, ec);
    return ok;
}

// ===================================================================== dump

namespace {

// Gives the type names for the header line of the dump. A type outside the list still gets a text,
// so an unexpected field doesn't stop the dump.
const char* TypeName(int type) {
    switch (type) {
        case ftString: return "text";
        case ftInteger: return "int";
        case ftFloat: return "float";
        case ftWString: return "wide";
        case ftBoolean: return "bool";
        case ftVector: return "vector";
        case ftInteger6: return "int6";
        case ftNameID: return "name";
        default: return "type?";
    }
}

// A text in double quotes: quote, backslash and control characters escaped, code page 1251
// bytes as they are.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    // The bytes have to be unsigned: where char is signed, code page 1251 letters from 0x80 up
    // would be negative, pass the test for values below 0x20 and be escaped as control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            // Always two digits, so a line feed becomes \x0A. This also keeps a record on one line
            // of the dump, whatever its texts contain.
            std::snprintf(hex, sizeof(hex), "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

// Prints one table, or all of them if table is null. Each table starts with its name in brackets
// and its fields with their types; then each record takes a line. A text field Value holding 120
// in the record CameraLength prints as CameraLength Value="120". The error pointer may be null.
bool DumpDataBase(const std::string& dataFile, const char* table, std::ostream& out, std::string* error) {
    CDataBaseBIN db;
    // Declared outside the block so that the result outlives the scope: the changed base folder is
    // needed for the opening only and is restored right after it.
    bool ok;
    {
        CBaseFolderScope scope("");  // the path is the data file's own
        ok = db.OpenDB(dataFile.c_str(), true, false) && db.IsOpen();
    }
    if (!ok) {
        if (error) *error = "can't open the record database " + dataFile;
        return false;
    }
    CXArray<SNameID> tables;
    db.GetTableList(tables);
    bool found = false;
    for (const SNameID& t : tables) {
        // Compares the whole name, and case counts.
        if (table && std::strcmp(t.szID, table) != 0) continue;
        // Set before the description is looked up, so a listed table without one is skipped but
        // not reported as missing.
        found = true;
        SNameID name = t;
        SDBTableDesc* desc = db.FindTable(name);
        if (!desc) continue;
        out << "[" << t.szID << "]";
        for (const auto& f : desc->fields) out << " " << f.name.szID << ":" << TypeName(f.iType);
        out << "\n";
        for (IDBDataSet* p = db.First(name); p; p = db.Next(name)) {
            // The cast is unchecked and relies on CDataBaseBIN handing out CDBDataSet objects;
            // FindValue is called through that type.
            auto* ds = static_cast<CDBDataSet*>(p);
            out << ds->GetRecordID().szID;
            for (size_t i = 0; i < desc->fields.size(); ++i) {
                const SDBFieldInfo& f = desc->fields[i];
                const std::vector<std::uint8_t>* v = ds->FindValue(static_cast<int>(i), f.iType);
                // A field without a stored value is left out of the line, so a missing value can
                // be told from an empty text, which prints as "".
                if (!v) continue;
                out << " " << f.name.szID << "=";
                switch (f.iType) {
                    case ftString:
                        // The text is read up to its closing zero, so the stored bytes have to
                        // include it.
                        out << Quote(reinterpret_cast<const char*>(v->data()));
                        break;
                    case ftInteger: {
                        std::int32_t x = 0;
                        // Copies at most four bytes, and never more than the value has; a shorter
                        // one leaves the remaining bytes of x at zero. Copying also avoids reading
                        // an integer from an address that may not be aligned for it.
                        std::memcpy(&x, v->data(), std::min<size_t>(4, v->size()));
                        out << x;
                        break;
                    }
                    case ftFloat: {
                        float x = 0.0f;
                        std::memcpy(&x, v->data(), std::min<size_t>(4, v->size()));
                        char text[32];
                        // Nine significant digits are enough to get exactly the same float back
                        // when the text is read, so 0.1f prints as 0.100000001.
                        std::snprintf(text, sizeof(text), "%.9g", x);
                        out << text;
                        break;
                    }
                    case ftWString: {
                        std::u16string w(reinterpret_cast<const char16_t*>(v->data()));
                        // Converted to the code page of the narrow texts, so the whole dump has
                        // one encoding; the L in front still tells a wide text from a narrow one.
                        out << "L" << Quote(platform::Utf16ToCp1251(w));
                        break;
                    }
                    case ftBoolean:
                        // An empty value prints as 0, and any first byte other than zero prints as
                        // 1.
                        out << (!v->empty() && (*v)[0] ? 1 : 0);
                        break;
                    default:
                        break;
                }
            }
            out << "\n";
            // Each record is released once its line is printed. Next gets the table's name and not
            // the record, so the loop can advance after p is gone.
            db.FreeDataSet(p);
        }
    }
    // Closed before the check for a missing table, so both ways out leave the database closed.
    db.CloseDB();
    // Only a table asked for by name can be missing; a dump of all tables succeeds even if the
    // database has none.
    if (table && !found) {
        if (error) *error = std::string("no table ") + table;
        return false;
    }
    return true;
}

}  // namespace sampledata
