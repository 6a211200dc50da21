// CMWorld: the race frame and the race stages.
#include "game/MWorld.h"

#include <cmath>
#include <cstdio>

#include "audio/SoundManager.h"
#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "engine/RaceExitRequest.h"
#include "game/RaceHooks.h"
#include "game/ReplayFile.h"
#include "game/Tournament.h"
#include "game/XqEngine.h"
#include "game/XqApp.h"
#include "game/XqAppEvent.h"
#include "game/XqNetClient2.h"
#include "objects/GameEvents.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "objects/World.h"
#include "physics/IPhysEngine.h"
#include "track/IRoadEngine.h"
#include "world/Environment.h"
#include "world/Location.h"
#include "scene/RenderCamera.h"
#include "scene/LightWare.h"
#include "objects/CameraObject.h"
#include "presentation/Renderer.h"

float g_fGameTimeScale = 1.0f;

namespace {

CMWorld* s_pRaceWorld = nullptr;
constexpr float kPi = 3.14159265f;

CWorld* World() { return g_XqEngine.m_pWorld; }

void Message(const char* text, float seconds, const char* sound) { GetRaceHooks().AddMessage(text, seconds, sound); }

// Every mech but the player's holds or may use its weapons.
void SetOpponentsFire(bool allowed) {
    CWorld* world = World();
    if (!world) return;
    std::vector<CMech*>& mechs = world->GetMechs();
    for (size_t i = 1; i < mechs.size(); ++i)
        if (IUnitAI* driver = mechs[i]->GetDriver()) {
            if (allowed) driver->EnableAttack();
            else driver->DisableAttack();
        }
}

void SetEffectSounds(bool on) {
    if (CWorld* world = World())
        for (CMech* mech : world->GetMechs())
            if (IGliderObj* glider = mech->Object()) glider->SetEffectSound(on);
}

bool PlayerRacing(CWorld* world) {
    CMech* player = world ? world->GetPlayerMech() : nullptr;
    return player && !player->finished && !player->destroyed;
}

bool ReplayRanOut() {
    INetStream* stream = g_XqEngine.m_pStream;
    return CWorld::StreamMode() == kNetReplay && stream && stream->IsEnd() && PlayerRacing(World());
}

// Covered distance of a glider, as the finish's results count it.
float Covered(IGliderObj* glider) {
    const float length = g_XqEngine.m_pRoadEngine ? g_XqEngine.m_pRoadEngine->GetLength() : 0.0f;
    return (static_cast<float>(glider->GetLap()) - 1.0f + glider->GetRoadDistance()) / 500.0f * length;
}

// The 15-second rule: the gliders still racing are finished in order of covered distance,
// each with the last finisher's time plus the distance it lacks; the destroyed ones follow.
void CompleteResults() {
    CWorld* world = World();
    if (!world) return;
    std::vector<CMech*>& mechs = world->GetMechs();
    CMech* last = nullptr;
    for (CMech* mech : mechs)
        if (mech->finished && mech->Object() && (!last || mech->Object()->GetPlace() > last->Object()->GetPlace()))
            last = mech;
    int place = last ? last->Object()->GetPlace() : 0;
    const float lastTime = last ? last->raceTime : 0.0f;
    const float lastCovered = last ? Covered(last->Object()) : 0.0f;
    bool finishedSome = false;
    for (;;) {
        CMech* best = nullptr;
        float bestCovered = 0.0f;
        for (CMech* mech : mechs) {
            IGliderObj* glider = mech->Object();
            if (!glider || mech->finished || mech->destroyed) continue;
            const float covered = Covered(glider);
            if (covered > bestCovered) {  // the first of equal distances stays chosen
                bestCovered = covered;
                best = mech;
            }
        }
        if (!best) break;
        const float time = lastTime + (lastCovered - bestCovered);
        best->Object()->Finish(time);
        best->finished = true;
        best->raceTime = time;
        best->Object()->SetPlace(++place);
        finishedSome = true;
    }
    if (!finishedSome) return;
    for (CMech* mech : mechs)
        if (mech->destroyed && mech->Object()) mech->Object()->SetPlace(-1);
    bool placedAny = false;
    for (;;) {
        IGliderObj* best = nullptr;
        float bestCovered = 0.0f;
        for (CMech* mech : mechs) {
            IGliderObj* glider = mech->Object();
            if (!glider || glider->GetPlace() != -1) continue;
            const float covered = Covered(glider);
            if (covered > bestCovered) {
                bestCovered = covered;
                best = glider;
            }
        }
        if (!best) break;
        best->SetPlace(++place);
        placedAny = true;
    }
    if (placedAny && g_XqEngine.m_pEvents) g_XqEngine.m_pEvents->UpdateResults();
}

void SetStartCameraMode() { GetRaceHooks().SetCameraMode(GetRaceHooks().ProfileViewMode() != 0 ? 1 : 0); }

}  // namespace

CMWorld* GetRaceWorld() { return s_pRaceWorld; }
void SetRaceWorld(CMWorld* world) { s_pRaceWorld = world; }

void CMWorld::LoadMap(const char* trackFile) {
    XTRY
    // 1-2. The cell table is reset by the landscape's own load.
    g_XqEngine.LoadWorld(trackFile);
    // 3. The environment takes the chunk the landscape's reader kept, then its horizon; the
    //    clock runs and both hours stand at 10.0 until the race's set-up sets them. The
    //    location format names no starting weather: the set-up chooses it by name.
    g_Environment.Load(g_Location.GetEnvironmentData(), g_Location.GetHorizonModel());
    g_Environment.UpdateHorizont();
    g_Environment.SetFrozen(false);
    g_Environment.m_fHour = 10.0f;
    g_Environment.m_fMoonHour = 10.0f;
    // 4.
    g_Location.PreLoadMap();
    // 5.
    m_bWeaponsAllowed = false;
    m_fWeaponsCountdown = 0.0f;
    m_fRampIn = m_fHold = m_fRampOut = 0.0f;
    m_bLoaded = true;
    m_fSlowTarget = 1.0f;
    g_fGameTimeScale = 1.0f;
    m_bPenalty = false;
    XCATCH("CMWorld::LoadMap")
}

void CMWorld::DoneMap() {
    m_bLoaded = false;
    if (CWorld* world = World()) world->DoneWorld();
}

void CMWorld::Restart() {
    XTRY
    if (CWorld* world = World()) world->Start();
    SetRaceStage(kStageStart);
    GetRaceHooks().SetCameraMode(3);
    m_bPenalty = false;
    XCATCH("CMWorld::Restart")
}

void CMWorld::ShowLapMessage() {
    CWorld* world = World();
    IGliderObj* glider = world ? world->GetPlayerGlider() : nullptr;
    const bool last = glider && glider->GetLap() == world->m_iLapCount;
    Message(last ? "COCKPIT_LAP_LAST" : "COCKPIT_LAP_NOTLAST", 3.0f, "SND_C_MESSAGE");
}

void CMWorld::StartSlowMotion(float target, float rampIn, float hold, float rampOut, float start, float end) {
    if (target == 1.0f) g_fGameTimeScale = 1.0f;
    m_fSlowTarget = target;
    m_fRampIn = rampIn;
    m_fHold = hold;
    m_fRampOut = rampOut;
    m_fSlowStart = start;
    m_fSlowEnd = end;
    m_fSlowElapsed = 0.0f;
}

void CMWorld::ApplySlowMotion(float& dt) {
    const float total = m_fRampIn + m_fHold + m_fRampOut;
    if (m_fSlowTarget == 1.0f || m_fSlowElapsed >= total) return;
    const float e = std::max(m_fSlowElapsed, 0.0f);
    float factor;
    if (e < m_fRampIn) factor = m_fSlowStart + (m_fSlowTarget - m_fSlowStart) * e / m_fRampIn;
    else if (e <= m_fRampIn + m_fHold) factor = m_fSlowTarget;
    else factor = m_fSlowTarget + (m_fSlowEnd - m_fSlowTarget) * (e - m_fRampIn - m_fHold) / m_fRampOut;
    m_fSlowElapsed += dt;  // unscaled
    if (m_fSlowElapsed >= total) {
        m_fSlowTarget = 1.0f;
        factor = 1.0f;
    }
    g_FrameTimer.m_fFrameTime *= factor;
    dt *= factor;
}

void CMWorld::Run(float dt) {
    XTRY
    // 1.
    RunRaceStage(dt);
    const int mode = CWorld::StreamMode();
    // 2.
    if (mode != kNetLive) ApplySlowMotion(dt);
    // 3. Lamps register their lights again in this frame.
    g_LightWare.ClearLights();
    // 4.
    g_Environment.Run(dt);
    CWorld* world = World();
    // 5.
    if (ReplayRanOut()) return;
    // 6.
    if (dt == 0.0f || !world) return;
    // 7.
    CXqNetClient2* client = mode == kNetLive ? CXqNetClient2::GetInstance() : nullptr;
    switch (m_iStage) {
    case kStageRace:
        world->Run(dt);
        if (client) client->ReceiveObjectData();
        world->GetNetData();
        break;
    case kStageFinish:
    case kStageGameOver:
        world->Run(dt);
        if (client) {
            client->ReceiveObjectData();
            world->GetNetData();
        }
        break;
    case kStageStart:
        world->Run(0.0f);
        if (client) {
            client->ReceiveObjectData();
            world->GetNetData();
        }
        break;
    default:
        break;
    }
    // 8.
    if (IObjectList* list = world->GetObjectList()) list->Run(dt);
    if (IPhysEngine* physics = world->GetPhysEngine()) physics->Run(dt);
    // 9.
    if (m_iStage == kStageStart) {
        const float clock = world->m_fWorldTime;
        if (static_cast<int>(clock - dt) == static_cast<int>(clock)) return;
    } else if (m_iStage > kStageGameOver) {
        return;
    }
    if (mode != kNetLive) {
        world->SendNetData();
    } else if (client) {
        // Answers every frame that brought data, and sends at least every third frame.
        if (!client->DataArrived() && ++client->FrameCounter() < 3) return;
        world->SendNetData();
        client->SendObjectData();
    }
    XCATCH("CMWorld::Run")
}

void CMWorld::RunRaceStage(float dt) {
    XTRY
    IRaceHooks& hooks = GetRaceHooks();
    CWorld* world = World();
    if (CWorld::StreamMode() == kNetLive) {
        // The session's end arrives on the transport's thread as a flag; the race applies it here.
        CXqNetClient2* client = CXqNetClient2::GetInstance();
        if (client && client->TakeSessionEnded() && m_iStage <= kStageRace) {
            // A player still racing ends the race as one who left it, with the race so far as
            // the result: the results showed the race before's statistics, and the running
            // place, in which remote gliders barely count, headed them as a finish.
            CMech* own = world ? world->GetPlayerMech() : nullptr;
            if (own && !own->finished && !own->left) {
                own->left = true;
                if (auto* events = dynamic_cast<CXqAppEvent*>(g_XqEngine.m_pEvents)) events->RecordRaceResult(false);
            }
            SetRaceStage(kStageFinish);
        }
        // A player whose game closed says nothing more: the standings show the glider as left.
        if (client && world)
            for (int prefix : client->TakeLeftPrefixes())
                if (CMech* mech = world->FindMechByNetID(prefix); mech && !mech->finished) mech->left = true;
    }
    int prev = static_cast<int>(m_fStageTime);
    m_fStageTime += dt;
    int cur = static_cast<int>(m_fStageTime);
    float t = m_fStageTime;
    switch (m_iStage) {
    case kStageStart: {
        if (cur == 0) SetEffectSounds(false);
        IGliderObj* player = world ? world->GetPlayerGlider() : nullptr;
        if (t < 6.0f && player) {
            const float a = 200.0f - 40.0f * t;
            const float b = 40.0f * std::cos((t - 4.0f) * kPi / 2.0f);
            const float k = t > 4.5f ? 1.0f : 2.0f * (t - 4.0f);
            const float d = t <= 4.0f ? a : b;
            const float c = t < 4.0f ? 0.0f : 20.0f * k * std::sin((t - 4.0f) * kPi / 2.0f);
            // Out along the glider's forward row and across along its side row: an object's
            // matrix columns are no directions of it.
            const D3DXMATRIX& m = player->transform.matrix;
            D3DXVECTOR3 p = player->GetPosition();
            p.x += d * m._21 + c * m._11;
            p.y += d * m._22 + c * m._12;
            p.z += d * m._23 + c * m._13 + 10.0f;
            hooks.SetCameraPosition(p);
        }
        if (prev == 5 && cur > 5) SetStartCameraMode();
        if (CXqNetClient2* client = CWorld::StreamMode() == kNetLive ? CXqNetClient2::GetInstance() : nullptr) {
            // The client holds at 6 s, telling the server it is ready, until the server plays;
            // once on, a server state cycled by the master never pulls it back, and a hold past
            // its limit starts the race without the server.
            const bool playing = client->GetGameData().iServerState == kServerPlaying;
            if (!playing && !m_bStartReleased && m_fStartHeld >= kStartHoldLimit)
                g_Log.Error("CMWorld::RunRaceStage the server did not start the race within %.0f s: it starts "
                            "without it",
                            static_cast<double>(kStartHoldLimit));
            if (playing || m_bStartReleased || m_fStartHeld >= kStartHoldLimit) {
                m_bStartReleased = true;
                if (cur < 7) {
                    m_fStageTime = 7.0f;
                    prev = 6;
                    cur = 7;
                    SetStartCameraMode();
                }
            } else if (m_fStageTime > 6.0f) {
                m_fStartHeld += m_fStageTime - 6.0f;
                m_fStageTime = 6.0f;
                cur = 6;
                client->SendPlayerData(6);
            }
            t = m_fStageTime;
        }
        if (t > 6.0f) SetEffectSounds(true);
        struct SCount {
            int second;
            const char* text;
            const char* sound;
        } static const counts[] = {{6, "COCKPIT_START_5", "SND_C_START_3"},
                                   {7, "COCKPIT_START_4", "SND_C_START_3"},
                                   {8, "COCKPIT_START_3", "SND_C_START_3"},
                                   {9, "COCKPIT_START_2", "SND_C_START_2"},
                                   {10, "COCKPIT_START_1", "SND_C_START_1"}};
        for (const SCount& c : counts)
            if (prev == c.second && cur > c.second) Message(c.text, 0.9f, c.sound);
        if (t >= 12.0f) {
            if (t > 50.0f) SetStartCameraMode();
            Message("COCKPIT_START_GO", 3.0f, "SND_C_START_GO");
            // Scripted walks wait for this line: a network race's start follows the server's
            // real time, which no count of frames measures on a loaded machine.
            g_Log.Debug("CMWorld race started");
            SetRaceStage(kStageRace);
            if (world) {
                world->m_fWorldTime = 0.0f;
                world->m_fCountdown = 1e-10f;
            }
            SetOpponentsFire(false);
        }
        break;
    }
    case kStageRace: {
        if (t > 10.0f) {
            if (!m_bWeaponsAllowed) {
                if (!hooks.IsExternalCamera()) hooks.PlaySound("SND_C_WEAPONS_ALLOWED");
                m_bWeaponsAllowed = true;
            }
            SetOpponentsFire(true);
        }
        if (!m_bWeaponsAllowed) {
            const float before = m_fWeaponsCountdown;
            m_fWeaponsCountdown = 10.0f - t;
            if (m_fWeaponsCountdown < 2.0f && (static_cast<int>(m_fWeaponsCountdown * 4.0f) & 1) != 0 &&
                (static_cast<int>(before * 4.0f) & 1) == 0 && !hooks.IsExternalCamera())
                hooks.PlaySound("SND_C_WEAPONS_ALLOWED");
        }
        IGliderObj* player = world ? world->GetPlayerGlider() : nullptr;
        CTournament* tour = GetTournament();
        if (CWorld::StreamMode() == kNetRecord && player && tour) {
            // The lap fraction is the player's relative road position.
            const float D = player->GetRoadDistance();
            const D3DXVECTOR3 p = player->GetPosition();
            const int gates = std::min<int>(std::max(tour->m_iGateCount, 0), CTournament::kMaxGates + 1);
            for (int i = 0; i < gates; ++i) {
                SCheckpointGate& g = tour->m_Gates[i];
                if (g.bPassed || g.bMissed) continue;
                if (g.fRoadPosition - 0.001f > D) continue;
                const float dx = p.x - g.vCentre[0], dy = p.y - g.vCentre[1], dz = p.z - g.vCentre[2];
                if (dx * dx + dy * dy + dz * dz < g.fRadius2) {
                    g.bPassed = 1;
                    g.bMissed = 0;
                    Message("COCKPIT_LAP_CHECKPOINT", 3.0f, "SND_C_MESSAGE");
                } else if (D >= g.fRoadPosition) {
                    g.bMissed = 1;
                    Message("COCKPIT_LAP_CHECKPOINT_FAIL", 3.0f, "SND_C_MESSAGE");
                    m_bPenalty = true;
                    m_fPenaltyTime = 1.0f;
                }
            }
        }
        if (m_bPenalty) {
            m_fPenaltyTime -= dt;
            if (m_fPenaltyTime <= 0.0f) {
                m_bPenalty = false;
                if (player) player->Respawn(0);
            }
        }
        if (player && player->GetLap() == world->m_iLapCount && player->GetRoadDistance() > 0.9f)
            SetOpponentsFire(false);
        if (ReplayRanOut()) SetRaceStage(kStageReplayOver);
        break;
    }
    case kStageFinish: {
        if (t > 2.0f && !m_bFinishCamera) {
            m_bFinishCamera = true;
            bool allDone = world != nullptr;
            if (world)
                for (CMech* mech : world->GetMechs()) allDone = allDone && (mech->finished || mech->destroyed);
            if (allDone && t > 10.0f) {
                GetRaceExitRequest().bRequested = true;
            } else if (IObjectList* list = world ? world->GetObjectList() : nullptr) {
                if (CGameObj* camera = list->FindObject(SNameID("CAMERA_FINISH"), SNameID(kAllObjectManager))) {
                    hooks.SetCameraMode(2);
                    hooks.AssignCameraTransform(camera->transform.matrix);
                }
            }
        }
        if (t < 2.0f) {
            hooks.SetCameraMode(3);
            if (IRoadEngine* road = g_XqEngine.m_pRoadEngine) {
                const int sector = road->GetFinishSector();
                D3DXVECTOR3 p, dir;
                road->GetCoordFromPosition(p, 1.0f, sector, false);
                road->GetDirectionFromPosition(dir, 1.0f, sector);
                D3DXVECTOR3 d = dir, s;
                D3DXVec3Normalize(&d, &d);
                const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
                D3DXVec3Cross(&s, &d, &up);
                D3DXVec3Normalize(&s, &s);
                D3DXMATRIX m;
                D3DXMatrixIdentity(&m);
                m._41 = p.x + 150.0f * d.x + 80.0f * s.x;
                m._42 = p.y + 150.0f * d.y + 80.0f * s.y;
                m._43 = p.z + 150.0f * d.z + 80.0f * s.z + 40.0f;
                hooks.AssignCameraTransform(m);
            }
        }
        if (t > 15.0f && CWorld::StreamMode() != kNetLive) {
            GetRaceExitRequest().bRequested = true;
            CompleteResults();
        }
        break;
    }
    case kStageGameOver:
        if (t > 10.0f) {
            GetRaceExitRequest().bRequested = true;
            g_fGameTimeScale = 1.0f;
        }
        break;
    default:
        break;
    }
    XCATCH("CMWorld::RunRaceStage")
}

void CMWorld::SetRaceStage(int stage) {
    XTRY
    IRaceHooks& hooks = GetRaceHooks();
    m_iStage = stage;
    m_fStageTime = 0.0f;
    m_bFinishCamera = false;
    switch (stage) {
    case kStageStart:
        m_fStartHeld = 0.0f;
        m_bStartReleased = false;
        hooks.ClearMessages();
        if (CWorld::StreamMode() == kNetLive) {
            if (CXqNetClient2* client = CXqNetClient2::GetInstance()) {
                if (CWorld* world = World()) world->SendNetData();
                client->SendObjectData();
            }
        }
        break;
    case kStageFinish: {
        CWorld* world = World();
        int place = world ? world->GetMechPosition(world->GetPlayerGlider()) : 1;
        if (place < 1) place = 1;
        char key[32];
        std::snprintf(key, sizeof(key), "COCKPIT_FINISH_%d", place);
        const bool won = GetTournament() && GetTournament()->m_bWon;
        Message(key, 3.0f, won ? "SND_C_FINISH_WIN" : "SND_C_FINISH");
        hooks.StopMusic(0.5f);
        hooks.PlayMusic(won ? "MUS_WIN" : "MUS_LOSE", 0.5f);
        if (CWorld::StreamMode() != kNetLive) StartSlowMotion(0.1f, 0.01f, 4.0f, 0.5f, 1.0f, 1.0f);
        break;
    }
    case kStageGameOver:
        Message("COCKPIT_GAME_OVER", 3.0f, "");
        m_fSlowTarget = 0.0f;
        m_fSlowElapsed = 0.0f;
        m_fRampIn = 5.0f;
        m_fHold = 5.0f;
        m_fRampOut = 1.0f;
        m_fSlowStart = 1.0f;
        m_fSlowEnd = 1.0f;
        hooks.StopMusic(2.0f);
        break;
    default:
        break;
    }
    XCATCH("CMWorld::SetRaceStage")
}

float CMWorld::OverlayAlpha(int stage, float t, bool liveNetwork) {
    switch (stage) {
    case kStageStart:
        if (t < 1.0f) return 1.0f - t;
        if (t < 5.0f) return 0.0f;
        if (t < 6.0f) return t - 5.0f;
        return liveNetwork && t < 7.0f ? 7.0f - t : 0.0f;
    case kStageGameOver:
        return t < 5.0f ? 0.0f : std::min((t - 5.0f) * 0.2f, 1.0f);
    case kStageReplayOver:
        return t <= 1.5f ? t / 1.5f : 1.0f;
    default:
        return 0.0f;
    }
}

void CMWorld::PrepareRender() {
    XTRY
    // The visible objects register their lights below; a prepare without a step between (the
    // legacy pause menu prepares the race behind it every frame) would otherwise add them
    // again each time until the array overflows.
    g_LightWare.DisableLights();
    g_LightWare.ClearLights();
    if (CWorld* world = World())
        if (auto* camera = dynamic_cast<ICameraObject*>(world->GetCamera())) camera->Update();
    // The terrain picks its cells, levels and detail layer for the camera that draws them.
    g_Location.SetView(g_RenderCamera);
    g_Location.PreRender();
    if (CWorld* world = World())
        if (IObjectList* list = world->GetObjectList()) list->CheckVisibility(true);
    XCATCH("CMWorld::PrepareRender")
}

void CMWorld::Render() {
    XTRY
    // The frame has just drawn the scene through the renderer; the stage's overlay goes over it.
    const float alpha = OverlayAlpha(m_iStage, m_fStageTime, CWorld::StreamMode() == kNetLive);
    if (alpha == 0.0f) return;
    GetRaceHooks().DrawOverlay(alpha);
    // Paused, the cockpit's messages stand over the fade.
    if (auto* app = dynamic_cast<CXqApp*>(g_pApp); app && app->m_bPaused && app->m_pRenderer)
        app->m_pRenderer->DrawOverlay(true);
    XCATCH("CMWorld::Render")
}

void CMWorld::UpdateListener() {
    XTRY
    CWorld* world = World();
    auto* camera = world ? dynamic_cast<ICameraObject*>(world->GetCamera()) : nullptr;
    if (!camera || !g_pSoundManager) return;
    // The camera's third column looks ahead, its second is up.
    const D3DXMATRIX& m = camera->transform.matrix;
    g_pSoundManager->SetListener(camera->GetPosition(), D3DXVECTOR3(m._13, m._23, m._33), D3DXVECTOR3(m._12, m._22, m._32));
    // The manager's own Commit: its frame processing starts, moves, fades and frees the race's
    // sources and then commits the listener; the device's alone would leave them all queued.
    g_pSoundManager->Commit();
    XCATCH("CMWorld::UpdateListener")
}

void CMWorld::ReplaySaveToStream(CMemoryStream& out) { replay::ReplaySaveToStream(out); }

bool CMWorld::ReplayLoadToStream(CMemoryStream& in) {
    return replay::ReplayLoadToStream(in, [] { return g_XqEngine.RecreateWorld(); });
}
