/*
 * Supplies the texts, picture sheets and option values for the profile, quick race, options and
 * records screens. Screens2Sheets only describes its sheets, as names, sizes and coloured regions,
 * and leaves the drawing to whoever takes the list. WriteSampleScreens2 does the writing: it sets
 * the option keys in cfg.ini one by one and then passes the text table to WriteTextRows. The two
 * functions share no state, so either may be called first.
 */
#include "tools/lib/SampleScreens2.h"

#include "platform/WinIni.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleTexts.h"

namespace sampledata {

namespace {

// One setting of cfg.ini: section, key and value. A new option needs only another row in
// kOptionKeys, since WriteSampleScreens2 walks the whole table.
struct SOptionKey {
    const char* szSection;
    const char* szKey;
    // Text even where the setting is a number or a switch, such as "5" or "1", because the profile
    // function takes strings.
    const char* szValue;
};

// The Controls page's description panel shows it for the row under the mouse.
constexpr const char* kRebindHelp =
    "To change a key: click its row and press Enter, or double-click the row, then press the new key. "
    "Escape keeps the old key, Delete clears it. The mouse wheel scrolls the list.";

// Each row is a key, a caption and a longer description. The MECHMIND rows have only a
// description, and the rows for single keys share kRebindHelp, so one edit changes them all.
// Unusual spellings such as MANEUR and ENENYSTATUS belong to the keys: a corrected spelling would
// be a different key. Some captions stand under several keys, "Armour" for the profile and the map
// screens for instance, and have to be changed in each place. Descriptions that state a fact, such
// as port 2609 or the My Music folder, must follow the behaviour they describe.
const SSampleText kScreen2Texts[] = {
    // New profile and profile choice.
    {"INT_NEWPLAYER_CAPTION", "New pilot", ""},
    {"INT_NEWPLAYER_CANCEL", "Cancel", ""},
    {"INT_NEWPLAYER_CREATE", "Create", ""},
    {"INT_NEWPLAYER_NAME", "Name", ""},
    {"INT_NEWPLAYER_DIFF", "Difficulty", ""},
    {"INT_NEWPLAYER_OVERWRITE_Q", "The name %s is taken.", ""},
    {"INT_PROFILE_STAT_DIFF_EASY", "Easy", ""},
    {"INT_PROFILE_STAT_DIFF_NORMAL", "Normal", ""},
    {"INT_PROFILE_STAT_DIFF_HARD", "Hard", ""},
    {"INT_PROFILE_STAT_DIFF_IMP", "Impossible", ""},
    {"INT_PROFILE_HEADER", "Pilots", ""},
    {"INT_PROFILE_CONTINUE", "Continue", ""},
    {"INT_PROFILE_DELETE", "Delete", ""},
    {"INT_PROFILE_NEW", "New pilot", ""},
    {"INT_PROFILE_DEL_QUEST", "Delete the pilot %s?", ""},
    {"INT_PROFILE_STAT_SCORE", "Score", ""},
    {"INT_PROFILE_STAT_SPEED_TOP", "Top speed", ""},
    {"INT_PROFILE_STAT_SPEED_AVRG", "Average speed", ""},
    {"INT_PROFILE_STAT_KILLS", "Kills", ""},
    {"INT_PROFILE_STAT_WL_RATIO", "Won / lost", ""},
    {"INT_PROFILE_STAT_DIFF", "Difficulty", ""},
    {"INT_PROFILE_STAT_LAST_PLAYED", "Last played", ""},
    {"INT_PROFILE_STAT_CREATED", "Created", ""},
    {"INT_PROFILE_GL_STRENGTH", "Armour", ""},
    {"INT_PROFILE_GL_ACCELERATION", "Acceleration", ""},
    {"INT_PROFILE_GL_TOP_SPEED", "Top speed", ""},
    {"INT_PROFILE_GL_MANEUR", "Handling", ""},
    {"INT_PROFILE_GL_FIREPOWER", "Firepower", ""},
    // Quick race.
    {"INT_MAP_QUICK_CAPTION", "Race settings", ""},
    {"INT_MAP_QUICK_LIGA", "League", ""},
    {"INT_MAP_QUICK_LIGA1", "League 1", ""},
    {"INT_MAP_QUICK_LIGA2", "League 2", ""},
    {"INT_MAP_QUICK_LIGA3", "League 3", ""},
    {"INT_MAP_QUICK_LIGA4", "League 4", ""},
    {"INT_MAP_QUICK_RATING", "Rated race", ""},
    {"INT_MAP_QUICK_LAPS", "Laps", ""},
    {"INT_MAP_QUICK_ENEMIES", "Opponents", ""},
    {"INT_MAP_QUICK_LIVES", "Lives", ""},
    {"INT_MAP_QUICK_RACE", "Quick race", ""},
    {"INT_MAP_DESCRIPTION", "Description", ""},
    {"INT_MAP_STATISTICS", "Statistics", ""},
    {"INT_FORWARD", "Forward", ""},
    {"INT_MAP_LAPS", "Laps", ""},
    {"INT_MAP_OPPONENTS", "Opponents", ""},
    {"INT_MAP_GL_STRENGTH", "Armour", ""},
    {"INT_MAP_GL_ACCEL", "Acceleration", ""},
    {"INT_MAP_GL_SPEED", "Top speed", ""},
    {"INT_MAP_GL_MANEUR", "Handling", ""},
    {"INT_MAP_GL_FIRE", "Firepower", ""},
    // What wins a championship race, on the track choice and after a race that did not win it.
    {"INT_MAP_WIN_TO_PASS", "Finish first to win this race", ""},
    {"INT_FINISH_STAGE_AGAIN", "Not won: only first place wins a championship race. It stays in the stage to be raced again.", ""},
    // The championship script's stage and opponents.
    {"STAGE_1", "Stage 1", ""},
    {"UNIT_VEGA", "Vega", ""},
    {"UNIT_ORION", "Orion", ""},
    {"MECHMIND_UNIT_VEGA", "", "Vega flies a racer and never looks back."},
    {"MECHMIND_UNIT_ORION", "", "Orion's gunship clears the road ahead."},
    {"MECHMIND_DEFAULT", "", "A pilot of the league."},
    // Options.
    {"INT_OPTIONS_HEADER", "Options", ""},
    {"INT_OPTIONS_SEL_VIDEO", "Video", ""},
    {"INT_OPTIONS_SEL_SOUND", "Sound", ""},
    {"INT_OPTIONS_SEL_CONTROLS", "Controls", ""},
    {"INT_OPTIONS_SEL_NETWORK", "Network", ""},
    {"INT_OPTIONS_SEL_GAME", "Game", ""},
    {"INT_OPTIONS_RESET", "Reset", ""},
    {"INT_OPTIONS_APPLY", "Apply", ""},
    {"INT_OPTIONS_DETAIL", "Detailed", ""},
    {"INT_OPTIONS_ADDITIONAL", "More", ""},
    {"INT_OPTIONS_VID_RESOLUTION", "Resolution", "The size of the picture in pixels."},
    {"INT_OPTIONS_VID_OVERALL", "Detail", "One level for every picture setting."},
    {"INT_OPTIONS_VID_DISTANCE", "Distance", "How far ahead the landscape and the track's objects are drawn."},
    {"INT_OPTIONS_VID_TEXTURES", "Textures",
     "How sharp the textures are. Lower steps load smaller textures: less memory, a softer picture."},
    {"INT_OPTIONS_VID_WATER", "Water",
     "Above the lowest step the water mirrors the hills and shores, not only the sky."},
    {"INT_OPTIONS_VID_BLOOM", "Bloom", "Bright lights and the sky glow softly over what is next to them."},
    {"INT_OPTIONS_VID_BLUR", "Motion blur", "The picture smears with speed and sharp turns."},
    {"INT_OPTIONS_VID_HEAT", "Heat haze", "The air ripples around explosions."},
    {"INT_OPTIONS_VID_COLLISION", "Collision flashes",
     "Sparks and splashes where gliders hit the ground, walls, water and each other."},
    {"INT_OPTIONS_VID_ANISOTROPY", "Anisotropy",
     "Keeps textures sharp on surfaces seen at a slant, such as the road far ahead."},
    {"INT_OPTIONS_VID_ANTIALIASING", "Antialiasing",
     "The middle step draws the race at the size of the screen. Higher steps draw it larger and scale it "
     "down, which smooths jagged edges; lower steps draw it smaller: faster, but softer."},
    {"INT_OPT_SND_VOLUME", "Sound volume", "How loud the engines, weapons and the menus' sounds are."},
    {"INT_OPT_SND_MUSIC", "Music volume", "How loud the music is."},
    {"INT_OPT_SND_ENGINE", "Engine volume", "How loud your own engine is in the views from your glider."},
    {"INT_OPT_SND_COUNT", "Sounds at once", "The most sounds that play at once. Fewer are lighter on the machine."},
    {"INT_OPT_SND_USE_USER_MUSIC", "My music",
     "Races play your own music: the .ogg files in Velkor Racing/My Music in your documents."},
    {"INT_OPT_SND_HARDWARE", "Hardware sound",
     "Asks the sound device to mix the sounds itself. This version mixes them in software either way, so "
     "you hear no difference."},
    {"INT_OPTIONS_CTRL_TYPE", "Control",
     "The device you race with. Each keeps keys of its own, set in the list below."},
    {"INT_OPTIONS_CTRL_KEYBOARD", "Keyboard", ""},
    {"INT_OPTIONS_CTRL_MOUSE", "Keyboard and mouse", ""},
    {"INT_OPTIONS_CTRL_JOYSTICK", "Joystick", ""},
    {"INT_OPTIONS_CTRL_GAMEPAD", "Gamepad", ""},
    {"INT_OPTIONS_CTRL_WHEEL", "Wheel", ""},
    {"INT_OPTIONS_CTRL_SENS", "Mouse sensitivity", "How far a mouse movement turns the glider."},
    {"INT_OPTIONS_CTRL_AUTOROTATE", "Mouse turns",
     "After a wide mouse movement the glider keeps turning until you move the mouse back."},
    {"INT_OPTIONS_CTRL_JSENS", "Joystick sensitivity", "How strongly the stick's movements count."},
    {"INT_OPTIONS_CTRL_FEEDBACK", "Force feedback",
     "A force-feedback stick or wheel pushes and shakes with the glider."},
    {"INT_OPTIONS_KEY_FORWARD", "Forward", kRebindHelp},
    {"INT_OPTIONS_KEY_BACKWARD", "Backward", kRebindHelp},
    {"INT_OPTIONS_KEY_LEFT", "Left", kRebindHelp},
    {"INT_OPTIONS_KEY_RIGHT", "Right", kRebindHelp},
    {"INT_OPTIONS_KEY_RESPAWN", "Respawn", kRebindHelp},
    {"INT_OPTIONS_KEY_FIRE", "Fire", kRebindHelp},
    {"INT_OPTIONS_KEY_FIRE2", "Second fire", kRebindHelp},
    {"INT_OPTIONS_KEY_ROCKET", "Rocket", kRebindHelp},
    {"INT_OPTIONS_KEY_MINE", "Mine", kRebindHelp},
    {"INT_OPTIONS_KEY_SELTARGET", "Target", kRebindHelp},
    {"INT_OPTIONS_KEY_AFTERBURN", "Afterburner", kRebindHelp},
    {"INT_OPTIONS_KEY_JUMP", "Jump", kRebindHelp},
    {"INT_OPTIONS_KEY_LOOKBACK", "Look back", kRebindHelp},
    {"INT_OPTIONS_KEY_PAUSE", "Pause", kRebindHelp},
    {"INT_OPTIONS_KEY_CHANGEVIEW", "View", kRebindHelp},
    {"INT_OPTIONS_NET_HOST", "Race server",
     "The computer that runs the race server (velkor-server) for network races: its name or address. "
     "Left empty, Network game looks for one on the local network."},
    {"INT_OPTIONS_NET_PORT", "Port", "The race server's port: 2609 unless the server was started with another."},
    {"INT_OPTIONS_NET_REPLAY_SIZE", "Replay buffer, MB",
     "Memory kept for a race's replay. A replay stops recording where it runs out."},
    {"INT_OPTIONS_GAME_AUTOTARGET", "Auto target",
     "Your guns choose the nearest glider ahead as their target by themselves. Off: pick targets with the "
     "Target key."},
    {"INT_OPTIONS_GAME_ARROW", "Arrow", "The arrow at the top of the screen points where the road goes next."},
    {"INT_OPTIONS_GAME_MAP", "Draw map", "The map of the track in the top right corner, with every glider on it."},
    {"INT_OPTIONS_GAME_ENEMYLIST", "Opponent list",
     "The standings at the top left: every pilot's place and time ahead of you or behind."},
    {"INT_OPTIONS_GAME_ENENYSTATUS", "Opponent status",
     "Each opponent's name shows the state of its hull: green when whole, yellow, then red when nearly "
     "broken."},
    {"INT_OPTIONS_GAME_GUN", "Draw gun", "Your glider's guns show in the cockpit view."},
    {"INT_OPTIONS_GAME_CAMINERTIA", "Camera inertia",
     "The camera swings round behind your glider a moment late, so turns show. Off: it stays straight "
     "behind."},
    {"INT_OPTIONS_GAME_AUTORESPAWN", "Auto respawn",
     "A glider that lies upside down for a moment and a half is put back on the road by itself."},
    {"INT_OPTIONS_GAME_SLOWMOTION", "Slow motion", "The race slows down for a moment when your glider is destroyed."},
    {"INT_OPTIONS_GAME_OLDCOCKPIT", "Old cockpit", "The cockpit's dials in plain grey instead of colour."},
    // Records.
    {"INT_RECORDS_CAPTION", "Records", ""},
    {"INT_RECORDS_GLOBAL", "Global records", ""},
    {"INT_RECORDS_LOCAL", "Local records", ""},
    {"INT_RECORDS_CHAMP", "Championship", ""},
    {"INT_RECORDS_TYPE", "Table", ""},
    {"INT_RECORDS_TYPE_TIME", "Lap time", ""},
    {"INT_RECORDS_TYPE_KILLED", "Kills", ""},
    {"INT_RECORDS_TYPE_SCORE", "Score", ""},
    {"INT_RECORDS_ADDITIONAL", "Details", ""},
    {"INT_RECORDS_UPLOADING", "Sending your records...", ""},
    {"INT_RECORDS_LOADING", "Loading...", ""},
    {"INT_RECORDS_RELOAD", "Reload", ""},
    {"INT_RECORDS_STAT_SCORE", "Score", ""},
    {"INT_RECORDS_STAT_LAPTIME", "Best lap", ""},
    {"INT_RECORDS_STAT_TOTALTIME", "Total time", ""},
    {"INT_RECORDS_STAT_MAXSPEED", "Top speed", ""},
    {"INT_RECORDS_STAT_AVGSPEED", "Average speed", ""},
    {"INT_RECORDS_STAT_KILLED", "Kills", ""},
    {"INT_RECORDS_STAT_OUTED", "Knocked out", ""},
    {"INT_RECORDS_STAT_ACCURACY", "Accuracy", ""},
    {"INT_RECORDS_STAT_WL_RATIO", "Won / lost", ""},
    {"INT_CANCEL", "Cancel", ""},
};

// The options' keys the base configuration lacks.
const SOptionKey kOptionKeys[] = {
    {"CONFIG", "OverallGraphic", "5"}, {"CONFIG", "UseDetailVideo", "1"},  {"CONFIG", "Reflection", "1"},
    {"CONFIG", "MotionBlur", "0"},     {"CONFIG", "Bloom", "0"},           {"CONFIG", "HeatEffect", "0"},
    {"CONFIG", "ScreenAA", "0"},       {"CONFIG", "Anisotropy", "0"},      {"CONFIG", "UseUserMusic", "0"},
    {"CONFIG", "DrawArrow", "1"},      {"CONFIG", "DrawMap", "1"},         {"CONFIG", "DrawEnemyList", "1"},
    {"CONFIG", "DrawEnemyStatus", "1"}, {"CONFIG", "SlowMotionEnable", "1"}, {"CONFIG", "CockpitMechStyle", "0"},
};

// Converts a corner and a size to RECT edges, right and bottom exclusive. Cell2(0, 64, 130, 63)
// gives 0, 64, 130, 127, so the cell covers rows 64 to 126 and the one starting at 128 does not
// touch it.
RECT Cell2(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

}  // namespace

// Returns eight sheets: the difficulty cells, the profile buttons and six single pictures. Region
// positions are texels on their own sheet and have to stay inside its size; the lowest difficulty
// cell ends at 445 + 63 = 508 of 512, and the right-hand buttons end at 486 + 408 = 894 of 1024.
// The button regions name no glyph and so keep the default of their type, unlike the difficulty
// cells and the pictures, which each choose a sign.
std::vector<SMenuSheet> Screens2Sheets() {
    // The positions below are written out because they follow no single step. The difficulty cells
    // start at 0, 64, 128, 191, 255, 318, 382 and 445, so the distance is sometimes 64 and
    // sometimes 63, and where it is 63 the cells touch: "normal" ends at 191, just where "normal
    // selected" begins. The buttons have their normal look at x 0 and their hover look at x 486 in
    // the same row, while the pressed look lies 417 texels below the hover one: 72 becomes 489 and
    // 141 becomes 558.
    std::vector<SMenuSheet> s;
    // Difficulty cells: unselected and selected look of each level, 130 x 63 texels, with one to
    // four rising bars at their left (the records screen shows a cell without a caption).
    s.push_back({"TEX_LEVEL_DIFFICULTY", "Data\\Textures\\level_difficulty.png", 512, 512, 0xFF101010,
                 {
                     {"easy", Cell2(0, 0, 130, 63), 0xFF40A040, EMenuGlyph::Bars1},
                     {"easy selected", Cell2(0, 64, 130, 63), 0xFF80E080, EMenuGlyph::Bars1},
                     {"normal", Cell2(0, 128, 130, 63), 0xFF4060C0, EMenuGlyph::Bars2},
                     {"normal selected", Cell2(0, 191, 130, 63), 0xFF80A0F0, EMenuGlyph::Bars2},
                     {"hard", Cell2(0, 255, 130, 63), 0xFFC08020, EMenuGlyph::Bars3},
                     {"hard selected", Cell2(0, 318, 130, 63), 0xFFF0C060, EMenuGlyph::Bars3},
                     {"impossible", Cell2(0, 382, 130, 63), 0xFFA02020, EMenuGlyph::Bars4},
                     {"impossible selected", Cell2(0, 445, 130, 63), 0xFFE06060, EMenuGlyph::Bars4},
                 },
                 false});
    // The profile screens' bottom buttons: Cancel/Exit and Create/Continue, normal, hover, pressed.
    s.push_back({"TEX_MENU_SCREEN_PLAYER_NEW", "Data\\Textures\\menu_screen_player_new.png", 1024, 1024, 0xFF000000,
                 {
                     {"forward", Cell2(0, 72, 408, 51), 0xFF2A7040},
                     {"forward hover", Cell2(486, 72, 408, 51), 0xFF3AA060},
                     {"back", Cell2(0, 141, 408, 51), 0xFF702A2A},
                     {"back hover", Cell2(486, 141, 408, 51), 0xFFA03A3A},
                     {"forward pressed", Cell2(486, 489, 408, 51), 0xFF1A5030},
                     {"back pressed", Cell2(486, 558, 408, 51), 0xFF501A1A},
                 },
                 false});
    // A sheet that holds one picture and nothing else, so a row needs no position or size; the
    // loop below gives them all the same.
    struct SPicture {
        const char* key;
        const char* file;
        // Used twice by the loop, for the sheet and for the region that covers it, so that both
        // have one colour behind the sign.
        std::uint32_t colour;
        EMenuGlyph glyph;
    };
    // A further picture needs only a row here. Key and file must both be new, because each row
    // becomes a sheet with a file of its own.
    static const SPicture kPictures[] = {
        {"TEX_MENU_RECORDS_CHAMPIONSHIP", "Data\\Textures\\menu_records_champ.png", 0xFFD0A030, EMenuGlyph::Cup},
        {"TEX_MENU_OPTIONS_VIDEO", "Data\\Textures\\menu_options_video.png", 0xFF3070D0, EMenuGlyph::Screen},
        {"TEX_MENU_OPTIONS_SOUND", "Data\\Textures\\menu_options_sound.png", 0xFF30B070, EMenuGlyph::Speaker},
        {"TEX_MENU_OPTIONS_CONTROLS", "Data\\Textures\\menu_options_controls.png", 0xFFB05030, EMenuGlyph::GamePad},
        {"TEX_MENU_OPTIONS_NETWORK", "Data\\Textures\\menu_options_network.png", 0xFF8040B0, EMenuGlyph::Network},
        {"TEX_MENU_OPTIONS_GAME", "Data\\Textures\\menu_options_game.png", 0xFFB0B030, EMenuGlyph::Gear},
    };
    // Every picture is 128 x 128 with a single region over the full area, from 0, 0 to 128, 128.
    // If the sheet size changes, the region has to change with it, or the picture would cover only
    // a part of its sheet or reach beyond it.
    for (const SPicture& p : kPictures)
        s.push_back({p.key, p.file, 128, 128, p.colour, {{"picture", Cell2(0, 0, 128, 128), p.colour, p.glyph}}, false});
    return s;
}

// Settings come first and texts second, and the first failure ends the run with false. Nothing is
// undone then: keys set before the failure stay in cfg.ini, and the texts are not written at all
// if a key could not be set. Running it again sets the same keys to the same values and replaces
// the same text rows, so a repeat after a failure needs no clearing up.
bool WriteSampleScreens2(const std::filesystem::path& base) {
    // Kept in a variable because c_str() below points into this string, which has to live through
    // the whole loop.
    const std::string ini = (base / "Data/CONFIG/cfg.ini").string();
    // Each pass sets one key by name, so the other settings in the file keep their values. A key
    // listed in the table loses whatever value it had, which makes this a step for building the
    // sample data and not for a configuration a player has changed.
    for (const SOptionKey& k : kOptionKeys)
        if (!WritePrivateProfileStringA(k.szSection, k.szKey, k.szValue, ini.c_str())) return false;
    // Replace mode gives these texts precedence over rows already stored under the same keys. No
    // key here occurs in the table of SampleScreens.cpp, so the two sets of texts do not overwrite
    // each other, whichever is written last.
    return WriteTextRows(base, kScreen2Texts, ETextRows::Replace);
}

}  // namespace sampledata
