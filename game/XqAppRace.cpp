// Building a race from the set-up, its loop and taking it down.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "audio/MusicMng.h"
#include "audio/SoundManager.h"
#include "engine/Archive.h"
#include "engine/EffectRandom.h"
#include "engine/FrameTimer.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/OutputText.h"
#include "engine/RaceExitRequest.h"
#include "engine/Random.h"
#include "game/GameAccaunt.h"
#include "game/MWorld.h"
#include "game/RaceHooks.h"
#include "game/Records.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "game/XqNetClient2.h"
#include "graphics/Graphic.h"
#include "objects/NetStream.h"
#include "objects/TrackManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/MechConfig.h"
#include "presentation/Messager.h"
#include "screens/FinishScreens.h"
#include "presentation/Radar.h"
#include "track/IRoadEngine.h"
#include "game/RaceLimits.h"
#include "platform/CrtRand.h"
#include "resources/ResourceEngine.h"
#include "script/PilotNames.h"
#include "world/Environment.h"

namespace {

constexpr std::uint32_t kOpponentColours[4] = {0xFF6F783A, 0xFF6C99AA, 0xFFDEC6A0, 0xFF99809F};
constexpr int kMaxOpponents = kMaxRaceOpponents;

int StreamMode() { return CWorld::StreamMode(); }

// The race's result as velkor-race prints it ("place P name "N" ... state S"), for the runs that
// compare a race with its replay.
void LogRaceResult(int code) {
    CWorld* world = g_XqEngine.m_pWorld;
    if (!world || StreamMode() == kNetReplay) return;
    for (CMech* mech : world->GetMechs()) {
        IGliderObj* glider = mech ? mech->Object() : nullptr;
        if (!glider) continue;
        const int place = glider->GetPlace();
        char where[16] = "-";
        if (place > 0) std::snprintf(where, sizeof(where), "%d", place);
        g_Log.Debug("Race end %d place %s name \"%s\" state %s", code, where,
                    EscapeOutputText(mech->name.GetText(), sizeof(mech->name.szID)).c_str(),
                    mech->finished ? "finished" : mech->destroyed ? "out" : "racing");
    }
    // The name each racer showed in the standings and the results (own lines: the ones above
    // keep their form for the runs that read them).
    for (CMech* mech : world->GetMechs())
        if (mech && mech->Object())
            g_Log.Debug("Racer \"%s\" shown \"%s\"%s", mech->name.GetText(), mech->displayName.GetText(),
                        mech->left ? " left" : "");
}

// Where the race stands when its loop ends, however it ends (a quit too), one line per glider
// with every digit a float carries (%a): two runs that must race alike, drawn or headless, every
// frame drawn or some, log the same lines.
void LogRaceState() {
    CWorld* world = g_XqEngine.m_pWorld;
    if (!world) return;
    for (CMech* mech : world->GetMechs()) {
        IGliderObj* glider = mech ? mech->Object() : nullptr;
        if (!glider) continue;
        const D3DXVECTOR3 at = glider->GetPosition();
        CMechEqp* eqp = mech->GetMechEqp();
        g_Log.Debug("Race state time %a name \"%s\" place %d lap %d road %a race %a at %a %a %a speed %a shield %a",
                    static_cast<double>(world->m_fWorldTime),
                    EscapeOutputText(mech->name.GetText(), sizeof(mech->name.szID)).c_str(), glider->GetPlace(),
                    glider->GetLap(), static_cast<double>(glider->GetRoadDistance()),
                    static_cast<double>(glider->GetRaceTime()), static_cast<double>(at.x),
                    static_cast<double>(at.y), static_cast<double>(at.z), static_cast<double>(glider->GetVelocity()),
                    static_cast<double>(eqp ? eqp->GetShield(1) : 0.0f));
    }
}

int SlotOf(const char* id) {
    SNameID name(id);
    return ResolveInterfaceSlot(name);
}

}  // namespace

// Up to 100 draws for a configuration of the class; the last draw stays when none matches. An
// empty table gives an empty id (the opponent is left out) instead of a division by zero.
SNameID RandomConfigOfClass(CMechConfigManager* configs, int league) {
    const int count = configs ? configs->GetCount() : 0;
    if (count <= 0) {
        g_Log.Error("CXqApp::PrepareGame no glider configuration for an opponent");
        return SNameID();
    }
    SMechEqp* record = nullptr;
    SNameID id;
    for (int i = 0; i < 100; ++i) {
        const int index = CrtRand() % count;
        record = configs->GetConfigByIndex(index);
        if (!record) continue;
        id = configs->GetItem(index).id;
        if (record->League == league) break;
    }
    return id;
}

bool CXqApp::PrepareGame() {
    XTRY
        // The race draws the cockpit: its textures go to the loader now, ahead of the track's.
        ReleaseHeldTextureLoads();
        CTournament* setup = GetTournament();
        CWorld* world = nullptr;
        // The race repeats from CRandom's seed: effects and sounds restart from it too.
        m_uRaceSeed = GetRandom()->GetSeed();
        SeedEffectRandom(m_uRaceSeed);
        m_SoundRandom.SetSeed(m_uRaceSeed);
        m_uSoundScheme = 0;
        m_fLastShield = 1.0f;
        // The world's rules (lives, rewards, the drivers) follow the game's difficulty.
        g_XqEngine.m_iDifficulty = g_iCurrentDifficulty;
        g_WorldLinks.iDifficulty = g_iCurrentDifficulty;
        XTRY
            // 1. A race left paused leaves its host shown: the new one starts with it hidden.
            m_bPaused = false;
            if (CMessager* log = GetMessager()) log->UpdateState(false);
            if (g_pMusicMng) {
                static SNameID s_Loading("MUS_LOADING");
                if (!g_pMusicMng->IsPlayed(s_Loading)) {
                    g_pMusicMng->StopMusic(1.0f);
                    g_pMusicMng->PlayMusic(s_Loading, 1.0f, true, 0.0f);
                }
            }
            // 2.
            if (CRadar* radar = GetRadar()) radar->Reset();
        XCATCH("1")
        SStageTrack* entry = setup ? setup->GetCurTrack() : nullptr;
        XTRY
            // 3.
            std::string file;
            if (setup) {
                CTrackManager* tracks = GetTrackList();
                STrackInfo* info = tracks ? tracks->GetTrack(setup->m_CurrentTrack) : nullptr;
                if (!entry && !info) {
                    g_Log.Error("CXqApp::PrepareGame track '%s' not in the track list; the first track races",
                                setup->m_CurrentTrack.szID);
                    setup->m_CurrentTrack = MakeNameID("TRACK_01");
                    info = tracks ? tracks->GetTrack(setup->m_CurrentTrack) : nullptr;
                    // A list without TRACK_01 (the sample's starts at 02): its first track, not an
                    // empty location that raced on for ever in the dark.
                    if (!info && tracks && tracks->GetCount() > 0) {
                        setup->m_CurrentTrack = tracks->GetItem(0).id;
                        info = tracks->GetTrack(setup->m_CurrentTrack);
                    }
                    // A quick race's entry brings the track's laps, weather and opponents.
                    if (info && setup->m_iRaceMode == 1) {
                        setup->AddMap(setup->m_CurrentTrack);
                        entry = setup->GetCurTrack();
                    }
                }
                if (info) file = info->szFileName;
                else g_Log.Error("CXqApp::PrepareGame track '%s' not in the track list", setup->m_CurrentTrack.szID);
            }
            // 4.
            InitMap(file.c_str(), 1);
            world = g_XqEngine.m_pWorld;
        XCATCH("2")
        XTRY
            // 5.
            if (entry) {
                g_Environment.SetWeatherByName(entry->params.idWeather.szID);
                g_Environment.SetFrozen(entry->params.iTimeFlow == 0);
                g_Environment.SetTime(static_cast<float>(entry->params.iStartHour));
            }
        XCATCH("WEATHER")
        XTRY
            // 6.
            if (setup && setup->m_iRaceMode == 2) {
                CreateNetGliders();
            } else if (setup && entry && StreamMode() != kNetReplay && world) {
                std::vector<SStageEnemy>& enemies = entry->enemies;
                if (setup->m_iRaceMode == 1) enemies.clear();
                if (enemies.empty()) {
                    for (int i = 0; i < setup->m_iQuickOpponents; ++i) {
                        SStageEnemy enemy{};
                        char pilot[32] = {};
                        GenerateRandomName(nullptr, pilot, 0);
                        enemy.idUnit = MakeNameID(pilot);
                        enemy.idConfig = RandomConfigOfClass(g_XqEngine.m_pConfigs, setup->m_iQuickGliderClass);
                        if (enemy.idConfig.szID[0] == '\0') continue;
                        enemies.push_back(enemy);
                    }
                }
                int start = 0;
                const int count = std::min(static_cast<int>(enemies.size()), kMaxOpponents);
                for (int i = 0; i < count; ++i) {
                    const SStageEnemy& enemy = enemies[static_cast<size_t>(i)];
                    CMech* mech = world->AddGlider(enemy.idConfig, enemy.idUnit, start++, enemy.iParam, -1);
                    const std::uint32_t colour = kOpponentColours[CrtRand() % 4];
                    IGliderObj* glider = mech ? mech->Object() : nullptr;
                    if (!glider) continue;
                    glider->SetGliderColor(colour);
                    std::int32_t levels[5] = {0, 0, 0, 0, 0};
                    setup->UpgradeEnemy(levels);
                    if (CMechEqp* eqp = mech->GetMechEqp()) eqp->SetUpgrades(levels);
                    glider->InitPhysObject();
                }
                InitMainMech(1);
                if (IGliderObj* player = world->GetPlayerGlider()) {
                    player->SetStartPos(start);
                    player->InitPhysObject();
                }
            }
        XCATCH("3")
        XTRY
            // 7.
            if (setup) {
                setup->OnStartStage();
                // The track's checkpoint gates; a replay keeps the lap records it is shown with.
                setup->OnStartLap(StreamMode() == kNetReplay);
            }
            if (world) world->Start();
            if (m_pRaceWorld) {
                m_pRaceWorld->SetRaceStage(CMWorld::kStageStart);
                m_pRaceWorld->m_bFinishCamera = false;
            }
            GetRaceHooks().SetCameraMode(3);
            // 8.
            if (setup && setup->m_iRaceMode != 0 && world) {
                if ((setup->m_iQuickPerMech & 0xFF) != 0)
                    for (CMech* mech : world->GetMechs()) mech->setupValue = setup->m_iQuickPerMechValue;
                world->m_iLapCount = setup->m_iQuickLaps;
            }
            // A walk's own lap count (a short race to its finish screens); a network race keeps
            // the session's, which every peer shares, and a replay the recorded one.
            if (m_WalkSwitches.iLaps > 0 && world && StreamMode() != kNetReplay && !(setup && setup->m_iRaceMode == 2))
                world->m_iLapCount = m_WalkSwitches.iLaps;
            // A replay plays with the recorded race's lap count, not the viewer's set-up.
            if (world) world->RecordRace();
            // The finish screens add this race to the profile's statistics once: a replay (the
            // finish screens' own, of the race just driven) is no new race.
            if (StreamMode() != kNetReplay) OnRacePrepared();
            // A scripted walk's autopilot: the computer drives the player.
            if (m_WalkSwitches.bAutopilot && world)
                if (CMech* player = world->GetPlayerMech())
                    if (IUnitAI* driver = player->GetDriver()) driver->On();
        XCATCH("11")
        return true;
    XCATCH("CXqApp::PrepareGame")
}

void CXqApp::CreateNetGliders() {
    XTRY
        CTournament* setup = GetTournament();
        CWorld* world = g_XqEngine.m_pWorld;
        if (!world) return;
        CXqNetClient2* client = CXqNetClient2::GetInstance();
        SNetPlayerData list[kNetMaxPlayers];
        const int count = client ? client->GetPlayerList(list) : 0;
        IGliderObj* own = world->GetPlayerGlider();
        const int ownPrefix = own ? static_cast<int>(static_cast<std::uint32_t>(own->netId) & 0xFF000000u) : 0;
        bool ownPlaced = false;
        for (int i = 0; i < count; ++i) {
            const SNetPlayerData& p = list[i];
            // The number is the net-id prefix of the player's objects: one byte, never 0.
            if (p.iNumber < 1 || p.iNumber > 255) {
                LogNetRefusal("CXqApp::CreateNetGliders player %d has net id %d; left out", i, p.iNumber);
                continue;
            }
            const int prefix = CXqNetClient2::NetIDPrefix(p);
            if (prefix == ownPrefix && !ownPlaced) {
                ownPlaced = true;
                InitMainMech(1);
                if (own) {
                    own->SetStartPos(i);
                    own->InitPhysObject();
                }
                continue;
            }
            if (prefix == ownPrefix || world->FindMechByNetID(prefix)) {
                LogNetRefusal("CXqApp::CreateNetGliders net id %d comes twice in the player list; left out", p.iNumber);
                continue;
            }
            char name[32];
            std::memcpy(name, p.szName, sizeof(name));
            name[31] = '\0';
            char configText[32];
            std::memcpy(configText, p.idConfig.szID, sizeof(configText));
            configText[31] = '\0';
            SNameID config(configText);
            // Another machine's choice: a configuration this copy does not hold drives as ours.
            CMechConfigManager* configs = g_XqEngine.m_pConfigs;
            if (configs && !configs->GetConfig(config)) {
                g_Log.Error("CXqApp::CreateNetGliders player '%s' drives the unknown configuration '%s'; ours used",
                            name, configText);
                config = setup ? setup->m_CurrentConfig : SNameID();
            }
            CMech* mech = world->AddGlider(config, MakeNameID(name), i, 0, prefix);
            if (!mech) continue;
            mech->displayName = mech->name;
            // A remote glider: its state comes from its own machine, so no driver of ours steers it.
            if (IUnitAI* driver = mech->GetDriver()) driver->Off();
            if (IGliderObj* glider = mech->Object()) {
                if (p.iValue != 0) glider->SetGliderColor(static_cast<std::uint32_t>(p.iValue));
                glider->InitPhysObject();
            }
        }
        // A list without our own record (not sent yet, or refused) still races the player, behind
        // every place of the list.
        int next = count;
        if (!ownPlaced) {
            InitMainMech(1);
            if (own) {
                own->SetStartPos(next);
                own->InitPhysObject();
            }
            ++next;
        }
        if (setup)
            for (CMech* mech : world->GetMechs()) mech->setupValue = setup->m_iQuickPerMechValue;
        // Computer opponents only where the race is served; the others see them in the stream.
        auto* stream = dynamic_cast<CNetStream*>(g_XqEngine.m_pStream);
        if (!setup || !stream || !stream->IsHost()) return;
        const int wanted = std::min(std::max(setup->m_iQuickOpponents, 0), kMaxOpponents) + 1;
        int start = std::max(next, static_cast<int>(world->GetMechs().size()));
        for (int tries = 0; static_cast<int>(world->GetMechs().size()) < wanted && tries < kMaxOpponents; ++tries) {
            char pilot[32] = {};
            GenerateRandomName(nullptr, pilot, 0);
            const SNameID config = RandomConfigOfClass(g_XqEngine.m_pConfigs, setup->m_iQuickGliderClass);
            if (config.szID[0] == '\0') break;
            CMech* mech = world->AddGlider(config, MakeNameID(pilot), start++, 0, -1);
            if (!mech) continue;
            mech->setupValue = setup->m_iQuickPerMechValue;
            IGliderObj* glider = mech->Object();
            if (!glider) continue;
            glider->SetGliderColor(kOpponentColours[CrtRand() % 4]);
            glider->InitPhysObject();
        }
    XCATCH("CXqApp::CreateNetGliders")
}

void CXqApp::InitMap(const char* trackFile, int) {
    XTRY
        CTournament* setup = GetTournament();
        if (!g_XqEngine.m_pWorld) g_XqEngine.m_pWorld = new CWorld();
        CWorld* world = g_XqEngine.m_pWorld;
        // 1.
        world->NewPlayer(setup ? setup->m_CurrentConfig : SNameID());
        // 2.
        if (m_pRaceWorld) m_pRaceWorld->LoadMap(trackFile);
        world = g_XqEngine.m_pWorld;
        // 3. The global sound's start times come from the AmbientSound stream, seeded above.
        SelectRaceMusic();
        LoadGlobalSound();
        // 4.
        UpdatePresentationWorld();
        LoadRadarMap();
        // 5.
        g_FrameTimer.Update();
        g_ResourceEngine.AddTime(g_FrameTimer.GetFrameTime());
        g_FrameTimer.Reset();
        // 6.
        if (CMessager* log = GetMessager()) log->ClearLog();
        GetRaceHooks().ClearMessages();
        // 7.
        if (world) world->SetDefaultState();
        // 8.
        if (world) {
            SStageTrack* entry = setup ? setup->GetCurTrack() : nullptr;
            world->m_iLapCount = entry ? entry->params.iLaps : 3;
        }
        // 9.
        if (CGameAccaunt* profile = CurrentProfile())
            if (CMech* mech = world ? world->GetPlayerMech() : nullptr) {
                mech->name = MakeNameID(profile->GetName());
                mech->displayName = mech->name;
            }
    XCATCH("CXqApp::InitMap")
}

void CXqApp::InitMainMech(int) {
    XTRY
        CTournament* setup = GetTournament();
        CWorld* world = g_XqEngine.m_pWorld;
        CMech* mech = world ? world->GetPlayerMech() : nullptr;
        if (!mech || !setup) return;
        if (IGliderObj* glider = mech->Object()) glider->SetGliderColor(setup->m_uGliderColour);
        if (CMechEqp* eqp = mech->GetMechEqp()) eqp->SetUpgrades(setup->m_iUpgrades);
        if (IGliderObj* glider = mech->Object()) glider->InitPhysObject();
    XCATCH("CXqApp::InitMainMech")
}

D3DXVECTOR3 g_vRaceStartPoint(0.0f, 0.0f, 0.0f);

void CXqApp::RememberStartPoint() {
    XTRY
        if (g_XqEngine.m_pRoadEngine) g_XqEngine.m_pRoadEngine->GetCoordFromPosition(g_vRaceStartPoint, 0.0f, 0, false);
    XCATCH("CXqApp::RememberStartPoint")
}

void CXqApp::CycleGame(int) {
    XTRY
        CTournament* setup = GetTournament();
        // 1.
        m_aRaceCounters[0] = m_aRaceCounters[1] = 0;
        ClearRaceExit();
        GetRaceExitRequest().iCode = 0;
        m_iLastRaceExit = -1;
        const bool networkRace = m_iState == XQ_STATE_NET_RACE;
        // 2.
        while (m_iQuit == 0) {
            // 2.1 The preload of the scene around the start waits for the renderer's view: its
            // camera step decides which objects are active, so a drawn race would part from the
            // headless one.
            RememberStartPoint();
            bool first = true;
            // 2.2
            while (m_iQuit == 0 && !GetRaceExitRequest().bRequested) {
                if (m_bDrawFrames && graph.GetDevice() && CheckDevice(nullptr)) continue;
                Render(first);
                first = false;
                ProcessMessages(false);
            }
            LogRaceState();
            // 2.3 A quit without an exit request ends the program.
            if (!GetRaceExitRequest().bRequested) {
                m_iState = XQ_STATE_QUIT;
                return;
            }
            // 2.4
            const int code = GetRaceExitRequest().iCode;
            ClearRaceExit();
            LogRaceResult(code);
            m_iLastRaceExit = code;
            if (code == 7) {
                AddChampionshipRecord();
                if (CGameAccaunt* profile = CurrentProfile()) {
                    profile->m_bChampionshipRecord = true;
                    profile->Save();
                }
            }
            m_iState = StateForRaceExit(code, setup ? setup->m_iRaceMode : 1, networkRace);
            if (code == 6) CloseGame();
            m_iQuit = 1;
        }
        // 3.
        m_iQuit = 0;
    XCATCH("CXqApp::CycleGame")
}

void CXqApp::CloseGame() {
    XTRY
        if (m_iState != XQ_STATE_NET_RACE) {
            CWorld* world = g_XqEngine.m_pWorld;
            // A second CloseGame (code 6) finds the world already ended and does nothing twice.
            if (m_pRaceWorld) m_pRaceWorld->m_bLoaded = false;
            if (world) world->DoneWorld();
            // The race's player goes with it (its glider went with the world's objects); a
            // replay's player is only watched and stays.
            if (world && m_iState != XQ_STATE_REPLAY) world->DestroyPlayer();
        }
        g_fGameTimeScale = 1.0f;
        // A track's ambient loop went on through the results into the menus.
        m_GlobalSound.StopLoops();
        if (g_pSoundManager) g_pSoundManager->ApplySettings();
    XCATCH("CXqApp::CloseGame")
}

void FillChampionshipSummary(const SChampionshipTotals& totals, const std::int32_t upgrades[5],
                             SChampionshipSummary& summary) {
    summary.fTotalTime = totals.fRaceTime;
    summary.fMaxSpeed = totals.fMaxSpeed;
    summary.fAverageSpeed = totals.fRaceTime > 0.0f ? totals.fDistance / totals.fRaceTime : 0.0f;
    summary.iKills = totals.iKills;
    summary.iKnockedOut = totals.iKnockedOut;
    // Hits (s9) in percent of shots (s8).
    summary.iAccuracy = totals.iCounters[0] > 0
                            ? static_cast<std::int32_t>(static_cast<std::int64_t>(totals.iCounters[1]) * 100 / totals.iCounters[0])
                            : 0;
    summary.iRating2 = static_cast<std::int32_t>(totals.fWonScore);
    summary.iWins = totals.iWon;
    summary.iLosses = totals.iLost;
    for (int i = 0; i < 5; ++i) summary.iUpgrades[i] = upgrades[i];
}

void CXqApp::AddChampionshipRecord() {
    XTRY
        auto* records = CreateInterfaceAs<IRecords>(SlotOf("IGUID_IRecords"));
        CTournament* setup = GetTournament();
        CGameAccaunt* profile = CurrentProfile();
        if (records && setup && profile) {
            SChampionshipSummary summary{};
            FillChampionshipSummary(setup->m_Totals, setup->m_iUpgrades, summary);
            records->AddChampionshipRecord(profile->m_iDifficulty, profile->GetName(),
                                           reinterpret_cast<const std::uint8_t*>(&profile->m_Guid),
                                           static_cast<std::uint32_t>(setup->m_Totals.fWonScore), summary);
        }
        delete records;
    XCATCH("CXqApp::AddChampionshipRecord")
}

void CXqApp::LoadReplay(const char* path) {
    XTRY
        auto* archive = CreateInterfaceAs<IArchive>(SlotOf("IGUID_IArchive"));
        if (archive && path && archive->Open(path)) {
            CMemoryStream stream;
            stream.Reset(50000);
            if (archive->ReadEntry(SNameID("MAIN"), stream) && m_pRaceWorld) {
                stream.SetPosition(0);
                m_pRaceWorld->ReplayLoadToStream(stream);
            }
            archive->Close();
        }
        delete archive;
    XCATCH("CXqApp::LoadReplay()")
}
