#include "tools/lib/SampleTracks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/DataBase.h"
#include "tools/lib/RadarMap.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleLocation.h"
#include "tools/lib/SampleMusic.h"
#include "tools/lib/SampleScripts.h"
#include "tools/lib/SoundWriter.h"
#include "tools/lib/TextureWriter.h"

namespace sampletracks {

using sampleloc::SLandDef;
using sampletrack::SPlaceRow;
using sampletrack::STrackDef;
namespace st = sampletrack;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kQ = kPi / 2.0f;

// A hairpin notch into the circuit's inside: a quarter left, a leg in, a half turn right, the
// leg out and a quarter left, between two straights; it covers 2 straight + 4 radius
// along its side.
void Notch(std::vector<sampleloc::SRoadPieceDef>& p, float straight, float radius, float leg) {
    p.push_back({straight, 0, 0});
    p.push_back({radius * kQ, kQ, radius});
    p.push_back({leg, 0, 0});
    p.push_back({radius * kPi, -kPi, radius});
    p.push_back({leg, 0, 0});
    p.push_back({radius * kQ, kQ, radius});
    p.push_back({straight, 0, 0});
}

const char* const kNightSoundZone = "SOUNDZONE_NIGHT";
const char* const kNightSound = "SND_AMB_NIGHT";

// A red canyon: a plateau cut by a narrow valley, the circuit a square with hairpins in its
// north and west sides, three tunnels, a fork round a rock ridge on the south straight.
const SLandDef& CanyonLand() {
    static const SLandDef land = [] {
        SLandDef d;
        d.horizon = "MOD_HOR_TRACK03";
        d.startX = 2260.0f, d.startY = 1280.0f, d.startHeading = kQ;
        auto& p = d.pieces;
        const float corner = 280.0f;
        p.push_back({700, 0, 0});
        p.push_back({corner * kQ, kQ, corner});
        Notch(p, 300, 200, 160);
        p.push_back({corner * kQ, kQ, corner});
        Notch(p, 300, 200, 160);
        p.push_back({corner * kQ, kQ, corner});
        p.push_back({1400, 0, 0});
        p.push_back({corner * kQ, kQ, corner});
        p.push_back({700, 0, 0});
        d.forkFirst = 47, d.forkNodes = 7, d.forkOffset = -220.0f;
        d.hillBase = 95.0f, d.hillScale = 0.6f, d.hillShift = 700.0f, d.canyon = 120.0f, d.border = 60.0f;
        d.valleyWidth = 100.0f, d.roadLevel = 60.0f, d.roadRoll = 6.0f;
        d.grass = 0xB07846, d.grassRise = 0x181008, d.road = 0x7A6A5A, d.rock = 0x9A5A3A, d.sand = 0xD0A070;
        d.weathers = {
            {"CLEAR", false, 0xFFC8A880u, 0xFFD8B890u, 0.0004f, 0xFF706050u, 0xFFFFE8C0u, 1.0f, 0},
            {"RAIN", false, 0xFF807060u, 0xFF908070u, 0.0007f, 0xFF504840u, 0xFFB0A090u, 0.3f, 1},
        };
        return d;
    }();
    return land;
}

// A harbour by night: rolling dark hills round a bay, the circuit a square with hairpin notches
// in its west and south sides and a fork on the north straight, lamps all round, rain or snow.
const SLandDef& NightLand() {
    static const SLandDef land = [] {
        SLandDef d;
        d.horizon = "MOD_HOR_TRACK04";
        d.startX = 2300.0f, d.startY = 1280.0f, d.startHeading = kQ;
        auto& p = d.pieces;
        const float corner = 300.0f;
        p.push_back({720, 0, 0});
        p.push_back({corner * kQ, kQ, corner});
        p.push_back({1440, 0, 0});
        p.push_back({corner * kQ, kQ, corner});
        // A notch in the west side too: with the plain square the fastest gliders lapped in under
        // 20 s, and the race throws such a lap away as a fault of the road. The two notches sit
        // off centre, north and east, so that their bends keep their valleys apart.
        Notch(p, 180, 250, 200);
        p.push_back({80, 0, 0});
        p.push_back({corner * kQ, kQ, corner});
        // One notch of radius 250 where two of radius 150 stood back to back: a pilot on the keys
        // crawled through that slalom at 100-190 and lost a lap's worth of seconds to the field.
        p.push_back({50, 0, 0});
        Notch(p, 180, 250, 200);
        p.push_back({30, 0, 0});
        p.push_back({corner * kQ, kQ, corner});
        p.push_back({720, 0, 0});
        d.forkFirst = 10, d.forkNodes = 7, d.forkOffset = -150.0f;
        d.hillBase = 80.0f, d.hillScale = 0.8f, d.hillShift = 1500.0f, d.border = 80.0f;
        d.valleyWidth = 120.0f, d.roadLevel = 55.0f, d.roadRoll = 5.0f;
        d.lakeX = 1460.0f, d.lakeY = 1400.0f, d.lakeRadiusX = 280.0f, d.lakeRadiusY = 220.0f, d.waterLevel = 38.0f;
        d.waterColor = 0x00203848u;
        d.grass = 0x3A5A36, d.grassRise = 0x101410, d.road = 0x55585E, d.rock = 0x64646C, d.sand = 0xA09880;
        d.weathers = {
            {"NIGHT_RAIN", true, 0xFF0C1420u, 0xFF141C28u, 0.0007f, 0xFF283040u, 0xFF000000u, 1.0f, 1},
            {"NIGHT", true, 0xFF101828u, 0xFF182030u, 0.0004f, 0xFF303848u, 0xFF000000u, 1.0f, 0},
            {"NIGHT_SNOW", true, 0xFF202830u, 0xFF303840u, 0.0008f, 0xFF384050u, 0xFF000000u, 0.5f, 2},
        };
        return d;
    }();
    return land;
}

// A snowy mountain pass: high white peaks round a winding valley. From the grid the road climbs
// the east side over rolling crests, then zigzags back and forth across the north slope in a
// switchback (two hairpins, the legs 500 apart), runs down the west side and home along the
// south; rising pads throw gliders off the crests of the straights.
const SLandDef& PassLand() {
    static const SLandDef land = [] {
        SLandDef d;
        d.horizon = "MOD_HOR_TRACK05";
        d.startX = 2250.0f, d.startY = 1300.0f, d.startHeading = kQ;
        auto& p = d.pieces;
        const float corner = 250.0f, hairpin = 250.0f;
        p.push_back({700, 0, 0});
        p.push_back({corner * kQ, kQ, corner});
        p.push_back({1300, 0, 0});
        p.push_back({hairpin * kPi, kPi, hairpin});
        p.push_back({850, 0, 0});
        p.push_back({hairpin * kPi, -kPi, hairpin});
        p.push_back({950, 0, 0});
        p.push_back({corner * kQ, kQ, corner});
        p.push_back({400, 0, 0});
        p.push_back({corner * kQ, kQ, corner});
        // The fastest laps run 21 s, a little over the 20 s under which the race throws a lap away
        // as a fault of the road. A third hairpin (a notch in the south straight) gave 24 s, but the
        // autopilot and a pilot on the keys lost twice what the computer drivers lost in it.
        p.push_back({1400, 0, 0});
        p.push_back({corner * kQ, kQ, corner});
        p.push_back({700, 0, 0});
        // The road's crests roll about a point in the open ground south of the switchback: about
        // the map's centre, which the last leg passes, they would fold into a kink.
        d.centerX = 1300.0f, d.centerY = 800.0f;
        // The east ramp stood over the finish's first view.
        d.finishBay = true;
        // The straights run 300 units from the map's edge over ground that climbs towards it, a
        // ramp that throws a glider leaving the road high over the rim's trench: the peaks at the
        // edge stand well above any height it reaches (a border of 100 let it skim over the far wall).
        d.hillBase = 120.0f, d.hillScale = 1.4f, d.hillShift = 300.0f, d.border = 400.0f;
        d.valleyWidth = 110.0f, d.roadLevel = 75.0f, d.roadRoll = 16.0f;
        d.grass = 0xE4E8EE, d.grassRise = 0x0C0A08, d.road = 0x8C9098, d.rock = 0x6C7484, d.sand = 0xD4D8E0;
        d.ground = sampleloc::kSurfaceSnow;
        d.weathers = {
            {"SNOW", false, 0xFFB4C0D0u, 0xFFD0D8E2u, 0.0008f, 0xFF707A88u, 0xFFE0E8F4u, 1.0f, 2},
            {"CLEAR", false, 0xFF88AADCu, 0xFFC4D2E6u, 0.0004f, 0xFF687080u, 0xFFFFF8F0u, 0.6f, 0},
        };
        return d;
    }();
    return land;
}

// A desert: the circuit a horseshoe round one long tongue of dunes. The north side sweeps over
// two dunes (left, right, left twice), the west side is one fast straight of 1360 units, and the
// south side turns up into a deep hairpin notch whose legs run 900 units into the middle; traps
// and turrets guard the rest. The road keeps 300 units from every edge of the map: where it ran
// 210 from the edge, a glider knocked off the road fell into the rim's trench at once and could
// not climb back out. Its corners (radius 300) and hairpin (250) are wide enough that a pilot on
// the keys keeps his speed through them.
const SLandDef& DesertLand() {
    static const SLandDef land = [] {
        SLandDef d;
        d.horizon = "MOD_HOR_TRACK06";
        d.startX = 2260.0f, d.startY = 1280.0f, d.startHeading = kQ;
        auto& p = d.pieces;
        const float corner = 300.0f, hairpin = 250.0f, dune = 230.0f, swing = 40.0f * kPi / 180.0f;
        // 1960 from north to south and 1900 from east to west between the corners' outer ends.
        const float side = 1900.0f - 2.0f * corner;
        // Each dune bends 40 degrees in, 80 out and 40 back in again: it covers 4 radius x sin 40 of
        // the side and leaves the road where it found it.
        const float duneRun = (side - 8.0f * dune * std::sin(swing)) / 2.0f;
        p.push_back({680, 0, 0});
        p.push_back({corner * kQ, kQ, corner});
        p.push_back({duneRun, 0, 0});
        for (int i = 0; i < 2; ++i) {
            p.push_back({dune * swing, swing, dune});
            p.push_back({dune * 2.0f * swing, -2.0f * swing, dune});
            p.push_back({dune * swing, swing, dune});
        }
        p.push_back({duneRun, 0, 0});
        p.push_back({corner * kQ, kQ, corner});
        p.push_back({1360, 0, 0});
        p.push_back({corner * kQ, kQ, corner});
        Notch(p, (side - 4.0f * hairpin) / 2.0f, hairpin, 900);
        p.push_back({corner * kQ, kQ, corner});
        p.push_back({680, 0, 0});
        // The dunes at the edge stand above any glider thrown off the ground (at 70 the Sprinter,
        // boosted, climbed the west rim's outer wall and left the map).
        d.hillBase = 70.0f, d.hillScale = 0.5f, d.hillShift = 900.0f, d.border = 300.0f;
        d.valleyWidth = 130.0f, d.roadLevel = 50.0f, d.roadRoll = 3.0f;
        d.grass = 0xD8B070, d.grassRise = 0x140C04, d.road = 0x9C8060, d.rock = 0xB07448, d.sand = 0xE8CC90;
        d.ground = sampleloc::kSurfaceDune;
        d.weathers = {
            {"CLEAR", false, 0xFFA8C2E2u, 0xFFE6D6B6u, 0.0003f, 0xFF806C58u, 0xFFFFF0D0u, 1.0f, 0},
            {"HAZE", false, 0xFFC8B08Au, 0xFFD0B486u, 0.0010f, 0xFF70604Cu, 0xFFE0C8A0u, 0.4f, 0},
        };
        return d;
    }();
    return land;
}

void Add(STrackDef& t, const char* category, const std::string& name, const char* record, int station, float out,
         float along, float up = 0.0f, int target = 0) {
    t.objects.push_back(SPlaceRow{category, name, record, station, out, along, up, target});
}

}  // namespace

const STrackDef& CanyonTrack() {
    static const STrackDef track = [] {
        STrackDef t;
        t.id = "TRACK_03";
        t.stem = "track03";
        t.land = &CanyonLand();
        t.music = "MUS_TRACK_03";
        t.ambient = {{"SND_W_WIND", 20.0f, 0.0f, 0, 0, 24}};
        // The first tunnel opens where the first bend ends: over the bend it hid the bend from the
        // grid and swallowed a newcomer's glider in its first turn.
        t.tunnels = {{8, 2}, {30, 3}, {58, 2}};
        t.boundaryStation = 19;
        // Rocks fallen from the walls, a helper marker in the west hairpin.
        const int rocks[] = {2, 6, 10, 13, 18};
        for (int i = 0; i < 5; ++i)
            Add(t, st::kStonesCategory, "ROCK_" + std::to_string(i), st::kStoneRecord, rocks[i], i % 2 ? -75.0f : 80.0f,
                30.0f);
        Add(t, st::kHelpersCategory, "HELPER_CANYON", st::kHelperRecord, 9, 0.0f, 0.0f);
        // Lamps at the tunnels' mouths.
        Add(t, st::kLampsCategory, "LAMP_T0", st::kLampPointRecord, 3, -45.0f, -100.0f);
        Add(t, st::kLampsCategory, "LAMP_T1", st::kLampPulseRecord, 3, 45.0f, -40.0f);
        Add(t, st::kLampsCategory, "LAMP_T2", st::kLampPointRecord, 10, -45.0f, 0.0f);
        Add(t, st::kLampsCategory, "LAMP_T3", st::kLampPulseRecord, 10, 45.0f, 60.0f);
        st::AddBonusRun(t, 4, 1);
        st::AddBonusRun(t, 10, 8);
        st::AddBonusRun(t, 16, 15);
        // Turrets on the rims, an eye over the west hairpin.
        const int traps[] = {3, 8, 12, 17};
        for (int i = 0; i < 4; ++i)
            Add(t, st::kTrapCategory, "TRAP_" + std::to_string(i), st::kTrapRecord, traps[i], i % 2 ? -60.0f : 60.0f, 50.0f);
        Add(t, st::kCelestialCategory, "CELESTIAL_0", st::kCelestialRecord, 11, 0.0f, 80.0f);
        // Sliding blocks, swinging arms and rolling rocks along the floor.
        Add(t, st::kMoveTrapCategory, "MOVETRAP_SLIDE_0", st::kMoveTrapSlide, 6, 30.0f, 40.0f);
        Add(t, st::kMoveTrapCategory, "MOVETRAP_SWING_0", st::kMoveTrapSwing, 7, -30.0f, 40.0f);
        Add(t, st::kMoveTrapCategory, "MOVETRAP_ROCK_0", st::kMoveTrapRock, 13, 40.0f, 40.0f);
        Add(t, st::kMoveTrapCategory, "MOVETRAP_SLIDE_1", st::kMoveTrapSlide, 16, -25.0f, 100.0f);
        Add(t, st::kMoveTrapCategory, "MOVETRAP_SWING_1", st::kMoveTrapSwing, 18, 30.0f, 40.0f);
        Add(t, st::kMoveTrapCategory, "MOVETRAP_ROCK_1", st::kMoveTrapRock, 19, -40.0f, 20.0f);
        // Speed trials: pushing pads on the straights, rising pads in the hairpins.
        Add(t, st::kSpeedTrialCategory, "SPEED_PUSH_0", st::kSpeedPadPush, 1, 0.0f, 100.0f);
        Add(t, st::kSpeedTrialCategory, "SPEED_PUSH_1", st::kSpeedPadPush, 15, 0.0f, 60.0f);
        Add(t, st::kSpeedTrialCategory, "SPEED_PUSH_2", st::kSpeedPadPush, 19, 0.0f, 60.0f);
        Add(t, st::kSpeedTrialCategory, "SPEED_RISE_0", st::kSpeedPadRise, 5, 20.0f, 60.0f);
        Add(t, st::kSpeedTrialCategory, "SPEED_RISE_1", st::kSpeedPadRise, 11, -20.0f, 40.0f);
        Add(t, st::kAnomalyCategory, "ANOMALY_0", st::kAnomalyRecord, 6, -60.0f, 30.0f, 5.0f);
        Add(t, st::kAnomalyCategory, "ANOMALY_1", st::kAnomalyRecord, 12, 60.0f, 30.0f, 5.0f);
        Add(t, st::kAnomalyCategory, "ANOMALY_2", st::kAnomalyRecord, 16, 0.0f, 120.0f, 5.0f);
        Add(t, st::kCoversCategory, "COVER_0", st::kCoverRecord, 9, -40.0f, 30.0f);
        st::AddFinishCamera(t);
        return t;
    }();
    return track;
}

const STrackDef& NightTrack() {
    static const STrackDef track = [] {
        STrackDef t;
        t.id = "TRACK_04";
        t.stem = "track04";
        t.land = &NightLand();
        t.music = "MUS_TRACK_04";
        t.boundaryStation = 1;
        t.ambient = {{kNightSound, 35.0f, 15.0f, 1, 0, 24}, {"SND_W_WIND", 25.0f, 0.0f, 0, 0, 24}};
        Add(t, st::kStonesCategory, "ROCK_A", st::kStoneRecord, 4, 70.0f, 20.0f);
        Add(t, st::kStonesCategory, "ROCK_B", st::kStoneRecord, 16, -70.0f, 40.0f);
        Add(t, st::kHelpersCategory, "HELPER_HARBOUR", st::kHelperRecord, 10, -90.0f, 0.0f);
        // Lamps along the whole road, one a station on alternate sides; spots at the start and
        // the far side, beacons at the fork.
        for (int i = 0; i < st::kStations; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "LAMP_ROAD_%02d", i);
            Add(t, st::kLampsCategory, name, st::kLampPointRecord, i, i % 2 ? 50.0f : -50.0f, 20.0f);
        }
        Add(t, st::kLampsCategory, "LAMP_SPOT_0", st::kLampSpotRecord, 0, -60.0f, 80.0f);
        Add(t, st::kLampsCategory, "LAMP_SPOT_1", st::kLampSpotRecord, 10, 60.0f, 80.0f);
        Add(t, st::kLampsCategory, "LAMP_BEACON_0", st::kLampPulseRecord, 3, -55.0f, 0.0f);
        Add(t, st::kLampsCategory, "LAMP_BEACON_1", st::kLampPulseRecord, 5, -55.0f, 100.0f);
        // The west notch's hairpin lies about station 9: the pads push on the straights.
        st::AddBonusRun(t, 7, 1);
        st::AddBonusRun(t, 12, 8);
        st::AddBonusRun(t, 16, 15);
        Add(t, st::kTrapCategory, "TRAP_0", st::kTrapRecord, 14, 60.0f, 40.0f);
        Add(t, st::kMoveTrapCategory, "MOVETRAP_SWING_0", st::kMoveTrapSwing, 12, -30.0f, 40.0f);
        Add(t, st::kSpeedTrialCategory, "SPEED_PUSH_0", st::kSpeedPadPush, 1, 0.0f, 60.0f);
        Add(t, st::kSpeedTrialCategory, "SPEED_PUSH_1", st::kSpeedPadPush, 4, 0.0f, 200.0f);
        // The bay's water and the night's crickets.
        const SLandDef& land = NightLand();
        Add(t, st::kSoundZoneCategory, "SOUNDZONE_BAY", st::kSoundZoneRecord, -1, land.lakeX, land.lakeY, land.waterLevel);
        Add(t, st::kSoundZoneCategory, "SOUNDZONE_NIGHT_0", kNightSoundZone, 5, -100.0f, 0.0f);
        Add(t, st::kSoundZoneCategory, "SOUNDZONE_NIGHT_1", kNightSoundZone, 15, -100.0f, 0.0f);
        Add(t, st::kCoversCategory, "COVER_0", st::kCoverRecord, 13, -40.0f, 30.0f);
        st::AddFinishCamera(t);
        return t;
    }();
    return track;
}

const STrackDef& PassTrack() {
    static const STrackDef track = [] {
        STrackDef t;
        t.id = "TRACK_05";
        t.stem = "track05";
        t.land = &PassLand();
        t.music = "MUS_TRACK_05";
        t.boundaryStation = 1;
        t.ambient = {{"SND_W_WIND", 30.0f, 0.0f, 0, 0, 24}};
        const int rocks[] = {3, 9, 14};
        for (int i = 0; i < 3; ++i)
            Add(t, st::kStonesCategory, "ROCK_" + std::to_string(i), st::kStoneRecord, rocks[i], i % 2 ? -80.0f : 75.0f,
                30.0f);
        Add(t, st::kHelpersCategory, "HELPER_PASS", st::kHelperRecord, 7, 0.0f, 0.0f);
        st::AddBonusRun(t, 3, 1);
        st::AddBonusRun(t, 8, 8);
        st::AddBonusRun(t, 13, 15);
        // The jumps: rising pads on the crests of the straights.
        Add(t, st::kSpeedTrialCategory, "SPEED_RISE_0", st::kSpeedPadRise, 1, 0.0f, 80.0f);
        Add(t, st::kSpeedTrialCategory, "SPEED_RISE_1", st::kSpeedPadRise, 11, 0.0f, 60.0f);
        Add(t, st::kSpeedTrialCategory, "SPEED_RISE_2", st::kSpeedPadRise, 16, 0.0f, 60.0f);
        Add(t, st::kSpeedTrialCategory, "SPEED_PUSH_0", st::kSpeedPadPush, 4, 0.0f, 60.0f);
        Add(t, st::kTrapCategory, "TRAP_0", st::kTrapRecord, 5, 60.0f, 40.0f);
        Add(t, st::kMoveTrapCategory, "MOVETRAP_ROCK_0", st::kMoveTrapRock, 8, 40.0f, 40.0f);
        Add(t, st::kCoversCategory, "COVER_0", st::kCoverRecord, 10, -40.0f, 30.0f);
        st::AddFinishCamera(t);
        return t;
    }();
    return track;
}

const STrackDef& DesertTrack() {
    static const STrackDef track = [] {
        STrackDef t;
        t.id = "TRACK_06";
        t.stem = "track06";
        t.land = &DesertLand();
        t.music = "MUS_TRACK_06";
        t.boundaryStation = 1;
        t.ambient = {{"SND_W_WIND", 20.0f, 0.0f, 0, 0, 24}};
        Add(t, st::kStonesCategory, "ROCK_A", st::kStoneRecord, 6, 70.0f, 20.0f);
        Add(t, st::kStonesCategory, "ROCK_B", st::kStoneRecord, 13, -70.0f, 40.0f);
        Add(t, st::kHelpersCategory, "HELPER_DESERT", st::kHelperRecord, 9, 0.0f, 0.0f);
        st::AddBonusRun(t, 4, 1);
        st::AddBonusRun(t, 10, 8);
        st::AddBonusRun(t, 17, 15);
        // The traps: turrets beside the hairpin and the back straight, an eye over the dunes,
        // sliding blocks, swinging arms and rolling rocks, anomalies in the corners.
        const int turrets[] = {6, 9, 12, 15};
        for (int i = 0; i < 4; ++i)
            Add(t, st::kTrapCategory, "TRAP_" + std::to_string(i), st::kTrapRecord, turrets[i], i % 2 ? -60.0f : 60.0f,
                40.0f);
        Add(t, st::kCelestialCategory, "CELESTIAL_0", st::kCelestialRecord, 13, 0.0f, 80.0f);
        Add(t, st::kMoveTrapCategory, "MOVETRAP_SLIDE_0", st::kMoveTrapSlide, 7, 30.0f, 40.0f);
        Add(t, st::kMoveTrapCategory, "MOVETRAP_SWING_0", st::kMoveTrapSwing, 10, -30.0f, 40.0f);
        Add(t, st::kMoveTrapCategory, "MOVETRAP_ROCK_0", st::kMoveTrapRock, 13, 40.0f, 40.0f);
        Add(t, st::kMoveTrapCategory, "MOVETRAP_SLIDE_1", st::kMoveTrapSlide, 16, -25.0f, 60.0f);
        Add(t, st::kAnomalyCategory, "ANOMALY_0", st::kAnomalyRecord, 5, -60.0f, 30.0f, 5.0f);
        Add(t, st::kAnomalyCategory, "ANOMALY_1", st::kAnomalyRecord, 11, 60.0f, 30.0f, 5.0f);
        Add(t, st::kSpeedTrialCategory, "SPEED_PUSH_0", st::kSpeedPadPush, 1, 0.0f, 100.0f);
        Add(t, st::kSpeedTrialCategory, "SPEED_PUSH_1", st::kSpeedPadPush, 8, 0.0f, 0.0f);
        Add(t, st::kCoversCategory, "COVER_0", st::kCoverRecord, 12, -40.0f, 30.0f);
        st::AddFinishCamera(t);
        return t;
    }();
    return track;
}

const std::vector<SSampleTrack>& SampleTracks() {
    static const std::vector<SSampleTrack> tracks = {
        {&st::LakesideTrack(), 3, "CLEAR", "Lakeside Circuit",
         "A fast circuit round a quiet lake: long straights, wide corners, a hairpin and a fork. A good place to learn "
         "your glider.",
         0xFFF0D040u},
        {&CanyonTrack(), 3, "CLEAR", "Red Canyon",
         "A narrow valley cut deep into a red plateau: tunnels, turrets on the rims, sliding blocks, speed pads and "
         "anomalies. Take the fork round the rock ridge or stay on the floor.",
         0xFFFF7030u},
        {&NightTrack(), 3, "NIGHT_RAIN", "Harbour Lights",
         "A night race round a dark bay in the rain: lamps line the road, the water glitters below and a fork splits "
         "the north straight.",
         0xFF60C0FFu},
        {&PassTrack(), 3, "SNOW", "Frost Pass",
         "A mountain pass in the snow: the road rolls over the crests and throws you into the air, pads send you "
         "higher, and at the top the road zigzags across the slope through two switchback hairpins.",
         0xFFB0E0FFu},
        {&DesertTrack(), 3, "CLEAR", "Sun Dunes",
         "A desert horseshoe: sweep over the dunes, down a long fast straight, then into a deep hairpin past "
         "turrets, sliding blocks, rolling rocks and an eye in the sky. Keep your shield up.",
         0xFFFFB040u},
    };
    return tracks;
}

std::string PictureId(const char* trackId, const char* suffix) { return std::string("TEX_MAP_") + trackId + suffix; }

std::uint32_t RadarColour(const SLandDef& land, int x, int y) {
    const float wx = 10.0f * static_cast<float>(x), wy = 10.0f * static_cast<float>(y);
    if (sampleloc::RoadWeight(land, wx, wy) > 0.8f) return 0xFFC8C8C8;
    if (sampleloc::LakeDistance(land, wx, wy) < 1.0f) return 0xFF2050A0;
    // The canyon's plateau in its rock colour, lower ground in its grass colour, darkened.
    const std::uint32_t rgb = land.canyon > 0.0f && sampleloc::GroundHeight(land, wx, wy) > land.roadLevel + 40.0f
                                  ? land.rock
                                  : land.grass;
    auto dark = [&](int shift) { return ((rgb >> shift) & 0xFFu) * 2 / 3; };
    return 0xFF000000u | (dark(16) << 16) | (dark(8) << 8) | dark(0);
}

namespace {

// A track's picture: its landscape from above, the road in the track's colour, the start white.
std::vector<std::uint32_t> Picture(const SSampleTrack& t, int side, bool gray) {
    const SLandDef& land = *t.def->land;
    const float scale = 2560.0f / static_cast<float>(side);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Row 0 is the north edge: the picture shows the map as the radar does, north up.
            const float wx = (static_cast<float>(x) + 0.5f) * scale, wy = (static_cast<float>(side - 1 - y) + 0.5f) * scale;
            std::uint32_t c;
            const float d = sampleloc::RoadDistance(land, wx, wy);
            if (std::hypot(wx - land.startX, wy - land.startY) < 2.5f * scale + 20.0f && d < 40.0f)
                c = 0xFFFFFFFFu;
            else if (d < 1.2f * scale + 15.0f)
                c = t.accent;
            else
                c = RadarColour(land, static_cast<int>(wx / 10.0f), static_cast<int>(wy / 10.0f));
            if (gray) {
                const std::uint32_t l = (((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 5 + (c & 0xFF) * 2) / 20;
                c = 0xFF000000u | (l << 16) | (l << 8) | l;
            }
            px[static_cast<std::size_t>(y) * side + x] = c;
        }
    }
    return px;
}

std::string Slashes(std::string rel) {
    for (char& c : rel)
        if (c == '\\') c = '/';
    return rel;
}

}  // namespace

std::string TrackListText() {
    std::string text;
    for (const SSampleTrack& t : SampleTracks()) {
        const std::string id = t.def->id;
        text += "[" + id + "]\r\n";
        text += "FileName=" + std::string(t.def->stem) + ".xqp\r\n";
        text += "Laps=" + std::to_string(t.laps) + "\r\n";
        text += "TimeFlow=1\r\n";
        text += "DefaultWeather=" + std::string(t.weather) + "\r\n";
        text += "TexMap=" + PictureId(id.c_str(), "_LARGE") + "\r\n";
        text += "TexMapPreview=" + PictureId(id.c_str(), "") + "\r\n";
        text += "TexMapDisable=" + PictureId(id.c_str(), "_DISABLE") + "\r\n";
        text += "TexMapLarge=" + PictureId(id.c_str(), "_LARGE") + "\r\n";
    }
    return text;
}

bool WriteSampleTrackFiles(const std::filesystem::path& base) {
    for (const SSampleTrack& t : SampleTracks()) {
        if (t.def == &st::LakesideTrack()) continue;  // its own rows write it
        const std::string location = std::string(t.def->stem) + ".xqp";
        if (!WriteSampleLocation(base, *t.def->land, location.c_str()) || !WriteSampleTrack(base, *t.def)) {
            std::fprintf(stderr, "sample track %s: can't write its files\n", t.def->id);
            return false;
        }
    }
    return true;
}

bool WriteSampleTrackArt(const std::filesystem::path& base) {
    struct SPictureFile {
        std::string id, file;
        int side;
    };
    std::vector<SPictureFile> pictures;
    std::vector<std::pair<std::string, std::string>> music;
    for (const SSampleTrack& t : SampleTracks()) {
        const std::string stem = t.def->stem;
        const struct {
            const char* suffix;
            const char* file;
            int side;
            bool gray;
        } kinds[] = {{"", "preview", 128, false}, {"_DISABLE", "disable", 128, true}, {"_LARGE", "large", 256, false}};
        for (const auto& k : kinds) {
            const std::string file = "Data\\Textures\\map_" + stem + "_" + k.file + ".png";
            if (!sampledata::WritePngFile(base / Slashes(file), k.side, k.side, Picture(t, k.side, k.gray))) return false;
            pictures.push_back({PictureId(t.def->id, k.suffix), file, k.side});
        }
        // The radar map beside the location: the lakeside's comes with the cockpit.
        if (t.def != &st::LakesideTrack()) {
            const int side = sampleloc::kCellsX * 64;
            std::vector<std::uint32_t> map(static_cast<std::size_t>(side) * side);
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) map[static_cast<std::size_t>(y) * side + x] = RadarColour(*t.def->land, x, y);
            const std::vector<std::uint8_t> bytes = sampledata::BuildRadarMap(side, side, map);
            if (!sampledata::WriteBytes(base / "Data/Locs" / (stem + ".xqm"), std::string(bytes.begin(), bytes.end())))
                return false;
        }
        // The track's music: the piece of its music id.
        std::string file;
        if (!sampledata::WriteMusicPiece(base, t.def->music, file)) return false;
        music.emplace_back(t.def->music, file);
    }
    // The night's crickets: short bright noise, looped by the zone.
    const char* nightFile = "Data\\Sounds\\night.wav";
    if (!sampledata::WriteBytes(base / Slashes(nightFile),
                                sampledata::EncodeWave(sampledata::MakeNoise(1, 22050, 1.5, 0.05, 0.3, 0x4E17))))
        return false;

    sampledata::CSampleDB db(base);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    for (const SPictureFile& p : pictures)
        if (!(s.SelectTable("Textures") && s.Append(p.id.c_str()) && s.SetField("FileName", p.file.c_str()) &&
              s.SetField("Type", 0) && s.SetField("Color", 0) && s.SetField("LOD", 1) && s.SetField("TextureType", 2) &&
              s.Post()))
            return false;
    for (const auto& [id, file] : music)
        if (!(s.SelectTable("Music") && s.Append(id.c_str()) && s.SetField("Filename", file.c_str()) &&
              s.SetField("Type", 0) && s.Post()))
            return false;
    bool ok = s.SelectTable("Sounds") && s.Append(kNightSound) && s.SetField("FileName", nightFile) &&
              s.SetField("Volume", 0.6f) && s.SetField("3DSound", 1) && s.SetField("MinDist", 40.0f) && s.Post();
    ok = ok && s.SelectTable(st::kSoundZoneCategory) && s.Append(kNightSoundZone) && s.SetField("Sound", kNightSound) &&
         s.SetField("Loop", 1) && s.SetField("Random", 0.5f) && s.SetField("Period", 8.0f) &&
         s.SetField("Length", 6.0f) && s.Post();
    return db.Close() && ok;
}

bool WriteSampleTrackTexts(const std::filesystem::path& base) {
    sampledata::CBaseFolderScope scope(sampledata::WinBaseFolder(base));
    DataBase db;
    if (!db.OpenDatabase(sampledata::kSampleTextFile, false, true) || !db.SelectTable("INFORMATION")) return false;
    auto put = [&](const char* key, const char* name, const char* text) {
        return (db.Edit(key) || db.Append(key)) && db.SetField("TEXT", text) && db.SetField("NAME", name) &&
               db.SetField("DELETED", 0) && db.Post();
    };
    for (const SSampleTrack& t : SampleTracks())
        if (!put(t.def->id, t.name, t.description)) return false;
    // The championship's later stages and their new opponents (tournament.src's OnFinishStage).
    const char* const rows[][3] = {
        {"STAGE_2", "Stage 2", ""},
        {"STAGE_3", "Stage 3", ""},
        {"UNIT_LYRA", "Lyra", ""},
        {"UNIT_SIRIUS", "Sirius", ""},
        {"UNIT_ALTAIR", "Altair", ""},
        {"MECHMIND_UNIT_LYRA", "", "Lyra takes every shortcut the track offers."},
        {"MECHMIND_UNIT_SIRIUS", "", "Sirius hunts in the canyon's tunnels."},
        {"MECHMIND_UNIT_ALTAIR", "", "Altair races best when the lights are low."},
    };
    for (const auto& r : rows)
        if (!put(r[0], r[1], r[2])) return false;
    return db.CloseDatabase();
}

}  // namespace sampletracks
