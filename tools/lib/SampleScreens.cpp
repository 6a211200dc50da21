/*
 * Supplies the front-end screens' texts and the replay panel's button sprites. The texts sit in
 * one constant table that WriteSampleScreens hands to WriteTextRows in a single call.
 * ScreenElementRegions writes nothing itself: it only describes rectangles, colours and signs, and
 * its caller puts them on the sheet. The two functions share no state and can be called in either
 * order.
 */
#include "tools/lib/SampleScreens.h"

#include "tools/lib/SampleData.h"
#include "tools/lib/SampleTexts.h"

namespace sampledata {

namespace {

// Each row holds a key, a short text and a longer one, which is empty where there is nothing more
// to say. The credits pages put their marked-up body in the longer text: <font:1> opens the
// heading, <font> returns to the normal face, and each page but the last ends in <p>, so a page
// added at the end needs that tag on the one before it. Adjacent literals are joined without a
// gap, so a line broken between words must keep its own space. A %s has to survive any rewording,
// as it marks where a name goes in.
const SSampleText kScreenTexts[] = {
    // Main menu.
    {"INT_MENU_MAIN_CHAMP", "Championship", ""},
    {"INT_MENU_MAIN_QUICKRACE", "Quick race", ""},
    {"INT_MENU_MAIN_NET", "Network game", ""},
    {"INT_MENU_MAIN_OPTIONS", "Options", ""},
    {"INT_MENU_MAIN_RECORDS", "Records", ""},
    {"INT_MENU_MAIN_AUTHORS", "Authors", ""},
    {"INT_EXIT", "Exit", ""},
    {"INT_BACK", "Back", ""},
    // Credits: seven pages in the mark-up's own tags, each led by its heading. Together they are
    // longer than the credits window, so that after its pause the roll creeps up through them
    // (a text that fits the window never moves).
    {"INT_AUTORS1", "Velkor",
     "<font:1>Velkor Racing<br><font>A hover-racing game by the Velkor project<br>Armed gliders, five tracks and one "
     "championship<br><p>"},
    {"INT_AUTORS2", "Game",
     "<font:1>Game and engine<br><font>Races, roads and computer drivers<br>Physics and collisions<br>Landscapes, "
     "water, weather and sky<br>Renderer, lights and post effects<br>Cockpit, radar and messages<br>Sound, music and "
     "video<br>Scripts and texts<br>Menus, records and the network<br>by the Velkor project's engineers<br><p>"},
    {"INT_AUTORS3", "Tracks",
     "<font:1>Tracks<br><font>Lakeside Circuit, round a quiet lake<br>Red Canyon, through tunnels in a red "
     "plateau<br>Harbour Lights, at night in the rain<br>Frost Pass, over the snow and into the air<br>Sun Dunes, "
     "past turrets on a desert horseshoe<br><p>"},
    {"INT_AUTORS4", "Gliders",
     "<font:1>Gliders<br><font>Scout, Racer, Viper, Gunship and Manta<br>Guns, rockets, bombs and mines<br><p>"},
    {"INT_AUTORS5", "Sample game",
     "<font:1>Sample game<br><font>Landscapes, models, pictures, sounds and music<br>made from nothing by the sample "
     "data builder velkor-data<br>Seven pieces of music, from the menu's 96 beats a minute<br>to the 122 of Sun "
     "Dunes<br><p>"},
    {"INT_AUTORS6", "Built with",
     "<font:1>Built with<br><font>SDL2, OpenGL, OpenAL Soft, Ogg Vorbis and Theora,<br>FreeType, libpng, libjpeg, LZO "
     "and zlib<br>Tested with GoogleTest, Google Benchmark and libFuzzer<br><p>"},
    {"INT_AUTORS7", "Thanks",
     "<font:1>Thanks<br><font>Everyone who raced an evening and told us what they saw<br><br>Good luck on the "
     "track!"},
    // Pause menu.
    {"INT_GAME_MENU_CONTINUE", "Continue", ""},
    {"INT_GAME_MENU_RESTART", "Restart", ""},
    {"INT_GAME_MENU_MAINMENU", "Main menu", ""},
    // Finish and replay screens.
    {"INT_FINISH_CAPTION", "Race results", ""},
    {"INT_FINISH_CONTINUE", "Continue", ""},
    {"INT_FINISH_RACERS", "Racers", ""},
    {"INT_FINISH_STATS_HIDE", "Hide statistics", ""},
    {"INT_FINISH_STATS_SHOW", "Show statistics", ""},
    {"INT_FINISH_PLACE0", "Race over", ""},
    {"INT_FINISH_PLACE1", "First place!", ""},
    {"INT_FINISH_PLACE2", "Second place", ""},
    {"INT_FINISH_PLACE3", "Third place", ""},
    {"INT_FINISH_PLACE4", "Fourth place", ""},
    {"INT_FINISH_PLACE5", "Fifth place", ""},
    {"INT_FINISH_PLACE6", "Sixth place", ""},
    {"INT_FINISH_PLACE7", "Seventh place", ""},
    {"INT_FINISH_PLACE8", "Eighth place", ""},
    {"INT_FINISH_PLACE9", "Ninth place", ""},
    {"INT_FINISH_STAT_TOTALTIME", "Race time", ""},
    {"INT_FINISH_STAT_BESTLAP", "Best lap", ""},
    {"INT_FINISH_STAT_MAXSPEED", "Top speed", ""},
    {"INT_FINISH_STAT_AVGSPEED", "Average speed", ""},
    {"INT_FINISH_STAT_KILLED", "Kills", ""},
    {"INT_FINISH_STAT_OUTED", "Knocked out", ""},
    {"INT_FINISH_STAT_ACCURACY", "Accuracy", ""},
    {"INT_FINISH_STAT_ACCURACY_R", "Rocket accuracy", ""},
    {"INT_FINISH_STAT_SCORE", "Score", ""},
    {"COCKPIT_MECH_KILLED", "KILLED", ""},
    {"INT_REPLAY_SHORTAGE", "The replay ends before the finish.", ""},
    {"INT_REPLAY_PLAY", "Play", ""},
    {"INT_REPLAY_PAUSE", "Pause", ""},
    {"INT_REPLAY_SLOWER", "Slower", ""},
    {"INT_REPLAY_FASTER", "Faster", ""},
    {"INT_REPLAY_FROM_START", "Back to the start", ""},
    {"INT_REPLAY_SAVE", "Save the replay", ""},
    {"INT_REPLAY_SAVING", "Saving the replay...", ""},
    {"INT_REPLAY_SAVED", "Replay saved: %s (Velkor Racing/Replays in your documents)", ""},
    {"INT_REPLAY_NOT_SAVED", "The replay could not be saved.", ""},
    {"INT_REPLAY_SHOW_CAPTION", "Replay: %s", ""},
    {"INT_REPLAY_SHOW_CONFIRMATION", "Stop watching the replay? Yes quits the game, No opens the pilot choice, Cancel goes back to the replay.", ""},
    {"REPLAY_FOLDER_LINK", "My Velkor Replays", "The replays you saved"},
    // Mark-up page.
    {"INT_MODSELECT_BUTTON", "OK", ""},
};

// Turns a corner and a size into the edges a RECT holds, with right and bottom just past the area:
// Box(26, 319, 30, 18) gives 26, 319, 56, 337. The pressed column starts at 57 and the next row at
// 338, which leaves one free texel between neighbouring sprites.
RECT Box(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

}  // namespace

// Returns two regions for each row of the table, the normal sprite directly followed by the
// pressed one, in the table's order.
std::vector<SMenuRegion> ScreenElementRegions() {
    // Play, pause, faster, slower, from start, save: normal at x 26, pressed at x 57, each with
    // its sign in white.
    static const struct {
        const char* normal;
        const char* pressed;
        // The sprite's top edge on the sheet. The rows lie 19 texels apart for sprites 18 high, so
        // a taller sprite would run into the row below.
        int row;
        std::uint32_t colour;
        EMenuGlyph glyph;
    } kRows[] = {{"replay play", "replay play pressed", 319, 0xFF20A040, EMenuGlyph::Play},
                 {"replay pause", "replay pause pressed", 338, 0xFFC8A018, EMenuGlyph::Pause},
                 {"replay faster", "replay faster pressed", 357, 0xFF2040C0, EMenuGlyph::Faster},
                 {"replay slower", "replay slower pressed", 376, 0xFF8020C0, EMenuGlyph::Slower},
                 {"replay from start", "replay from start pressed", 395, 0xFFC04020, EMenuGlyph::FromStart},
                 {"replay save", "replay save pressed", 414, 0xFF20C0C0, EMenuGlyph::Save}};
    std::vector<SMenuRegion> out;
    for (const auto& r : kRows) {
        out.push_back({r.normal, Box(26, r.row, 30, 18), r.colour, r.glyph});
        // The pressed colour is the normal one at half brightness with its alpha kept. Shifting
        // the whole value moves each channel's lowest bit into the channel below, and the mask
        // removes it: for 0xFF20A040 the red byte becomes 0x90 after the shift and 0x10 after the
        // mask, giving 0xFF105020.
        out.push_back({r.pressed, Box(57, r.row, 30, 18), (r.colour & 0xFF000000u) | ((r.colour >> 1) & 0x7F7F7F),
                       r.glyph});
    }
    return out;
}

// Replace mode lets the function run again over a database that already has these keys. The result
// is that of WriteTextRows, so the caller learns of a failed write.
bool WriteSampleScreens(const std::filesystem::path& base) {
    return WriteTextRows(base, kScreenTexts, ETextRows::Replace);
}

}  // namespace sampledata
