#include "tools/lib/SampleTexts.h"

#include "engine/DataBase.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleScripts.h"

namespace sampledata {

// Names are what screens and the cockpit draw; they stay short enough for their fields at
// 800 x 600. Texts are the longer descriptions where a screen shows one.
const std::vector<SSampleText>& SampleGameTexts() {
    static const std::vector<SSampleText> kTexts = {
        // Glider choice.
        {"INT_GLIDER_HEADER", "Glider choice", ""},
        {"INT_GLIDER_GL_STRENGTH", "Armour", ""},
        {"INT_GLIDER_GL_ACCELERATION", "Acceleration", ""},
        {"INT_GLIDER_GL_TOP_SPEED", "Top speed", ""},
        {"INT_GLIDER_GL_MANEUR", "Handling", ""},
        {"INT_GLIDER_GL_FIREPOWER", "Firepower", ""},
        {"INT_GLIDER_HINT", "Right-click a glider above to compare it with yours", ""},
        {"INT_GLIDER_COLOR", "Colour", ""},
        {"INT_GLIDER_DESCRIPTION", "Description", ""},
        {"INT_GLIDER_SELECT", "Select", ""},
        {"INT_GLIDER_START", "Start", ""},
        // Upgrade offer.
        {"INT_MODSELECT_CAPTION_MAIN", "Upgrade", ""},
        {"INT_MODSELECT_CAPTION", "Choose an upgrade", ""},
        {"INT_MODSELECT_DESCR", "Upgrade",
         "You won the race: one part of your glider gets better. Pick it and press OK."},
        {"INT_MODSELECT_STRENGTH", "Armour", "Stronger armour: more hits before the glider breaks."},
        {"INT_MODSELECT_ACCELERATION", "Acceleration", "A stronger engine: quicker off the line and out of turns."},
        {"INT_MODSELECT_SPEED", "Top speed", "Better gliding: a higher top speed on the straights."},
        {"INT_MODSELECT_MENEUR", "Handling", "Better steering: tighter turns at speed."},
        {"INT_MODSELECT_FIREPOWER", "Firepower", "Better guns: more damage with every shot."},
        {"INT_MODIFIER", "Upgrade", ""},
        // Track panel: the player's statistics on a track.
        {"INT_MAP_GL_STAT", "Statistics", ""},
        {"INT_MAP_GL_HISTORY", "History", ""},
        {"INT_MAP_GL_CLOSE", "Close", ""},
        {"INT_MAP_LAPDONE", "Won", ""},
        {"INT_MAP_STAT_ACCURACY", "Accuracy", ""},
        {"INT_MAP_STAT_AVGSPEED", "Average speed", ""},
        {"INT_MAP_STAT_BESTLAP", "Best lap", ""},
        {"INT_MAP_STAT_KILLED", "Kills", ""},
        {"INT_MAP_STAT_MAXSPEED", "Top speed", ""},
        {"INT_MAP_STAT_OUTED", "Knocked out", ""},
        {"INT_MAP_STAT_SCORE", "Score", ""},
        // Cockpit messages: the name is the big line, the count-down and the laps.
        {"COCKPIT_START_5", "5", ""},
        {"COCKPIT_START_4", "4", ""},
        {"COCKPIT_START_3", "3", ""},
        {"COCKPIT_START_2", "2", ""},
        {"COCKPIT_START_1", "1", ""},
        {"COCKPIT_START_GO", "GO!", ""},
        {"COCKPIT_LAP_LAST", "LAST LAP", ""},
        {"COCKPIT_LAP_NOTLAST", "NEXT LAP", ""},
        {"COCKPIT_LAP_CHECKPOINT", "CHECKPOINT", ""},
        {"COCKPIT_LAP_CHECKPOINT_FAIL", "CHECKPOINT MISSED", ""},
        {"COCKPIT_GAME_OVER", "GAME OVER", ""},
        {"COCKPIT_ATTACK_ROCKET", "ROCKET ALERT", ""},
        // Bonuses the player picks up.
        {"BONUS_SHIELD", "SHIELD", ""},
        {"BONUS_HEAL", "REPAIR", ""},
        {"BONUS_DRIVE", "HANDLING", ""},
        {"BONUS_MULTIPLIER", "DOUBLE FIRE", ""},
        {"BONUS_ACCELERATOR", "ACCELERATOR", ""},
        {"BONUS_ACCELERATOR_2", "SUPER ACCELERATOR", ""},
        // Kill notices: the killer, then the victim (at most 31 characters once filled).
        {"COCKPIT_MECH_KILL", "%s downed %s", ""},
        {"COCKPIT_MECH_BOOM", "%s crashed", ""},
        {"COCKPIT_FINISH_1", "FIRST PLACE!", ""},
        {"COCKPIT_FINISH_2", "SECOND PLACE", ""},
        {"COCKPIT_FINISH_3", "THIRD PLACE", ""},
        {"COCKPIT_FINISH_4", "FOURTH PLACE", ""},
        {"COCKPIT_FINISH_5", "FIFTH PLACE", ""},
        {"COCKPIT_FINISH_6", "SIXTH PLACE", ""},
        {"COCKPIT_FINISH_7", "SEVENTH PLACE", ""},
        {"COCKPIT_FINISH_8", "EIGHTH PLACE", ""},
        {"COCKPIT_FINISH_9", "NINTH PLACE", ""},
        // The computer pilots' call signs: eight classes of letter groups that the name
        // generator's patterns join. Consonant and vowel ends alternate so that every pattern
        // reads aloud: JO-KADAN, MALORDAN, BRAVO, KOMARNA.
        {"PILOTNAME_GROUPS_1", "Call signs", "AX- JO- KA- MI- RO- TY- ZE- LA- BO- DI- VA- NE- SO-"},
        {"PILOTNAME_GROUPS_2", "Call signs", "AR- EL- OS- IV- UL- AN- ED- OR- IS- AL- EM- UR- ER-"},
        {"PILOTNAME_GROUPS_3", "Call signs", "KA DO MI SA TE VA LO RE NI BO ZA FE JU"},
        {"PILOTNAME_GROUPS_4", "Call signs", "MA KO RI TA VE LA NO DA SI PA GO LE VI"},
        {"PILOTNAME_GROUPS_5", "Call signs", "LOR MAR VAN TEL SOR RIN DOR KEL NAR BEL MIR VEL TAR"},
        {"PILOTNAME_GROUPS_6", "Call signs", "BRA DRE KLO TRI STA GRE VRA PLA FRE SKA TRO BLA KRI"},
        {"PILOTNAME_GROUPS_7", "Call signs", "DAN RIK LON VEN TAS NIS SEN ROS KAN NOR DEL VIN TON"},
        {"PILOTNAME_GROUPS_8", "Call signs", "RA NA LA TO VO KI RO NE LI SA MO DA VI"},
        // The gliders: the description panel of the glider choice shows the text.
        {"GL_SCOUT", "Scout", "A light glider, quick off the line and easy to steer; thin armour."},
        {"GL_RACER", "Racer", "Built for speed on the straights; a glider for clean racing."},
        {"GL_GUNSHIP", "Gunship", "Armed for the fight: guns on the wings and a heavier build."},
        {"GL_VIPER", "Viper", "A delta wing on twin engines: the quickest to turn, and a handful at full speed."},
        {"GL_MANTA", "Manta", "A wide flying wing that glides over jumps and takes a hit well; slow to start."},
        {"GL_WRECK", "Wreck", "What is left of a glider after a hard race."},
        // The sample track: its name in the track choice, its text in the description panel.
        {"TRACK_02", "Lakeside",
         "A fast circuit around the lake: long sweeping bends, a short cut through the hills and "
         "a straight along the shore."},
    };
    return kTexts;
}

bool WriteTextRows(const std::filesystem::path& base, std::span<const SSampleText> rows, ETextRows mode) {
    CBaseFolderScope scope(WinBaseFolder(base));
    DataBase db;
    if (!db.OpenDatabase(kSampleTextFile, false, true) || !db.SelectTable("INFORMATION")) return false;
    for (const SSampleText& t : rows) {
        if (mode == ETextRows::KeepExisting && db.GetRecordID(t.key) >= 0) continue;
        if (!db.Edit(t.key) && !db.Append(t.key)) return false;
        if (!db.SetField("TEXT", t.text) || !db.SetField("NAME", t.name) || !db.SetField("DELETED", 0) || !db.Post())
            return false;
    }
    return db.CloseDatabase();
}

bool WriteSampleGameTexts(const std::filesystem::path& base) {
    return WriteTextRows(base, SampleGameTexts(), ETextRows::KeepExisting);
}

}  // namespace sampledata
