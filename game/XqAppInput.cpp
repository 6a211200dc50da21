// The input step of the race frame: skipping the start, pause, views, steering and throttle,
// gamma; the developer keys unlocked by typed sequences.
#include <cmath>
#include <cstdio>

#include "engine/BasePath.h"
#include "engine/FrameTimer.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/math/ScalarOps.h"
#include "game/GameAccaunt.h"
#include "game/InputConfig.h"
#include "game/MWorld.h"
#include "game/RaceHooks.h"
#include "game/Tournament.h"
#include "game/XqApp.h"
#include "game/XqAppEvent.h"
#include "presentation/Messager.h"
#include "game/XqEngine.h"
#include "graphics/Graphic.h"
#include "objects/CameraObject.h"
#include "objects/Glider.h"
#include "objects/NetStream.h"
#include "objects/World.h"
#include "objects/equipment/MechConfig.h"
#include "objects/equipment/MechEqp.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/GunManager.h"
#include "objects/equipment/MissileManager.h"
#include "platform/WinIni.h"
#include "platform/WinTime.h"

namespace {

// The time in milliseconds during which a second press confirms leaving. The same value, divided
// by 1000, sets how long the question stays on screen, so the two can't drift apart.
constexpr DWORD kLeaveConfirmMs = 5000;
DWORD s_dwLeaveAskedAt = 0;
// Kept apart from the time because 0 is a valid tick count: the time alone couldn't tell "never
// asked" from "asked at 0".
bool s_bLeaveAsked = false;

// Keys of the unified numbering.
constexpr int kKeyEscape = 1, kKeySpace = 57, kKeyJoy1 = 513, kKeyF1 = 59, kKeyF2 = 60, kKeyF3 = 61, kKeyF4 = 62,
              kKeyF5 = 63, kKeyF6 = 64, kKeyF10 = 68, kKeyF11 = 87, kKeyF12 = 88, kKeyLShift = 42, kKeyRShift = 54,
              kKeyLBracket = 26, kKeyRBracket = 27, kKeyDelete = 211, kKeyBackspace = 14, kKeyRCtrl = 157;

// Both toggles live between frames, outside the control state. Nothing in the input step resets
// them at a race start; besides its key, cruise also ends on a negative drive.
bool s_bAlwaysRun = false;
bool s_bCruise = false;

bool Pressed(int code) { return g_InputConfig.IsKeyPressed(code); }
bool Held(int code) { return g_InputConfig.IsKeyDown(code); }

// Looked up anew for each use, since the player's glider can vanish between frames. Callers must
// expect null: no world, no player glider, another type, or one already marked as gone.
CGliderObj* PlayerGlider() {
    CWorld* world = g_XqEngine.m_pWorld;
    // A glider deleted in this frame is gone for the rest of it.
    CGliderObj* glider = world ? dynamic_cast<CGliderObj*>(world->GetPlayerGlider()) : nullptr;
    return glider && glider->exists ? glider : nullptr;
}

ICameraObject* Camera() {
    CWorld* world = g_XqEngine.m_pWorld;
    return world ? dynamic_cast<ICameraObject*>(world->GetCamera()) : nullptr;
}

// The mode is held twice, by the race hooks and by the camera itself, and both must agree: the key
// handling and the frame's field of view read the hooks' copy. Without a camera the hooks' copy is
// still set.
void SetCameraMode(int mode) {
    GetRaceHooks().SetCameraMode(mode);
    if (ICameraObject* camera = Camera()) camera->SetMode(mode);
}

}  // namespace

// The drive of the frame from the control state: cruise holds 1, run xor always-run makes 2.
float DriveFromControls(float drive, bool run, bool alwaysRun, bool& cruise) {
    // Cruise is cleared before it is applied, so pulling back ends it in the same frame, and for
    // later frames too, as the caller's flag is passed by reference.
    if (drive < 0.0f) cruise = false;
    if (cruise) drive = 1.0f;
    // Comes last and overrides the value so far. With cruise on and run held the drive goes 1,
    // then 2; with always-run on as well, the two cancel out and it stays 1.
    if (run != alwaysRun) drive = 2.0f;
    return drive;
}

// The steering state after one frame; turnLeft receives the glider's turn input.
float SteerStep(float state, float turn, float yaw, float dt, bool autoRotate, float& turnLeft) {
    // The state carries mouse yaw between frames, while the key turn is only borrowed for this
    // one. From 0 with turn 1 and no yaw, h is -0.5, turnLeft becomes 1, and adding the 0.5 back
    // leaves 0.
    float h = state - (turn * 0.5f + yaw * 0.01f);
    // Limiting h before turnLeft is taken keeps the turn input within -1..1, however far the mouse
    // moved.
    if (std::fabs(h) > 0.5f) h = h > 0.0f ? 0.5f : -0.5f;
    turnLeft = h * -2.0f;
    h += turn * 0.5f;
    // With auto-rotate on, a deflection of 0.2 or more is kept, so the glider goes on turning with
    // the mouse at rest. A yaw of 30 from 0 gives h = -0.3 and turnLeft 0.6, and -0.3 stays.
    // Smaller deflections, or any with auto-rotate off, are damped.
    if (!(std::fabs(h) >= 0.2f && autoRotate)) Damp(&h, dt, 4.0f, 1e10f);
    return h;
}

// The gamma step for this frame's F11/F12 (F12 wins), within -10..10.
int GammaStep(int gamma, bool f11, bool f12) {
    // At a limit the result equals the input (10 with F12 stays 10), which the caller takes as no
    // change, so it neither sets the ramp nor writes the setting again.
    if (f12) return std::min(gamma + 1, 10);
    if (f11) return std::max(gamma - 1, -10);
    return gamma;
}

// Not a pure query: it may reload the launcher. The caller tests the mine key first, so this
// happens only in a frame where a mine is asked for.
bool MineReady(CMechEqp& eqp) {
    CGun& launcher = eqp.launcher2;
    // Empty, it loads from the carried missiles first (CGliderObj::Fire does the same).
    if (launcher.charge < 1.0f) eqp.UpdateAmmo(true, false);
    // Tested again because the reload may have found nothing to load. A charge below 1 is not a
    // whole shot.
    if (launcher.charge < 1.0f || launcher.projectileId.IsEmpty()) return false;
    CMissileManager* missiles = GetMissileManager();
    SNameID id = launcher.projectileId;
    const auto* r = missiles ? static_cast<const SMissileRecord*>(missiles->GetData(id)) : nullptr;
    return r && r->Type == 9;
}

// Works by changing the glider's aim for the calls to Fire and then putting it back, so neither
// centre fire nor a mine's downward direction leaks into later aiming. The equipment test must
// stay ahead of the first change.
void FireFromControls(CGliderObj& glider, const SControlState& c, bool centerFire) {
    XTRY
        CMechEqp* eqp = glider.GetMech() ? glider.GetMech()->GetMechEqp() : nullptr;
        if (!eqp) return;
        // 1.
        const D3DXVECTOR3 saved = glider.fireDirection;
        const bool savedFixed = glider.fireDirectionFixed;
        // Centre fire replaces the aim with the glider's own forward axis for all the triggers
        // below.
        if (centerFire) {
            D3DXVECTOR3 L, U, F;
            glider.Axes(L, U, F);
            glider.fireDirection = F;
            glider.fireDirectionFixed = true;
        }
        // 2. A gun's fire type is its record's Type: 0 the main trigger, 1 the alternative.
        auto fireType = [](const CGun& gun) { return gun.assigned && gun.record ? gun.record->Type : -1; };
        // Two guns of type 0 fire together on the main trigger. An empty mount gives type -1 and
        // so matches neither trigger.
        if (c.bFire) {
            if (fireType(eqp->gun1) == 0) glider.Fire(0, 1.0f, 0.0f);
            if (fireType(eqp->gun2) == 0) glider.Fire(1, 1.0f, 0.0f);
        }
        if (c.bFireAlt && fireType(eqp->gun2) == 1) glider.Fire(1, 1.0f, 0.0f);
        if (c.bRocket) glider.Fire(2, 1.0f, 0.0f);
        if (c.iBomb != 0) glider.Fire(3, 1.0f, 0.0f);
        // 3. A mine is laid, not thrown: straight down with no push.
        if (c.bMine && MineReady(*eqp)) {
            // The mine shares slot 3 with the bomb; only the direction and the zero second
            // argument differ. It comes after the other triggers so that they still use the normal
            // aim.
            glider.fireDirection = D3DXVECTOR3(0.0f, 0.0f, -10.0f);
            glider.fireDirectionFixed = true;
            glider.Fire(3, 0.0f, 0.0f);
        }
        // 4.
        glider.fireDirection = saved;
        glider.fireDirectionFixed = savedFixed;
    XCATCH("Weapons")
}

// Index 0 adds money, 1 toggles the developer keys together with damage immunity, 3 opens the
// configuration keys for good. Other indices do nothing, and a player without equipment still gets
// the flags.
void CXqApp::OnCheat(int index) {
    XTRY
        CWorld* world = g_XqEngine.m_pWorld;
        CMech* mech = world ? world->GetPlayerMech() : nullptr;
        CMechEqp* eqp = mech ? mech->GetMechEqp() : nullptr;
        switch (index) {
        case 0:
            if (eqp) eqp->cargo.money += 1000000.0f;
            break;
        case 1:
            m_bDeveloper = !m_bDeveloper;
            if (eqp) eqp->damageFactor = m_bDeveloper ? 0.0f : 1.0f;
            break;
        case 3:
            m_bGliderSwitch = true;
            break;
        default:
            break;
        }
    XCATCH("CXqApp::OnCheat")
}

// The paused race's cursor and its in-race panel, run once with the cursor position.
void CXqApp::RunPausedPanel() {
    XTRY
        m_bCursorShown = true;
        // Stays at the top left corner when there is no input device, so the panel still runs.
        POINT cursor{0, 0};
        if (g_pInput) g_pInput->GetCursorPos(&cursor);
        if (CMessager* log = GetMessager()) log->RunPanel(cursor.x, cursor.y);
    XCATCH("Cursor")
}

// Reads the devices, then acts in order of precedence: text capture, skip or pause, views,
// driving, weapons. Each early return drops the later steps for this frame. The frame calls it
// before the world step, so the world runs on this frame's controls.
void CXqApp::ProcessInput() {
    XTRY
        // 1.
        g_InputConfig.ProcessInput(true);
        ProcessDeveloperKeys();
        const SControlState& c = g_InputConfig.GetState();
        // Typed characters belong to the paused panel's text line: no race key acts meanwhile.
        if (m_bTextCapture && m_bPaused) {
            RunPausedPanel();
            return;
        }
        CMWorld* race = m_pRaceWorld;
        CGliderObj* glider = PlayerGlider();
        // The change-ammunition key puts the launchers' missiles at the back of the cargo and
        // loads the next of each kind; a glider shot down keeps what it carries, as its triggers do.
        if (c.bChangeAmmo && glider && glider->controlsEnabled && glider->GetMech())
            if (CMechEqp* eqp = glider->GetMech()->GetMechEqp()) eqp->UpdateAmmo(true, true);
        const bool live = CWorld::StreamMode() == kNetLive;
        // Without a race world the stage counts as the start, so the driving and weapon steps are
        // not reached.
        const int stage = race ? race->m_iStage : CMWorld::kStageStart;
        // 2.
        if (CMechEqp* eqp = glider && glider->GetMech() ? glider->GetMech()->GetMechEqp() : nullptr;
            eqp && eqp->gun2.assigned && eqp->gun2.record && eqp->gun2.record->Type == 1 && eqp->gun2.IsShooting())
            g_InputConfig.PlayFFEffect("ShotHeavy", 1);
        // 3.
        const bool skip = Pressed(kKeyEscape) || Pressed(kKeySpace) || Pressed(kKeyJoy1);
        // Outside the race stage these keys are used up here even in a live net race, where they
        // skip nothing, so Escape opens the pause menu or asks to leave only during the race
        // itself.
        if (skip && stage != CMWorld::kStageRace) {
            if (!live && race) {
                if (stage == CMWorld::kStageStart) {
                    // The stage clock is only moved forward: at 3 seconds it jumps to 8, at 9 it
                    // is left alone. The camera is set along with it, since the skipped part would
                    // otherwise leave its own view on.
                    if (race->m_fStageTime < 8.0f) {
                        race->m_fStageTime = 8.0f;
                        if (GetRaceHooks().GetCameraMode() != 1) {
                            CGameAccaunt* profile = CurrentProfile();
                            SetCameraMode(profile && profile->m_iViewMode != 0 ? 1 : 0);
                        }
                    }
                } else {
                    race->m_fStageTime = 100.0f;
                }
            }
        } else if (Pressed(kKeyF10) || Pressed(kKeyEscape)) {
            // 4.
            if (live) {
                // The others race on, so nothing pauses: a first press asks, a second one within
                // a few seconds leaves, and the others' standings show that this player left.
                if (!AskedToLeaveNetRace()) return;
                LeaveNetRace();
                return;
            }
            // True means the race is being left, so the rest of the input is dropped. Otherwise
            // the music is matched to the situation after the menu.
            if (RunPauseMenu()) return;
            m_Music.AnalizeMusicSituation(*this);
        }
        // 5.
        if (m_bFreeCamera) {
            static const int kViews[4][2] = {{kKeyF3, 3}, {kKeyF4, 4}, {kKeyF5, 5}, {kKeyF6, 2}};
            for (const auto& v : kViews)
                if (Pressed(v[0])) SetCameraMode(v[1]);
        }
        // 6.
        ProcessViewKeys();
        // 7.
        if (stage != CMWorld::kStageRace) {
            // Cleared on each such frame, so no throttle from before carries on into the start or
            // the finish.
            if (glider) glider->Traction(0.0f);
            return;
        }
        SControlState& state = g_InputConfig.State();
        // 8.
        if (c.bRespawn && glider) glider->Respawn(1);
        if (c.bAlwaysRun) s_bAlwaysRun = !s_bAlwaysRun;
        if (c.bCruise) s_bCruise = !s_bCruise;
        float drive = DriveFromControls(c.fDrive, c.bRun != 0, s_bAlwaysRun, s_bCruise);
        // The frame has not yet applied pause or the time scale when input runs, so this is real
        // time: the free camera still moves while the race is paused.
        const float dt = g_FrameTimer.m_fFrameTime;
        // 9.
        const int mode = GetRaceHooks().GetCameraMode();
        // Tested before the pause, which lets the free camera fly over a frozen race instead of
        // handing the cursor to the panel.
        if (m_bFreeCamera && (mode == 2 || mode == 3)) {
            state.fTurn += c.fYawInput * 0.1f;
            state.fPitchTurn += c.fPitchInput * 0.1f;
            if (Held(kKeyLShift) || Held(kKeyRShift)) drive *= 10.0f;
            if (ICameraObject* camera = Camera()) {
                camera->TurnHorizontal(state.fTurn, dt);
                camera->TurnVertical(state.fPitchTurn, dt);
                camera->MoveForward(drive, dt);
                if (c.fStrafe != 0.0f) camera->MoveSide(c.fStrafe, dt);
            }
        } else if (m_bPaused) {
            // 10.
            RunPausedPanel();
            // A paused race ends here, before gamma, target choice and weapons.
            return;
        } else if (glider) {
            // 11.
            XTRY
                float turnLeft = 0.0f;
                m_fSteering = SteerStep(m_fSteering, c.fTurn, c.fYawInput, dt, g_InputConfig.m_bMouseAutoRotate, turnLeft);
                glider->TurnLeft(turnLeft);
                glider->TurnUp(0.0f);
                // Compared before and after the new traction, so the effect plays once on crossing
                // 1 and not on each frame of a held boost.
                const bool boostBefore = glider->tractionInput > 1.0f;
                glider->Traction(drive);
                if (!boostBefore && glider->tractionInput > 1.0f) g_InputConfig.PlayFFEffect("Boost", 1);
                glider->Breaks(c.bBrake ? 1.0f : 0.0f);
                if (c.bJumpPressed) glider->Jump(1.0f);
            XCATCH("Moving")
        }
        // 12.
        const int gamma = GammaStep(m_iGamma, Held(kKeyF11), Held(kKeyF12));
        // The keys are read as held, so gamma moves one step per frame; each real change is
        // applied, saved and shown.
        if (gamma != m_iGamma) {
            m_iGamma = gamma;
            // The rebuilt ramp is applied here: building it alone would change nothing on screen.
            D3DGAMMARAMP ramp;
            Graphic::MakeGammaRamp(gamma, &ramp);
            if (graph.GetDevice()) graph.GetDevice()->SetGammaRamp(0, &ramp);
            char value[16];
            std::snprintf(value, sizeof(value), "%d", gamma);
            const std::string ini = std::string(g_szBaseFolder) + "DATA\\CONFIG\\cfg.ini";
            WritePrivateProfileStringA("CONFIG", "Gamma", value, ini.c_str());
            char line[32];
            std::snprintf(line, sizeof(line), "Gamma=%d", gamma);
            if (CMessager* log = GetMessager()) log->AddMessage(nullptr, 1, line);
        }
        // 13.
        if (c.bSelect && glider) glider->ChangeTarget();
        if (c.bNightLight)
            if (CWorld* world = g_XqEngine.m_pWorld) world->m_bNightLight = !world->m_bNightLight;
        // 14.
        if (glider && race && race->m_bWeaponsAllowed) FireFromControls(*glider, c, g_InputConfig.m_bCenterFire);
    XCATCH("CXqApp::ProcessInput")
}

// Runs in every stage, before the driving step. The view chosen here is stored in the profile,
// from which skipping the start picks its camera.
void CXqApp::ProcessViewKeys() {
    XTRY
        const SControlState& c = g_InputConfig.GetState();
        // 1.
        if (c.bPause) TogglePause();
        // 2. The back look follows BACKLOOK held; a change settles the camera at once.
        if (CWorld* world = g_XqEngine.m_pWorld)
            if (auto* camera = dynamic_cast<CCameraObject2*>(world->GetCamera())) {
                const bool back = c.bBackLook != 0;
                if (camera->rearView != back) {
                    camera->rearView = back;
                    camera->Run(10.0f);
                }
            }
        // 3.
        CGameAccaunt* profile = CurrentProfile();
        const int mode = GetRaceHooks().GetCameraMode();
        if (c.bChangeView) {
            // A toggle between 0 and 1; from any other mode it returns to 0.
            const int next = mode == 0 ? 1 : 0;
            SetCameraMode(next);
            if (profile) profile->m_iViewMode = next == 1 ? 1 : 0;
            CCameraObject2::viewFlag = !CCameraObject2::viewFlag;
        }
        // 4.
        if (Pressed(kKeyF1) && GetRaceHooks().GetCameraMode() != 0) {
            SetCameraMode(0);
            if (profile) profile->m_iViewMode = 0;
            CCameraObject2::viewFlag = false;
        }
        if (Pressed(kKeyF2) && GetRaceHooks().GetCameraMode() != 1) {
            SetCameraMode(1);
            if (profile) profile->m_iViewMode = 1;
            CCameraObject2::viewFlag = false;
        }
    XCATCH("CXqApp::ProcessViewKeys")
}

// Both key groups stay dead until OnCheat sets their flag, and both need a living player glider.
void CXqApp::ProcessDeveloperKeys() {
    XTRY
        CGliderObj* glider = PlayerGlider();
        if (!glider) return;
        // 1.
        if (m_bGliderSwitch && (Pressed(kKeyLBracket) || Pressed(kKeyRBracket))) {
            CMechConfigManager* configs = g_XqEngine.m_pConfigs;
            const int count = configs ? configs->GetCount() : 0;
            CMechEqp* eqp = glider->GetMech() ? glider->GetMech()->GetMechEqp() : nullptr;
            if (count > 1 && eqp) {
                int current = 0;
                SNameID id = eqp->configId;
                current = configs->FindID(id);
                // A configuration missing from the list counts as the first one.
                if (current < 0) current = 0;
                // Adding count keeps the step back from going negative. With 5 configurations,
                // back from 0 gives (5 + 0 - 1) % 5 = 4, and forward from 4 gives 10 % 5 = 0.
                const int next = (count + current + (Pressed(kKeyRBracket) ? 1 : -1)) % count;
                // Saved and restored around the change, so switching can't give controls to a
                // glider that had them off, or take them away.
                const bool keep = glider->controlsEnabled;
                glider->SetConfiguration(configs->GetItem(next).id);
                glider->controlsEnabled = keep;
                eqp->UpdateAmmo(true, false);
            }
        }
        // 2.
        if (m_bDeveloper) {
            const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
            if (Pressed(kKeyDelete) && glider->target) glider->target->Damage(1e8f, &up, 8, 0, glider, 0, 0);
            if (Held(kKeyBackspace)) {
                // Applied on each frame the key is held: 50 at a time with right Ctrl for gradual
                // damage, otherwise enough to destroy at once.
                glider->Damage(Held(kKeyRCtrl) ? 50.0f : 1e8f, &up, 8, 0, glider, 0, 0);
                if (CMechEqp* eqp = glider->GetMech() ? glider->GetMech()->GetMechEqp() : nullptr) eqp->shieldEnergy = 0.0f;
            }
            // End places the glider at the big map's marked point once the big map exists.
        }
    XCATCH("CXqApp::ProcessDeveloperKeys")
}

bool CXqApp::AskedToLeaveNetRace() {
    XTRY
        const DWORD now = GetTickCount();
        // The unsigned difference stays right when the tick count wraps: asked at 4294966296 and
        // pressed again at 1000 gives 2000 ms, within the limit.
        if (s_bLeaveAsked && now - s_dwLeaveAskedAt <= kLeaveConfirmMs) {
            // One question allows one leave; the next press asks again.
            s_bLeaveAsked = false;
            return true;
        }
        // A first press and one that came too late end up here alike: the late one starts a new
        // question and a new time window.
        s_bLeaveAsked = true;
        s_dwLeaveAskedAt = now;
        GetRaceHooks().AddMessage("INT_NET_LEAVE_ASK", kLeaveConfirmMs / 1000.0f, "SND_C_MESSAGE");
        return false;
    XCATCH("CXqApp::AskedToLeaveNetRace")
}

void CXqApp::LeaveNetRace() {
    XTRY
        CMWorld* race = m_pRaceWorld;
        CWorld* world = g_XqEngine.m_pWorld;
        CMech* own = world ? world->GetPlayerMech() : nullptr;
        // A player who has finished, or already left, keeps the recorded result; only the stage
        // change below still happens.
        if (own && !own->finished && !own->left) {
            own->left = true;
            // The race so far is this player's result, not an empty one.
            if (m_pRaceEvents) m_pRaceEvents->RecordRaceResult(false);
            if (CGliderObj* glider = PlayerGlider()) glider->SendEvent(kGliderEventLeft, nullptr, 0);
        }
        // Leaving goes through the finish stage rather than ending at once: in a live race the
        // frame shows the net finish after 3 seconds of that stage and then raises the exit.
        if (race) race->SetRaceStage(CMWorld::kStageFinish);
    XCATCH("CXqApp::LeaveNetRace")
}
