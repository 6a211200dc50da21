// Warning sounds and race music: the situation analysis of the race frame, the choice of the
// race music, pausing and the application's focus.
#include "game/XqAppSound.h"

#include <cmath>

#include "audio/MusicMng.h"
#include "audio/SoundManager.h"
#include "engine/FrameTimer.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "engine/RaceExitRequest.h"
#include "game/GameAccaunt.h"
#include "game/MWorld.h"
#include "game/RaceHooks.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "presentation/Messager.h"
#include "presentation/Renderer.h"
#include "objects/NetStream.h"
#include "objects/World.h"
#include "objects/equipment/GunManager.h"

// Turns the state of the player's equipment into warning sounds and decides which music runs in a
// race. For the warnings, ProcessingSoundScheme copies the live equipment into plain data,
// StepSoundScheme compares it with the bits kept in m_uSoundScheme, and the sounds it returns are
// played or stopped. The music follows m_iRaceStep: SelectRaceMusic sets it to 0,
// AnalizeMusicSituation raises it to 1 and 2, and OnActivate lowers 2 to 1 so that stopped music
// can start again. Both rest on remembered state, so whoever silences a loop or the music must
// also reset its bit or step.
float g_fShieldHitIndicator = 0.0f;

namespace {

bool IsGliderViewMode(int mode) { return mode == 0 || mode == 1 || mode == 6; }

constexpr float kRapidRate = 0.83f;

}  // namespace

// Works by edges: this frame's conditions are compared with the old scheme word, and the new word
// goes back to the caller, who has to pass it in next frame. It reads nothing but its arguments,
// and out is appended to, never cleared.
std::uint32_t StepSoundScheme(std::uint32_t scheme, float& lastShield, const SSchemeInput& in,
                              std::vector<SSchemeSound>& out) {
    // 1. Weapons.
    std::uint32_t bits = 0;
    for (int i = 0; i < 2; ++i) {
        const SSchemeGun& g = in.guns[i];
        const std::uint32_t overheated = XQ_SCHEME_OVERHEATED_1 << i, near = XQ_SCHEME_NEAR_OVERHEAT_1 << i;
        if (g.bHasRecord && g.fTFire > 3.0f) {
            if (g.bOverheated) bits |= overheated;
            else if (g.fHeatReserve < 0.15f) bits |= near;
        }
        // Ready needs a fully reloaded gun, exactly 1.0, whose rate is at most kRapidRate. A
        // faster gun would otherwise turn the bit on and off with its shots and repeat the sound.
        if (g.bHasRecord && !g.bVType && g.fRateOfFire <= kRapidRate && g.fReloadState == 1.0f)
            bits |= XQ_SCHEME_READY_1 << i;
        // In the frame an overheat begins, the not-available bit is held back so the two warnings
        // don't sound together. If the gun still refuses in the next frame, the overheated bit is
        // already in scheme and the not-available sound follows then.
        const bool overheatStarts = (bits & overheated) && !(scheme & overheated);
        // Reason 3 counts only for guns at or below kRapidRate; any other non-zero reason counts
        // at every rate.
        if (!overheatStarts && g.bHasRecord && g.iState != 0 && (g.iState != 3 || g.fRateOfFire <= kRapidRate))
            bits |= XQ_SCHEME_NOT_AVAILABLE_1 << i;
    }
    static const struct {
        std::uint32_t bit;
        const char* sound;
    } kWeaponOrder[] = {{XQ_SCHEME_OVERHEATED_1, "SND_C_WEAPON_OVERHEAT"},
                        {XQ_SCHEME_OVERHEATED_1 << 1, "SND_C_WEAPON_OVERHEAT"},
                        {XQ_SCHEME_NEAR_OVERHEAT_1, "SND_C_WEAPON_OVERHEAT_WARN"},
                        {XQ_SCHEME_NEAR_OVERHEAT_1 << 1, "SND_C_WEAPON_OVERHEAT_WARN"},
                        {XQ_SCHEME_READY_1, "SND_C_WEAPON_READY"},
                        {XQ_SCHEME_READY_1 << 1, "SND_C_WEAPON_READY"},
                        {XQ_SCHEME_NOT_AVAILABLE_1, "SND_C_WEAPON_NA"},
                        {XQ_SCHEME_NOT_AVAILABLE_1 << 1, "SND_C_WEAPON_NA"}};
    // The table's order is the order of the sounds. A bit that turned off is cleared without a
    // sound, which is what lets the same warning play again later.
    for (const auto& w : kWeaponOrder) {
        if ((bits & w.bit) == (scheme & w.bit)) continue;
        if (bits & w.bit) out.push_back({w.sound, false, false});
        scheme = (scheme & ~w.bit) | (bits & w.bit);
    }
    // 2. Energy.
    if (in.fEnergy < 0.2406015f) {
        if (!(scheme & XQ_SCHEME_ENERGY_LOW)) {
            out.push_back({"SND_C_ENERGY_LOW", false, false});
            scheme |= XQ_SCHEME_ENERGY_LOW;
        }
    } else {
        scheme &= ~XQ_SCHEME_ENERGY_LOW;
    }
    // 3. Core damage.
    std::uint32_t core = 0;
    if (!in.bDestroyed)
        for (int i = 0; i < 5; ++i)
            if (in.fPartDamage[i] > 0.75f) core |= XQ_SCHEME_CORE_FIRST << i;
    const std::uint32_t coreMask = XQ_SCHEME_CORE_FIRST * 0x1F;
    // One sound per frame, however many parts crossed 0.75. With old bits 00001 and new bits 00011
    // the difference is 00010, so it plays; from 00011 to 00001 nothing is new and it stays
    // silent.
    if (core & ~(scheme & coreMask)) out.push_back({"SND_C_DAMAGE_CORE", false, false});
    scheme = (scheme & ~coreMask) | core;
    // 4. Critical damage.
    if (in.bCritical && !(scheme & XQ_SCHEME_CRITICAL)) {
        out.push_back({"SND_C_DAMAGE_CRITICAL_L", true, false});
        scheme |= XQ_SCHEME_CRITICAL;
    } else if (!in.bCritical && (scheme & XQ_SCHEME_CRITICAL)) {
        out.push_back({"SND_C_DAMAGE_CRITICAL_L", false, true});
        scheme &= ~XQ_SCHEME_CRITICAL;
    }
    // 5. Shield: the band is the one the shield fell out of, taken from the old value.
    const float v = in.fShield, p = lastShield;
    // Quarters are compared by truncation. From 0.6 to 0.45 gives 2 and 1, so band 2 plays the 50
    // sound; from 0.3 to 0.2 gives 1 and 0 and plays the 25 sound. A fall from above 0.05 to 0.05
    // or less is left out, and from a full 1.0 the band is 4, which has no sound.
    if (in.fShieldHit != 0.0f && static_cast<int>(4.0f * v) < static_cast<int>(4.0f * p) && !(v <= 0.05f && p > 0.05f)) {
        static const char* const kBands[4] = {nullptr, "SND_C_SHIELD_HIT_25", "SND_C_SHIELD_HIT_50",
                                              "SND_C_SHIELD_HIT_75"};
        const int band = static_cast<int>(4.0f * p);
        if (band >= 1 && band <= 3) out.push_back({kBands[band], false, false});
    }
    // Stored even when nothing played, so a loss that came without a hit isn't announced by a
    // later hit.
    lastShield = v;
    return scheme;
}

namespace {

// Without a record the record's fields keep their defaults, and bHasRecord being false keeps every
// weapon bit of that gun off.
SSchemeGun ReadGun(const CGun& gun) {
    SSchemeGun g;
    const SGunRecord* r = gun.record;
    g.bHasRecord = r != nullptr;
    if (r) {
        g.fTFire = r->TFire;
        g.bVType = r->VType;
        g.fRateOfFire = r->RateOfFire;
    }
    g.bOverheated = gun.overheated;
    g.fHeatReserve = gun.GetHeatReserve();
    g.fReloadState = gun.GetReloadState();
    g.iState = gun.failReason;
    return g;
}

bool SkipScheme(CWorld* world) {
    CMech* mech = world ? world->GetPlayerMech() : nullptr;
    IGliderObj* glider = mech ? mech->Object() : nullptr;
    if (!glider || mech->destroyed || glider->IsDead()) return true;
    return !IsGliderViewMode(GetRaceHooks().GetCameraMode());
}

}  // namespace

void CXqApp::ProcessingSoundScheme() {
    XTRY
        CWorld* world = g_XqEngine.m_pWorld;
        CSoundManager* sound = g_pSoundManager;
        if (SkipScheme(world)) {
            // The loop has to end when the player dies or leaves the glider views, and its bit
            // goes with it so that it can start again on return. The other bits stay, so a change
            // of camera doesn't repeat warnings already given.
            if ((m_uSoundScheme & XQ_SCHEME_CRITICAL) && sound) {
                SNameID critical("SND_C_DAMAGE_CRITICAL_L");
                sound->Stop(critical, false);
            }
            m_uSoundScheme &= ~XQ_SCHEME_CRITICAL;
            return;
        }
        CMechEqp* eqp = world->GetPlayerMech()->GetMechEqp();
        if (!eqp) return;
        SSchemeInput in;
        in.guns[0] = ReadGun(eqp->gun1);
        in.guns[1] = ReadGun(eqp->gun2);
        in.fEnergy = eqp->GetEnergy(0);
        const CXqEqp* parts[5] = {&eqp->gliderItem, &eqp->reactor, &eqp->engine, &eqp->reactor2, &eqp->engine2};
        for (int i = 0; i < 5; ++i) in.fPartDamage[i] = parts[i]->damage;
        in.bDestroyed = eqp->IsKilled();
        in.bCritical = eqp->IsHullCritical();
        in.fShield = eqp->GetShield(0);
        in.fShieldHit = g_fShieldHitIndicator;
        std::vector<SSchemeSound> sounds;
        m_uSoundScheme = StepSoundScheme(m_uSoundScheme, m_fLastShield, in, sounds);
        // Checked after the step, so the scheme word and the last shield advance without a sound
        // manager too.
        if (!sound) return;
        for (SSchemeSound& s : sounds) {
            SNameID id(s.key.c_str());
            if (s.bStop) sound->Stop(id, false);
            else sound->Play2D(id, s.bLoop);
        }
    XCATCH("CXqApp::ProcessingSoundScheme")
}

// PauseGame puts these bits into the scheme on resume, so guns that are already loaded don't
// announce themselves again. The rate isn't tested here: a bit set for a rapid gun is cleared
// silently by the next StepSoundScheme.
std::uint32_t CXqApp::ResumeReadyBits() {
    CWorld* world = g_XqEngine.m_pWorld;
    CMech* mech = world ? world->GetPlayerMech() : nullptr;
    CMechEqp* eqp = mech ? mech->GetMechEqp() : nullptr;
    if (!eqp) return 0;
    std::uint32_t bits = 0;
    const CGun* guns[2] = {&eqp->gun1, &eqp->gun2};
    for (int i = 0; i < 2; ++i)
        if ((!guns[i]->record || !guns[i]->record->VType) && guns[i]->GetReloadState() == 1.0f)
            bits |= XQ_SCHEME_READY_1 << i;
    return bits;
}

void CXqApp::AnalizeSituation() {
    XTRY
        m_Music.AnalizeMusicSituation(*this);
        ProcessingSoundScheme();
        if (m_pRenderer) m_pRenderer->m_iFrameMark = -1;
    XCATCH("CXqApp::AnalizeSituation")
}

void CXqApp_Music::AnalizeMusicSituation(CXqApp& app) {
    XTRY
        CMusicMng* music = g_pMusicMng;
        // 1. A silent manager (volume 0) is still asked: it plays nothing but tells what it would.
        if (!music || !music->IsSwitchedOn() || !app.m_bActive) return;
        // 2.
        const int code = GetRaceExitRequest().iCode;
        if ((code == 2 || code == 4 || code == 8) && CWorld::StreamMode() != kNetReplay) return;
        // 3. The player's own music, else the track's.
        SNameID wanted = m_Wanted.szID[0] != '\0' ? m_Wanted : g_XqEngine.m_Music.first;
        const bool needsSwitch = wanted.szID[0] != '\0' && !music->IsPlayed(wanted);
        // 4. The menus' music stops as the race starts; the race's music starts at the first race
        // frame after GO (the world's clock has already moved by then), once per start.
        // A replay behind the menus keeps the menus' music.
        const int state = app.m_iState;
        const bool racing = state == XQ_STATE_CHAMPIONSHIP_RACE || state == XQ_STATE_QUICK_RACE ||
                            state == XQ_STATE_NET_RACE || state == XQ_STATE_REPLAY;
        CMWorld* race = GetRaceWorld();
        if (!race || !racing) return;
        if (race->m_iStage == CMWorld::kStageStart) {
            // Step 0 means the start stage hasn't been handled, 1 that the old music was stopped,
            // 2 that the race music was started. The step makes StopMusic run once and not in each
            // frame of the stage.
            if (m_iRaceStep == 0) {
                m_iRaceStep = 1;
                music->StopMusic(2.0f);
            }
            return;
        }
        // A race that never shows the start stage comes here with step 0 and still gets its music.
        // While needsSwitch is false the step isn't raised, so the question is asked again next
        // frame.
        if (needsSwitch && m_iRaceStep < 2) {
            m_iRaceStep = 2;
            music->PlayMusic(wanted, 2.0f, true, 0.0f);
        }
    XCATCH("CXqApp_Music::AnalizeMusicSituation")
}

void CXqApp::LoadGlobalSound() {
    XTRY
        // The timed entries of the track's music record: sound, mean interval, mean length,
        // looped, and the window of hours.
        m_GlobalSound.Clear();
        const STrackMusic& music = g_XqEngine.m_Music;
        // Bounded by the array size as well as the count, so a count larger than the array can't
        // read past its end.
        for (int i = 0; i < music.iTimedCount && i < STrackMusic::kTimedSize; ++i) {
            const STimedMusic& t = music.timed[i];
            if (t.id.szID[0] == '\0') continue;
            SGlobalSoundEntry e;
            e.sound = SNameID(t.id.szID);
            // A NaN, infinite, zero or negative time becomes 0 before it reaches the scheduler.
            e.fInterval = std::isfinite(t.fLower) && t.fLower > 0.0f ? t.fLower : 0.0f;
            e.fDuration = std::isfinite(t.fUpper) && t.fUpper > 0.0f ? t.fUpper : 0.0f;
            e.bLooped = t.bFlag != 0;
            e.iStartHour = t.iValueA;
            e.iEndHour = t.iValueB;
            if (!m_GlobalSound.AddEntry(e)) {
                g_Log.Error("CXqApp::LoadGlobalSound the track has more than %d ambient sounds; the rest are left out",
                            CGlobalSound::kMaxEntries);
                break;
            }
        }
        m_GlobalSound.Schedule(static_cast<float>(g_FrameTimer.m_dElapsed));
    XCATCH("CXqApp::LoadGlobalSound")
}

void CXqApp::SelectRaceMusic() {
    XTRY
        m_Music.m_Wanted = SNameID();
        m_Music.m_iRaceStep = 0;
        if (g_OptionsManager.GetInt("UseUserMusic", "CONFIG") != 1) return;
        if (!g_pMusicMng) return;
        const std::vector<SNameID> tracks = g_pMusicMng->GetTracksOfKind(kUserMusicKind);
        if (tracks.empty()) return;
        // The sounds' own generator: the choice of music never moves the race's CRandom.
        const std::uint32_t seed = m_SoundRandom.Step();
        // The empty check above keeps the modulo from dividing by zero. A step of 0x1234 with 5
        // tracks gives 0x12, or 18, and 18 % 5 picks index 3.
        m_Music.m_Wanted = tracks[(seed >> 8) % tracks.size()];
    XCATCH("CXqApp::SelectRaceMusic")
}

void CXqApp::OnActivate(bool bActive) {
    CApplication::OnActivate(bActive);
    XTRY
        // A scripted walk is the player: another window's focus on a shared display pauses nothing.
        if (!bActive && ScriptedWalkActive()) return;
        if (!g_pSoundManager) return;
        const bool localRace = m_iState == XQ_STATE_CHAMPIONSHIP_RACE || m_iState == XQ_STATE_QUICK_RACE;
        if (!bActive) {
            if (!m_bPaused && localRace) {
                m_bPaused = true;
                if (CMessager* log = GetMessager()) log->UpdateState(true);
                PauseGame(true);
            }
            PauseGame(true);
            g_pSoundManager->StopAll();
            if (g_pMusicMng) g_pMusicMng->StopMusic(0.0f);
            return;
        }
        // 1.
        CMWorld* race = GetRaceWorld();
        if (m_bPaused && localRace && race && race->m_fStageTime == 0.0f) TogglePause();
        // 2. The deactivation stopped the music: the race's starts again.
        PauseGame(false);
        // Back to 1 and not 0: at 0 a race in its start stage would call StopMusic again, while 1
        // lets the next race frame after that stage play the music.
        if (m_Music.m_iRaceStep == 2) m_Music.m_iRaceStep = 1;
        // 3. A watch that fails is logged and dropped: the game goes on (it used to end here).
        if (m_hMusicChange && WaitForSingleObject(m_hMusicChange, 0) == WAIT_OBJECT_0) {
            CheckUserMusicChanges();
            SelectRaceMusic();
        }
        // 4.
        if ((m_iState == XQ_STATE_MAIN_MENU || m_iState == XQ_STATE_SELECT_PROFILE) && g_pMusicMng) {
            // One of the four values of the two masked bits picks the second track: 0x0600 gives
            // 6, masked to 2, so MUS_MENU_2; 0x0700 gives 3, so MUS_MENU.
            SNameID menu(((m_SoundRandom.Step() >> 8) & 3) == 2 ? "MUS_MENU_2" : "MUS_MENU");
            g_pMusicMng->PlayMusic(menu, 0.5f, true, 0.0f);
        }
    XCATCH("CXqApp::OnActivate")
}
