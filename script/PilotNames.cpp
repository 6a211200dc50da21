/*
 * Builds names by drawing a weighted pattern of letter classes and joining one random group from
 * each class. The groups come from the built-in table or from a replacement that is checked
 * completely before it takes effect. That choice is shared by the whole process, so installing or
 * resetting groups changes every name made afterwards.
 */
#include "script/PilotNames.h"

#include <cstring>
#include <sstream>

#include "engine/Log.h"
#include "platform/CrtRand.h"
#include "script/TextDB.h"

namespace {

constexpr int kGroups = 13;

const char* const kClasses[8][kGroups] = {
    {"OW-", "UR-", "ID-", "ES-", "AN-", "AR-", "AL-", "EN-", "OR-", "AM-", "IN-", "AT-", "EC-"},
    {"RA-", "VO-", "HI-", "HE-", "LE-", "GO-", "RE-", "CE-", "MO-", "KE-", "DE-", "TO-", "CA-"},
    {"FR", "S", "H", "AR", "T", "N", "HL", "AC", "M", "C", "F", "FN", "MR"},
    {"FO", "TU", "HI", "A", "TO", "NA", "HA", "AE", "MO", "CA", "FI", "FA", "ME"},
    {"FOR", "SUV", "HID", "HES", "TOR", "NAG", "HAF", "SEN", "MOF", "CAM", "FID", "FAT", "MEC"},
    {"FOA", "SVI", "HIE", "REY", "TRA", "NAO", "HLI", "SNE", "MRO", "CLE", "FNE", "FNO", "MRA"},
    {"ARD", "ORS", "IDD", "ARS", "ENC", "ONS", "ALF", "END", "ORF", "ALM", "IND", "ANT", "ERC"},
    {"ORA", "UVI", "IDE", "AHE", "OLE", "AGO", "AFI", "ACE", "ORO", "AME", "INE", "ATO", "ETO"},
};

struct SPattern {
    // Class n is row n - 1 of the group tables. Unused places hold 0, which is why the numbers
    // start at 1.
    int classes[4];  // 1-based; 0: none
    int weight;
};

// The weights add up to 121, so a weight of 8 means 8 chances in 121. The last row has weight 0
// and is never picked.
const SPattern kPatterns[] = {
    {{1, 3, 7, 0}, 5}, {{1, 3, 8, 0}, 4}, {{1, 4, 5, 0}, 5}, {{1, 4, 6, 0}, 5}, {{1, 4, 7, 0}, 4},
    {{1, 4, 8, 0}, 4}, {{2, 3, 5, 0}, 5}, {{2, 3, 7, 0}, 4}, {{2, 3, 8, 0}, 4}, {{2, 4, 5, 0}, 4},
    {{2, 4, 6, 0}, 4}, {{2, 4, 7, 0}, 5}, {{2, 4, 8, 0}, 5}, {{3, 7, 8, 0}, 6}, {{4, 5, 7, 0}, 6},
    {{4, 5, 8, 0}, 5}, {{3, 7, 0, 0}, 8}, {{5, 7, 0, 0}, 8}, {{5, 8, 0, 0}, 7}, {{6, 7, 0, 0}, 8},
    {{6, 8, 0, 0}, 7}, {{7, 8, 0, 0}, 8}, {{0, 0, 0, 0}, 0},
};

// The groups in use: the built-in ones or a game's own.
char g_Groups[8][kGroups][4];
bool g_bGroupsSet = false;

const char* Group(int cls, int i) { return g_bGroupsSet ? g_Groups[cls][i] : kClasses[cls][i]; }

// Redraws until the group's first letter differs from the last letter so far: after "OW-TO", class
// 7 refuses "ORS", "ONS" and "ORF". The loop can end because each class has groups with at least
// two different first letters. Every redraw uses up another random number, so the number of draws
// per name varies.
void AppendGroup(char* out, int cls) {
    size_t len = std::strlen(out);
    char last = len ? out[len - 1] : 0;
    const char* group;
    do {
        group = Group(cls - 1, CrtRand() % kGroups);
    } while (group[0] == last);
    std::strcat(out, group);
}

}  // namespace

void GenerateRandomName(const void*, char* out, int) {
    int total = 0;
    for (const SPattern& p : kPatterns) total += p.weight;
    int r = CrtRand() % total;
    const SPattern* pattern = &kPatterns[0];
    for (const SPattern& p : kPatterns) {
        // Walks the weights as adjoining ranges. With r = 7 the first pattern (weight 5) is passed
        // and leaves 2, which is below 4, so the second pattern {1, 3, 8} is taken.
        if (r < p.weight) {
            pattern = &p;
            break;
        }
        r -= p.weight;
    }
    std::strcpy(out, Group(pattern->classes[0] - 1, CrtRand() % kGroups));
    for (int i = 1; i < 4; ++i)
        if (pattern->classes[i]) AppendGroup(out, pattern->classes[i]);
}

bool SetPilotNameGroups(const std::string (&classes)[8]) {
    // Filled locally and copied to g_Groups only after all eight classes pass, so a bad class
    // leaves the groups in use untouched.
    char groups[8][kGroups][4] = {};
    for (int c = 0; c < 8; ++c) {
        std::istringstream words(classes[c]);
        std::string w;
        int n = 0;
        while (words >> w) {
            // A group of one to three letters, and (so that the name-so-far rule cannot loop for
            // ever) not all of a class may begin with one letter.
            if (n == kGroups || w.size() > 3) return false;
            // Copies the terminator too; three letters and the zero just fill the four bytes.
            std::memcpy(groups[c][n++], w.c_str(), w.size() + 1);
        }
        if (n != kGroups) return false;
        bool varied = false;
        // One group that differs from the first is enough: whatever letter the name ends with,
        // some group then starts with another.
        for (int i = 1; i < kGroups; ++i) varied = varied || groups[c][i][0] != groups[c][0][0];
        if (!varied) return false;
    }
    std::memcpy(g_Groups, groups, sizeof(groups));
    g_bGroupsSet = true;
    return true;
}

bool LoadPilotNameGroups(ITextDB& texts) {
    std::string classes[8];
    for (int c = 0; c < 8; ++c) {
        char key[32];
        // The keys count from 1 while the array counts from 0. A missing text returns false
        // without a log line; only malformed groups are logged.
        std::snprintf(key, sizeof(key), "PILOTNAME_GROUPS_%d", c + 1);
        CXAnsiString text;
        if (!texts.GetText(SNameID(key), text)) return false;
        classes[c] = text.c_str();
    }
    if (SetPilotNameGroups(classes)) return true;
    g_Log.Error("LoadPilotNameGroups the pilot name groups are malformed; the built-in ones stay");
    return false;
}

void ResetPilotNameGroups() { g_bGroupsSet = false; }
