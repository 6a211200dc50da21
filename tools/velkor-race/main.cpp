// velkor-race: a quick race on the game's own start-up, race preparation, race loop and frame,
// headless or in the game's window, printing the result and a hash of the race's state.
//
//   velkor-race [--base FOLDER] [--track ID] [--opponents N] [--laps N] [--difficulty D] [--seed S]
//               [--dt SECONDS|1/N] [--frames N] [--replay OUT] [--play FILE] [--parked] [--no-preload]
//               [--time-scale K]
//               [--window [--realtime] [--shot FRAME OUT.bmp]... [--stats] [--visible FRAME]...
//                [--draw-near N]]
//               [--option SECTION:KEY=VALUE]... [--events]
//               [--net HOST:PORT [--name N] [--players N]] [--input FILE | --key-driver MS]
//               [--trace-player N] [--config ID]
//
// The clock is the runner's: counter and time of day move only at a frame's end, by exactly dt,
// from S seconds after 2000-01-01 00:00; sleeps wait in real time and move nothing. So the same
// arguments print the same bytes, window or not. Stdout:
//   race track ID file NAME laps L gliders G seed S dt DT
//   road sectors N length L
//   end frame F time T stage S exit E                 (E "-" at the frame limit)
//   place P name "N" config C laps L time T state finished|racing|out lap T1 T2 ...
//   driver NAME level L skill S minstop V attacks A glideaway G stunts T jumps J respawns R
//                                                      (one per opponent, in the world's order)
//   stat NAME shots S hits H kills K deaths D missiles M mines N accuracy A
//                                                      (one per glider, in the place lines' order)
//   keys respawns R offroad S                          (--key-driver: the player's respawns and
//                                                       seconds of the race with its centre off
//                                                       the road's width: beyond its key points'
//                                                       half width and off the surface drawn
//                                                       under its centre line)
//   hash H
//   shot FRAME pos X Y Z heading H speed S max M total T shield P place N lap L/LAPS racers P1,...
//                                  (window runs, at each shot, when it is written; the racers'
//                                   places in the world's order)
//   frame N draws D terrain T objects O effects E post P cockpit C present R
//                                  (--stats: per drawn frame, milliseconds of each pass with a
//                                   wait for the GL work at its end; tools/velkor-race/Options.h)
//   event FRAME KIND ...            (--events: after the race line, each event of the race as it
//                                    happens: music ID, sound ID, message ID, bonus "NAME" TYPE,
//                                    fire "NAME" SLOT, hit "NAME" "TARGET", kill "NAME" "TARGET",
//                                    lap "NAME" LAP; a sound when the frame's sound processing
//                                    starts it; headless too: the silent sound layer tells what
//                                    it would start; tools/velkor-race/Events.h)
//   visible FRAME CLASS N, visible FRAME total N, visible FRAME player 1|0
//                                   (--visible: the objects that frame drew, per category; the
//                                    player's glider among them)
// --draw-near N draws, of a window run's race frames, only the N frames up to each --shot and
// --visible frame; the others run as headless ones do. A check that reads one frame's picture
// or view then pays for a few frames of drawing instead of the whole race (the race itself is
// the same bytes either way).
// --parked keeps the opponents parked (moved along the road only) and the player at rest.
// --net races through a race server (HOST:PORT, an IPv6 literal in brackets: [::1]:PORT) as
// the network screens would, without a screen: join under the name (default "Player"); the
// master waits for N players (default 2), sends the game record and starts. Frames follow the
// real clock (the network needs it), paced at dt. After the place lines, one line per player of
// the session: net player ID name "N" master M. Exit 0 when the race ended (the lobby's code
// 10 among them), 2 at the frame limit, 1 when the session failed or ended during the race.
// --no-preload leaves the models to the loader threads as the game does (no load before the first
// frame, no wait at a frame's end, which only window runs make): the race must print the same
// bytes. --time-scale runs the race (or the play) at K times the speed, as the time-scale keys do
// (0.25 to 4).
// --key-driver MS drives the player's glider as a person at the keyboard would
// (tools/lib/KeyDriver.h), each decision taking effect MS milliseconds late.
// --trace-player N prints "pos FRAME X Y Z" of the player's glider every N frames, after one
// "map X0 Y0 X1 Y1" (the landscape's extent on the ground) before the first.
// --config ID gives the player's glider that configuration (a row of the Configs table, any class)
// in place of the first of the race's class; an unknown one exits 1.
// --input drives the player's glider from a key script (tools/velkor-race/InputScript.h) through
// the game's input step and the profile's bindings instead of the autopilot; a bad line exits 1.
// --option overrides a key of cfg.ini for this run (the file is not written; the "Const" table
// yields to it); a malformed option or a value out of its key's range exits 1.
// Stderr: "speed simulated S wall W ratio R". Exit 0 when the race's exit request or the
// replay's end stopped it, 2 at the frame limit, 1 on errors.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/MusicMng.h"
#include "audio/SoundManager.h"
#include "engine/Archive.h"
#include "engine/BasePath.h"
#include "engine/Options.h"
#include "engine/FrameTimer.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/RaceExitRequest.h"
#include "engine/Random.h"
#include "game/MWorld.h"
#include "game/NetRaceSession.h"
#include "game/RaceHooks.h"
#include "game/ReplayFile.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/RaceLimits.h"
#include "game/XqEngine.h"
#include "game/XqMain.h"
#include "game/XqNetClient2.h"
#include "graphics/Graphic.h"
#include "objects/GameEvents.h"
#include "objects/Glider.h"
#include "engine/OutputText.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "objects/TrackManager.h"
#include "objects/UnitAI.h"
#include "presentation/Cockpit.h"
#include "presentation/Radar.h"
#include "resources/ModelManager.h"
#include "resources/TextureManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/MechConfig.h"
#include "platform/CodePage1251.h"
#include "platform/CrtRand.h"
#include "platform/MessageBox.h"
#include "platform/PathResolver.h"
#include "platform/WinIni.h"
#include "platform/WinTime.h"
#include "platform/WinWindow.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "tools/lib/BmpWriter.h"
#include "tools/lib/KeyDriver.h"
#include "tools/lib/PhysScene.h"
#include "tools/velkor-race/Events.h"
#include "tools/velkor-race/InputScript.h"
#include "tools/velkor-race/Options.h"
#include "track/IRoadEngine.h"
#include "world/Location.h"
#include "world/LocationFormat.h"

namespace {

// 2000-01-01 00:00:00 UTC.
constexpr std::int64_t kEpoch2000 = 946684800;

class CRaceClock : public platform::IClock {
public:
    CRaceClock(std::int64_t startSeconds, std::int64_t frequency, std::int64_t step)
        : m_iFrequency(frequency), m_iStep(step), m_iCounter(startSeconds * frequency) {}
    std::int64_t Counter() override { return m_iCounter; }
    std::int64_t Frequency() override { return m_iFrequency; }
    void SleepMs(DWORD ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    void LocalTime(SYSTEMTIME* t) override {
        const std::time_t seconds = static_cast<std::time_t>(kEpoch2000 + m_iCounter / m_iFrequency);
        std::tm broken{};
        gmtime_r(&seconds, &broken);
        const WORD ms = static_cast<WORD>((m_iCounter % m_iFrequency) * 1000 / m_iFrequency);
        *t = platform::ToSystemTime(broken, ms);
    }
    void Advance() { m_iCounter += m_iStep; }

private:
    std::int64_t m_iFrequency, m_iStep, m_iCounter;
};

struct SArgs {
    std::filesystem::path base = std::filesystem::current_path();
    std::string track = "TRACK_02";
    int opponents = 8, laps = 3, difficulty = 1;
    std::int64_t seed = 1;
    double dt = 1.0 / 60.0;
    double timeScale = 1.0;
    std::int64_t dtDivisor = 60;  // dt = 1 / divisor when given as 1/N, else 0
    long frames = 200000;
    std::string replayOut, play;
    bool window = false, realtime = false, parked = false, preload = true;
    std::vector<std::pair<long, std::string>> shots;
    std::string netHost, netName = "Player";
    int netPort = 0, netPlayers = 2;
    bool net = false;
    std::vector<racetool::SIniOption> iniOptions;
    bool stats = false;
    bool events = false;
    std::vector<long> visible;
    long drawNear = 0;  // 0: every frame drawn
    std::string input;
    long keyDriverMs = -1;  // -1: no key driver
    long tracePlayer = 0;   // 0: no trace
    std::string config;     // empty: the first configuration of the race's class
};

bool Integer(const char* text, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && out >= lo && out <= hi;
}

// A race carries at most kMaxRaceOpponents computer opponents; more is refused, not cut down.
bool ParseOpponents(const char* text, int& out) {
    long long v = 0;
    if (!Integer(text, 0, 1000000, v)) return false;
    if (v > kMaxRaceOpponents) {
        std::fprintf(stderr, "velkor-race: --opponents %lld: a race takes at most %d opponents\n", v, kMaxRaceOpponents);
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

bool ParseArgs(int argc, char** argv, SArgs& a) {
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        const bool more = i + 1 < argc;
        long long v = 0;
        if (k == "--window") a.window = true;
        else if (k == "--realtime") a.realtime = true;
        else if (k == "--parked") a.parked = true;
        else if (k == "--no-preload") a.preload = false;
        else if (k == "--stats") a.stats = true;
        else if (k == "--events") a.events = true;
        else if (!more) return false;
        else if (k == "--option") {
            racetool::SIniOption o;
            std::string error;
            if (!racetool::ParseIniOption(argv[++i], o, error)) {
                std::fprintf(stderr, "velkor-race: --option %s: %s\n", argv[i], error.c_str());
                return false;
            }
            a.iniOptions.push_back(o);
        }
        else if (k == "--base") a.base = argv[++i];
        else if (k == "--track") a.track = argv[++i];
        else if (k == "--replay") a.replayOut = argv[++i];
        else if (k == "--play") a.play = argv[++i];
        else if (k == "--input") a.input = argv[++i];
        else if (k == "--config") {
            a.config = argv[++i];
            if (a.config.empty() || a.config.size() > 31) return false;
        }
        else if (k == "--key-driver" && Integer(argv[++i], 0, 10000, v)) a.keyDriverMs = static_cast<long>(v);
        else if (k == "--trace-player" && Integer(argv[++i], 1, 100000000, v)) a.tracePlayer = static_cast<long>(v);
        else if (k == "--net") {
            a.net = true;
            if (!ParseNetAddress(argv[++i], a.netHost, a.netPort)) return false;
        } else if (k == "--name") {
            a.netName = argv[++i];
            if (a.netName.empty() || a.netName.size() > 31) return false;
        } else if (k == "--players" && Integer(argv[++i], 1, 8, v)) a.netPlayers = static_cast<int>(v);
        else if (k == "--opponents") {
            if (!ParseOpponents(argv[++i], a.opponents)) return false;
        }
        else if (k == "--laps" && Integer(argv[++i], 1, 100, v)) a.laps = static_cast<int>(v);
        else if (k == "--difficulty" && Integer(argv[++i], 0, 3, v)) a.difficulty = static_cast<int>(v);
        else if (k == "--seed" && Integer(argv[++i], 0, 1000000000, v)) a.seed = v;
        else if (k == "--frames" && Integer(argv[++i], 1, 100000000, v)) a.frames = static_cast<long>(v);
        else if (k == "--time-scale") {
            char* end = nullptr;
            const char* t = argv[++i];
            a.timeScale = std::strtod(t, &end);
            if (end == t || *end || !(a.timeScale >= 0.25 && a.timeScale <= 4.0)) return false;
        } else if (k == "--dt") {
            const std::string t = argv[++i];
            if (t.rfind("1/", 0) == 0) {
                if (!Integer(t.c_str() + 2, 1, 10000, v)) return false;
                a.dtDivisor = v;
                a.dt = 1.0 / static_cast<double>(v);
            } else {
                char* end = nullptr;
                a.dt = std::strtod(t.c_str(), &end);
                if (end == t.c_str() || *end || !std::isfinite(a.dt) || a.dt < 0.0001 || a.dt > 1.0) return false;
                a.dtDivisor = 0;
            }
        } else if (k == "--draw-near" && Integer(argv[++i], 1, 100000000, v)) {
            a.drawNear = static_cast<long>(v);
        } else if (k == "--visible" && Integer(argv[++i], 1, 100000000, v)) {
            a.visible.push_back(static_cast<long>(v));
        } else if (k == "--shot" && i + 2 < argc && Integer(argv[i + 1], 1, 100000000, v)) {
            a.shots.emplace_back(static_cast<long>(v), argv[i + 2]);
            i += 2;
        } else return false;
    }
    if ((a.realtime || !a.shots.empty() || a.stats || !a.visible.empty() || a.drawNear > 0) && !a.window) return false;
    if (a.track.empty() || a.track.size() > 31) return false;
    if (a.net && (!a.play.empty() || !a.replayOut.empty())) return false;
    if (!a.input.empty() && (a.net || !a.play.empty())) return false;
    if (a.keyDriverMs >= 0 && (a.net || !a.play.empty() || !a.input.empty())) return false;
    if (a.tracePlayer > 0 && (a.net || !a.play.empty())) return false;
    if (!a.config.empty() && (a.net || !a.play.empty())) return false;
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: velkor-race [--base FOLDER] [--track ID] [--opponents N] [--laps N] [--difficulty D] "
                 "[--seed S] [--dt SECONDS|1/N] [--frames N] [--replay OUT] [--play FILE] [--parked] [--no-preload] "
                 "[--time-scale K] "
                 "[--window [--realtime] [--shot FRAME OUT.bmp]... [--stats] [--visible FRAME]... [--draw-near N]] "
                 "[--option SECTION:KEY=VALUE]... [--events] "
                 "[--net HOST:PORT|[IPV6]:PORT [--name N] [--players N]] [--input FILE | --key-driver MS] "
                 "[--trace-player N] [--config ID]\n");
    return 1;
}

// What the runner follows of each mech between frames: the race time at each new lap.
struct SMechTrack {
    int lastLap = 1;
    std::vector<float> lapEnds;
};

class CRaceRunner : public CXqApp {
public:
    CRaceRunner(const SArgs& args, CRaceClock& clock) : m_Args(args), m_Clock(clock) {}

    void OnRaceFrameEnd() override {
        ++m_iFrames;
        // The race ignores the focus, its music too: the window's activation never decides it.
        m_bActive = true;
        if (m_pStats) m_pStats->FrameEnd(m_iFrames);
        // What the race reads of a model is loaded at once; a drawn frame still shows what has
        // loaded, so with a window every requested load finishes at each frame's end and the
        // shots come out alike. Headless the waits only cost (a thread round trip each, a
        // third of the frame).
        if (m_Args.preload && m_Args.window && g_pModelManager) g_pModelManager->WaitLoad();
        if (m_Args.preload && m_Args.window && g_pTextureManager) g_pTextureManager->WaitLoad();
        if (CWorld* world = g_XqEngine.m_pWorld) {
            std::vector<CMech*>& mechs = world->GetMechs();
            for (CMech* mech : mechs) {
                IGliderObj* glider = mech->Object();
                if (!glider) continue;
                SMechTrack& t = m_Tracks[mech];
                const int lap = glider->GetLap();
                // A lap counts once: the lap times come from the race time at each lap's end.
                while (t.lastLap < lap) {
                    ++t.lastLap;
                    t.lapEnds.push_back(glider->GetRaceTime());
                    if (m_pEvents) m_pEvents->Lap(mech->name.szID, t.lastLap);
                }
                // The finishing lap moves no lap counter (the finish holds it at the last lap):
                // its end is the finish.
                if (mech->finished && t.lapEnds.size() < static_cast<size_t>(t.lastLap))
                    t.lapEnds.push_back(glider->GetRaceTime());
            }
        }
        FollowPlayer();
        for (const auto& shot : m_Args.shots)
            if (shot.first == m_iFrames) WriteShot(shot.second);
        for (long frame : m_Args.visible)
            if (frame == m_iFrames && g_XqEngine.m_pWorld)
                racetool::PrintVisible(frame, dynamic_cast<CObjectList*>(g_XqEngine.m_pWorld->GetObjectList()),
                                       dynamic_cast<CGameObj*>(g_XqEngine.m_pWorld->GetPlayerGlider()));
        if (m_Args.realtime || m_Args.net) {
            m_NextFrame += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(m_Args.dt));
            std::this_thread::sleep_until(m_NextFrame);
        }
        m_Clock.Advance();
        if (!m_Args.play.empty() && g_XqEngine.m_pStream && g_XqEngine.m_pStream->IsEnd()) {
            m_bReplayEnded = true;
            m_iQuit = 1;
        }
        if (m_iFrames >= m_Args.frames) m_iQuit = 1;
        if (m_Args.window) m_bDrawFrames = Draws(m_iFrames + 1);
    }

    // The trace's lines and, for the key driver's report, the race's seconds off the road.
    void FollowPlayer() {
        CWorld* world = g_XqEngine.m_pWorld;
        auto* glider = world ? dynamic_cast<CGliderObj*>(world->GetPlayerGlider()) : nullptr;
        if (!glider) return;
        const D3DXVECTOR3 pos = glider->GetPosition();
        if (m_Args.tracePlayer > 0 && m_iFrames % m_Args.tracePlayer == 0) {
            if (!m_bMapPrinted) {
                m_bMapPrinted = true;
                std::printf("map %.2f %.2f %.2f %.2f\n", 0.0, 0.0, static_cast<double>(g_Location.GetCellsX()) * loc::kCellSize,
                            static_cast<double>(g_Location.GetCellsY()) * loc::kCellSize);
            }
            std::printf("pos %ld %.2f %.2f %.2f\n", m_iFrames, pos.x, pos.y, pos.z);
        }
        IRoadEngine* road = g_XqEngine.m_pRoadEngine;
        CMech* mech = world->GetPlayerMech();
        if (m_Args.keyDriverMs < 0 || !road || !m_pRaceWorld || m_pRaceWorld->m_iStage != CMWorld::kStageRace || !mech ||
            mech->finished || mech->destroyed)
            return;
        const int sector = glider->GetSegment();
        if (sector < 0 || sector >= road->GetSectorCount()) return;
        D3DXVECTOR3 centre;
        road->GetCoordFromPosition(centre, glider->GetRoadOffset(), sector, false);
        if (racetool::IsOffRoad(std::hypot(pos.x - centre.x, pos.y - centre.y),
                                racetool::RoadHalfWidth(*road, sector, glider->GetRoadOffset()), g_Location.GetSurfaceAt(pos),
                                g_Location.GetSurfaceAt(centre)))
            m_fOffRoad += m_Args.dt;
    }

    // Whether the race frame is drawn (--draw-near): one of the N up to a shot or a look at
    // what was visible.
    bool Draws(long frame) const {
        if (m_Args.drawNear <= 0) return true;
        const auto within = [&](long checked) { return frame <= checked && frame > checked - m_Args.drawNear; };
        for (const auto& shot : m_Args.shots)
            if (within(shot.first)) return true;
        return std::any_of(m_Args.visible.begin(), m_Args.visible.end(), within);
    }

    // The race takes no input and ignores the focus: its player has its driver, and a shared
    // display's pointer and focus moves must not change the race (window or not, one hash).
    void OnActivate(bool) override {}
    // No screens: the network race goes straight on to the lobby's exit code.
    void ShowNetFinish() override {}

    void WriteShot(const std::string& path) {
        std::vector<std::uint32_t> pixels;
        UINT w = 0, h = 0;
        if (!platform::d3d8::GetPresentedPixels(graph.m_lpDevice, &pixels, &w, &h) ||
            !sampledata::WriteBmp24(path, pixels.data(), static_cast<int>(w), static_cast<int>(h))) {
            std::fprintf(stderr, "velkor-race: can`t write the shot %s\n", path.c_str());
            return;
        }
        PrintShotLine();
    }

    // What the cockpit showed in the shot, for probes computed from it.
    void PrintShotLine() {
        auto* cockpit = dynamic_cast<CCockpit*>(GetCockpit());
        CRadar* radar = GetRadar();
        D3DXVECTOR3 pos(0, 0, 0);
        float heading = 0.0f;
        if (!cockpit || !radar || !radar->GetPlayerPose(pos, heading) || !cockpit->FillInfo()) {
            std::printf("shot %ld -\n", m_iFrames);
            return;
        }
        const SCockpitInfo& i = cockpit->info;
        std::string racers;
        for (int r = 0; r < i.racerCount && r < static_cast<int>(i.racers.size()); ++r) {
            if (r) racers += ',';
            racers += std::to_string(i.racers[static_cast<size_t>(r)].place);
        }
        std::printf("shot %ld pos %.2f %.2f %.2f heading %.4f speed %.2f max %.2f total %.4f shield %.4f place %d "
                    "lap %d/%d racers %s\n",
                    m_iFrames, pos.x, pos.y, pos.z, heading, i.speed, i.maxSpeed, i.totalRatio, i.shieldRatio, i.place,
                    i.lap, i.laps, racers.empty() ? "-" : racers.c_str());
    }

    const SArgs& m_Args;
    CRaceClock& m_Clock;
    racetool::CFrameStats* m_pStats = nullptr;
    racetool::CEventPrinter* m_pEvents = nullptr;
    long m_iFrames = 0;
    bool m_bReplayEnded = false;
    bool m_bMapPrinted = false;
    double m_fOffRoad = 0.0;
    std::map<CMech*, SMechTrack> m_Tracks;
    std::chrono::steady_clock::time_point m_NextFrame = std::chrono::steady_clock::now();
};

std::string Time3(float t) {
    char s[32];
    std::snprintf(s, sizeof(s), "%.3f", t);
    return s;
}

// Places first, unplaced last, each group in the world's order.
std::vector<CMech*> PlaceOrder(CWorld& world) {
    std::vector<CMech*> out;
    for (CMech* mech : world.GetMechs())
        if (mech->Object()) out.push_back(mech);
    std::stable_sort(out.begin(), out.end(), [](CMech* a, CMech* b) {
        const int pa = a->Object()->GetPlace(), pb = b->Object()->GetPlace();
        const bool ua = pa <= 0, ub = pb <= 0;
        if (ua != ub) return !ua;
        return !ua && pa < pb;
    });
    return out;
}

std::uint64_t RaceHash(CWorld& world) {
    std::uint64_t h = 14695981039346656037ull;
    MixHash(h, &world.m_fWorldTime, sizeof(world.m_fWorldTime));
    for (CMech* mech : world.GetMechs()) {
        IGliderObj* glider = mech->Object();
        CMechEqp* eqp = mech->GetMechEqp();
        const std::int32_t ints[4] = {mech->lives, mech->finished ? 1 : 0, glider ? glider->GetPlace() : -1,
                                      glider ? glider->GetLap() : 0};
        const float floats[6] = {mech->raceOffset,
                                 glider ? glider->GetRoadDistance() : 0.0f,
                                 glider ? glider->GetRaceTime() : 0.0f,
                                 eqp ? eqp->GetHull(1) : 0.0f,
                                 eqp ? eqp->GetShield(1) : 0.0f,
                                 eqp ? eqp->GetEnergy(1) : 0.0f};
        MixHash(h, &ints[0], sizeof(ints[0]));
        MixHash(h, &ints[1], sizeof(ints[1]));
        MixHash(h, &floats[0], sizeof(floats[0]));
        MixHash(h, &ints[2], sizeof(ints[2]));
        MixHash(h, &ints[3], sizeof(ints[3]));
        MixHash(h, &floats[1], sizeof(float) * 5);
    }
    for (CMech* mech : world.GetMechs())
        if (IGliderObj* glider = mech->Object(); glider && glider->body) MixBodyState(h, glider->body);
    return h;
}

// A name as an output line carries it: a peer chose it, so it never forges a line of its own.
std::string PrintableName(const char* name) {
    const std::string utf8 = platform::Cp1251ToUtf8(name);
    return EscapeOutputText(utf8.c_str(), utf8.size());
}

// The key driver's view of the player's glider: nothing to drive while it is gone or burning.
bool SensePlayer(float& angle) {
    CWorld* world = g_XqEngine.m_pWorld;
    IRoadEngine* road = g_XqEngine.m_pRoadEngine;
    auto* glider = world ? dynamic_cast<CGliderObj*>(world->GetPlayerGlider()) : nullptr;
    if (!glider || !road || glider->dead || !glider->body) return false;
    D3DXVECTOR3 left, up, forward;
    glider->Axes(left, up, forward);
    const D3DXVECTOR3 v = glider->body->GetVelocity();
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return racetool::KeyDriverAngle(*road, glider->GetSegment(), glider->GetRoadOffset(), glider->GetPosition(), forward,
                                    speed, angle);
}

bool SaveReplay(CMWorld& race, const std::string& path) {
    CMemoryStream entry;
    entry.Reset(1 << 16);
    race.ReplaySaveToStream(entry);
    CArchive archive;
    const std::string win = platform::ToWinPath(std::filesystem::absolute(path).string());
    if (!archive.Create(win.c_str()) || !archive.WriteEntry(SNameID(replay::kEntry), entry) || !archive.Close()) {
        std::fprintf(stderr, "velkor-race: can`t write the replay %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // An empty argument names no file, folder, number or address: a mistake, never a default.
    for (int i = 1; i < argc; ++i)
        if (!argv[i][0]) return Usage();
    SArgs args;
    if (!ParseArgs(argc, argv, args)) return Usage();
    const auto wallStart = std::chrono::steady_clock::now();

    // The clock first: every reading of start-up, the seeds included, comes from it.
    const std::int64_t frequency = args.dtDivisor > 0 ? args.dtDivisor * 1000000 : 1000000;
    const std::int64_t step =
        args.dtDivisor > 0 ? 1000000 : static_cast<std::int64_t>(std::llround(args.dt * 1000000.0));
    CRaceClock clock(args.seed, frequency, step);
    // A network race runs on the real clock: the session's waits and time-outs read it.
    if (!args.net) platform::SetClock(&clock);
    // The frame clock took its frequency and start from the real clock when it was made.
    g_FrameTimer = CFrameTimer();
    platform::SetHeadlessWindows(!args.window);
    platform::SetMessageBoxHook([](const char* text, const char* caption, UINT) {
        std::fprintf(stderr, "velkor-race: %s: %s\n", caption ? caption : "", text ? text : "");
        return IDOK;
    });
    // Paths given are the caller's, not the base folder's the run moves into.
    args.base = std::filesystem::absolute(args.base);
    for (std::string* path : {&args.replayOut, &args.play, &args.input})
        if (!path->empty()) *path = std::filesystem::absolute(*path).string();
    for (auto& shot : args.shots) shot.second = std::filesystem::absolute(shot.second).string();
    std::error_code ec;
    std::filesystem::current_path(args.base, ec);
    if (ec) {
        std::fprintf(stderr, "velkor-race: can`t enter %s\n", args.base.string().c_str());
        return 1;
    }

    std::vector<racetool::SInputChange> inputChanges;
    if (!args.input.empty()) {
        std::string error;
        if (!racetool::LoadInputScript(args.input, inputChanges, error)) {
            std::fprintf(stderr, "velkor-race: --input %s\n", error.c_str());
            return 1;
        }
    }
    const std::string winBase = platform::ToWinPath(std::filesystem::absolute(args.base).string()) + "\\";
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", winBase.c_str());
    g_Log.SetFolder(winBase.c_str());
    racetool::ApplyIniOptions(args.iniOptions);
    // No video plays in a race run, whatever cfg.ini says (one without [DEVELOP] turns them
    // on): a video's clock moves with its own frames, which this run never shows.
    SetPrivateProfileOverride(MakeBasePath(kConfigFile).c_str(), "DEVELOP", "Video", "0");
    CrtSRand(StartupSeed());
    GetRandom()->SetSeed(static_cast<std::uint32_t>(args.seed));
    auto* app = new CRaceRunner(args, clock);
    g_pApp = app;
    // Drawn only with a window: headless, start-up and shut-down draw no loading, black or
    // wait pictures either, nor load their images.
    app->m_bDrawFrames = args.window;
    int status = 0;
    char noCommandLine[1] = {0};
    if (!app->Init(GetModuleHandleA(nullptr), nullptr, noCommandLine, SW_SHOW, 0, XQ_CAPTION)) {
        std::fprintf(stderr, "velkor-race: start-up failed (%s)\n",
                     args.window ? "no window or device" : "see error.log");
        status = 1;
    }
    CTournament* setup = GetTournament();
    CMWorld* race = app->m_pRaceWorld;
    IInput* savedInput = nullptr;
    std::unique_ptr<racetool::CScriptInput> scriptInput;
    std::unique_ptr<racetool::CKeyDriverInput> keyDriver;
    if (status == 0 && (!setup || !race)) status = 1;
    if (status == 0) {
        // Heard nothing.
        if (g_pSoundManager) g_pSoundManager->SetVolumeMng(0.0f);
        if (g_pMusicMng) g_pMusicMng->SetVolume(0.0f);
        savedInput = g_pInput;
        g_pInput = nullptr;
        g_AppServices.pInput = nullptr;
        if (!args.input.empty()) {
            scriptInput = std::make_unique<racetool::CScriptInput>(inputChanges, &app->m_iFrames);
            std::string error;
            if (!scriptInput->BindKeys(error)) {
                std::fprintf(stderr, "velkor-race: --input %s\n", error.c_str());
                status = 1;
            }
            g_pInput = scriptInput.get();
            g_AppServices.pInput = scriptInput.get();
        } else if (args.keyDriverMs >= 0) {
            const long delay = std::lround(static_cast<double>(args.keyDriverMs) / 1000.0 / args.dt);
            keyDriver = std::make_unique<racetool::CKeyDriverInput>(&app->m_iFrames, delay, SensePlayer);
            std::string error;
            if (!keyDriver->BindKeys(error)) {
                std::fprintf(stderr, "velkor-race: --key-driver %s\n", error.c_str());
                status = 1;
            }
            g_pInput = keyDriver.get();
            g_AppServices.pInput = keyDriver.get();
        }
        setup->m_iCurrentProfile = -1;
        setup->m_iRaceMode = 1;
        setup->m_CurrentTrack = MakeNameID(args.track.c_str());
        setup->m_iQuickOpponents = args.opponents;
        setup->m_iQuickLaps = args.laps;
        setup->AddMap(setup->m_CurrentTrack);
        if (CTrackManager* tracks = GetTrackList(); !tracks || !tracks->GetTrack(setup->m_CurrentTrack)) {
            std::fprintf(stderr, "velkor-race: --track %s: not in the track list\n", args.track.c_str());
            status = 1;
        }
        // The player drives the first configuration of the race's class unless the set-up's
        // own is in the table (no glider choice screen ran).
        CMechConfigManager* configs = g_XqEngine.m_pConfigs;
        if (!args.config.empty()) {
            SNameID chosen = MakeNameID(args.config.c_str());
            if (!configs || !configs->GetConfig(chosen)) {
                std::fprintf(stderr, "velkor-race: --config %s: no such configuration\n", args.config.c_str());
                status = 1;
            } else setup->m_CurrentConfig = chosen;
        } else if (configs && !configs->GetConfig(setup->m_CurrentConfig)) {
            for (int i = 0; i < configs->GetCount(); ++i)
                if (SMechEqp* r = configs->GetConfigByIndex(i); r && r->League == setup->m_iQuickGliderClass) {
                    setup->m_CurrentConfig = configs->GetItem(i).id;
                    break;
                }
        }
        g_iCurrentDifficulty = args.difficulty;
        app->m_iState = XQ_STATE_QUICK_RACE;
        GetRandom()->SetSeed(static_cast<std::uint32_t>(args.seed));
    }
    if (status == 0 && args.net) {
        setup->m_iRaceMode = 2;
        app->m_iState = XQ_STATE_NET_RACE;
        std::string error;
        if (!JoinNetSession(args.netHost.c_str(), args.netPort, args.netName.c_str(), error) ||
            !WaitNetRaceStart(args.netPlayers, 60000, error)) {
            std::fprintf(stderr, "velkor-race: network session failed: %s\n", error.c_str());
            status = 1;
        }
    }
    IGameEvents ignoring;
    IGameEvents* events = g_XqEngine.m_pEvents;
    int playGliders = 0;
    if (status == 0 && !args.play.empty()) {
        // As replay viewing prepares it: the recording in, the replay screen's quiet sink.
        app->m_iState = XQ_STATE_REPLAY;
        INetStream* stream = g_XqEngine.m_pStream;
        const std::string win = platform::ToWinPath(std::filesystem::absolute(args.play).string());
        CMemoryStream entry;
        replay::SReplayHead head;
        std::string error;
        if (!stream || !replay::LoadReplayFile(win.c_str(), entry, head, &error)) {
            std::fprintf(stderr, "velkor-race: replay refused: %s\n", error.c_str());
            status = 1;
        } else {
            // The recording's gliders and lap count, for the race line before the play makes them.
            std::vector<SReplayFrameInfo> frames;
            std::vector<SReplayRecordInfo> records;
            std::string walkError;
            const bool walked = WalkReplayFrames(head.pData, head.iLength, frames, records, walkError);
            // A frame time no race reaches would hold the play at that frame until the frame limit.
            for (size_t i = 0; i < frames.size() && status == 0; ++i)
                if (!IsRecordableFrameTime(frames[i].fTime)) {
                    std::fprintf(stderr, "velkor-race: replay refused: frame %d: time %g the recording could not hold\n",
                                 static_cast<int>(i), static_cast<double>(frames[i].fTime));
                    status = 1;
                }
            if (status == 0 && walked) {
                playGliders = 1;
                for (const SReplayRecordInfo& r : records) {
                    if (r.header.iChannel != 2) continue;
                    if (r.header.iKind == 1) ++playGliders;
                    std::int32_t laps = 0;
                    if (r.header.iKind == kRaceRecordKind && r.iLength >= 4) {
                        std::memcpy(&laps, head.pData + r.iOffset, 4);
                        if (laps >= 1 && laps <= kMaxRecordedLaps) setup->m_iQuickLaps = laps;
                    }
                }
            }
            if (status == 0) {
                app->LoadReplay(win.c_str());
                // The mode and reset after the load: the reset takes the loaded length as the recording's.
                stream->SetMode(kNetReplay);
                stream->Reset();
                g_XqEngine.m_pEvents = &ignoring;
                g_XqEngine.PublishLinks();
            }
        }
    } else if (status == 0 && g_XqEngine.m_pStream && !args.net) {
        g_XqEngine.m_pStream->SetMode(kNetRecord);
        g_XqEngine.m_pStream->Reset();
    }
    CWorld* world = nullptr;
    std::vector<SNetPlayerData> netPlayers;
    // The model loader works through every model while this thread loads the track: what the
    // race reads of a model is loaded at once whatever the loader has done, so only the time
    // to the first frame changes.
    if (status == 0 && g_pModelManager && args.preload)
        for (int i = 0; i < g_pModelManager->GetSlotCount(); ++i) g_pModelManager->LoadResource(i, false);
    if (status == 0) {
        if (!args.net) {
            app->PrepareGame();
        } else if (!app->StartNetRace()) {
            std::fprintf(stderr, "velkor-race: network session failed: the race could not start\n");
            status = 1;
        }
        world = g_XqEngine.m_pWorld;
        // The session's players as the race began (a player who has finished and left the
        // server is still one of this race's).
        if (CXqNetClient2* client = args.net && status == 0 ? CXqNetClient2::GetInstance() : nullptr) {
            SNetPlayerData list[kNetMaxPlayers];
            const int n = client->GetPlayerList(list);
            netPlayers.assign(list, list + n);
        }
        if (args.net && world && world->GetPlayerMech()) {
            world->GetPlayerMech()->name = MakeNameID(args.netName.c_str());
            world->GetPlayerMech()->displayName = world->GetPlayerMech()->name;
        }
        g_fGameTimeScale = static_cast<float>(args.timeScale);  // the track load set 1
        // Every model in before the first frame: an object made mid-race (a missile, a
        // splinter) looks at once whether its model has loaded, and that decides its body.
        // The track load may have added records: those are requested here too.
        if (g_pModelManager && args.preload) {
            for (int i = 0; i < g_pModelManager->GetSlotCount(); ++i) g_pModelManager->LoadResource(i, false);
            g_pModelManager->WaitLoad();
        }
        if (!args.play.empty()) {
            race->SetRaceStage(CMWorld::kStageRace);
            GetRaceHooks().SetCameraMode(1);
        }
        IRoadEngine* road = g_XqEngine.m_pRoadEngine;
        int gliders = 0;
        if (world)
            for (CMech* mech : world->GetMechs())
                if (mech->Object()) ++gliders;
        if (status != 0) {
        } else if (!road || road->GetSectorCount() <= 0) {
            std::fprintf(stderr, "velkor-race: the track %s has no road\n", args.track.c_str());
            status = 1;
        } else if (!world || gliders < 1 ||
                   (args.play.empty() && !args.net && gliders < args.opponents + 1)) {
            std::fprintf(stderr, "velkor-race: too few gliders (%d)\n", gliders);
            if (world)
                for (CMech* mech : world->GetMechs())
                    std::fprintf(stderr, "velkor-race: mech %s config %s %s\n", mech->name.szID,
                                 mech->GetMechEqp() ? mech->GetMechEqp()->configId.szID : "-",
                                 mech->Object() ? "glider" : "no glider");
            status = 1;
        } else {
            CMech* player = world->GetPlayerMech();
            if (args.parked) {
                for (CMech* mech : world->GetMechs())
                    if (mech != player)
                        if (auto* driver = dynamic_cast<CUnitAI*>(mech->GetDriver())) driver->SetParked(true);
            } else if (player && !scriptInput && !keyDriver) {
                if (IUnitAI* driver = player->GetDriver()) driver->On();
            }
            CTrackManager* tracks = GetTrackList();
            STrackInfo* info = tracks ? tracks->GetTrack(setup->m_CurrentTrack) : nullptr;
            std::printf("race track %s file %s laps %d gliders %d seed %lld dt %.6f\n", setup->m_CurrentTrack.szID,
                        info ? info->szFileName : "-", world->m_iLapCount, playGliders > 0 ? playGliders : gliders, static_cast<long long>(args.seed), args.dt);
            std::printf("road sectors %d length %.2f\n", road->GetSectorCount(), road->GetLength());
            std::fflush(stdout);  // a caller watching the run sees the race begin
        }
    }
    int exitCode = -1;
    racetool::CFrameStats stats;
    if (status == 0) {
        if (args.stats) {
            stats.Attach(app->m_pRenderer);
            app->m_pStats = &stats;
        }
        app->m_bActive = true;
        // Start-up drew with the window; the race draws the frames --draw-near keeps.
        if (args.window) app->m_bDrawFrames = app->Draws(1);
        racetool::CEventPrinter events;
        if (args.events) {
            events.Attach(&app->m_iFrames);
            app->m_pEvents = &events;
        }
        app->CycleGame(0);
        events.Detach();
        app->m_pEvents = nullptr;
        stats.Detach();
        app->m_pStats = nullptr;
        exitCode = app->m_iLastRaceExit;
        const bool byLimit = exitCode == -1 && !app->m_bReplayEnded;
        // A play stopped by damage (or a record out of range) says where and why.
        if (auto* played = dynamic_cast<CNetStream*>(g_XqEngine.m_pStream); played && !args.play.empty() && played->IsDamaged())
            std::fprintf(stderr, "velkor-race: the play ended early: %s\n", played->GetDamage().c_str());
        world = g_XqEngine.m_pWorld;
        std::printf("end frame %ld time %.3f stage %d exit %s\n", app->m_iFrames, world ? world->m_fWorldTime : 0.0f,
                    race->m_iStage, exitCode == -1 ? "-" : std::to_string(exitCode).c_str());
        if (world) {
            for (CMech* mech : PlaceOrder(*world)) {
                IGliderObj* glider = mech->Object();
                const int place = glider->GetPlace();
                const SMechTrack& track = app->m_Tracks[mech];
                std::string line = "place " + (place > 0 ? std::to_string(place) : std::string("-"));
                line += " name \"" + PrintableName(mech->name.szID) + "\"";
                line += " config " + std::string(mech->GetMechEqp() ? mech->GetMechEqp()->configId.szID : "-");
                line += " laps " + std::to_string(track.lapEnds.size());
                line += " time " + (mech->finished ? Time3(glider->GetRaceTime()) : std::string("-"));
                line += std::string(" state ") + (mech->finished ? "finished" : mech->destroyed ? "out" : "racing");
                line += " lap";
                float before = 0.0f;
                for (float end : track.lapEnds) {
                    line += ' ';
                    line += Time3(end - before);
                    before = end;
                }
                std::printf("%s\n", line.c_str());
            }
            for (const SNetPlayerData& p : netPlayers) {
                char name[32];
                std::memcpy(name, p.szName, sizeof(name));
                name[31] = '\0';
                std::printf("net player %d name \"%s\" master %d\n", static_cast<int>(p.iNumber),
                            PrintableName(name).c_str(), p.bMaster ? 1 : 0);
            }
            CMech* player = world->GetPlayerMech();
            for (CMech* mech : world->GetMechs())
                if (mech != player && mech->Object())
                    if (auto* driver = dynamic_cast<const CUnitAI*>(mech->GetDriver()))
                        std::printf("%s\n", FormatDriverLine(*driver).c_str());
            // After the driver lines, so the lines before them keep their places.
            for (CMech* mech : PlaceOrder(*world))
                std::printf("%s\n", racetool::FormatStatLine(PrintableName(mech->name.szID).c_str(),
                                                             mech->stat).c_str());
            if (keyDriver) {
                const auto* glider = dynamic_cast<const CGliderObj*>(world->GetPlayerGlider());
                std::printf("keys respawns %d offroad %.2f\n", glider ? glider->respawns : 0, app->m_fOffRoad);
            }
            std::printf("hash %016llx\n", static_cast<unsigned long long>(RaceHash(*world)));
        }
        if (!args.replayOut.empty()) {
            // A recording the buffer cut short is saved as far as it goes, but the run failed.
            auto* recorder = dynamic_cast<CNetStream*>(g_XqEngine.m_pStream);
            if (!SaveReplay(*race, args.replayOut)) {
                status = 1;
            } else if (recorder && recorder->IsEnd()) {
                std::fprintf(stderr, "velkor-race: the replay buffer (%d bytes) filled: the recording is cut short\n",
                             recorder->GetReplayBuffer()->GetCapacity());
                status = 1;
            }
        }
        if (status == 0) status = byLimit ? 2 : 0;
        if (args.net) {
            CXqNetClient2* client = CXqNetClient2::GetInstance();
            if (!client || client->IsSessionOver() || !client->IsConnected()) {
                std::fprintf(stderr, "velkor-race: network session failed: the session ended during the race\n");
                status = 1;
            }
            app->EndNetRace();
            app->LeaveNetSession();
        } else {
            app->CloseGame();
        }
    }
    std::fflush(stdout);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double simulated = static_cast<double>(app->m_iFrames) * args.dt;
    std::fprintf(stderr, "speed simulated %.3f wall %.3f ratio %.3f\n", simulated, wall,
                 wall > 0.0 ? simulated / wall : 0.0);
    g_XqEngine.m_pEvents = events;
    g_XqEngine.PublishLinks();
    if (savedInput || scriptInput || keyDriver) {
        g_pInput = savedInput;
        g_AppServices.pInput = savedInput;
    }
    app->Done();
    if (app->m_hWnd && IsWindow(app->m_hWnd)) DestroyWindow(app->m_hWnd);
    delete app;
    g_pApp = nullptr;
    platform::SetClock(nullptr);
    return status;
}
