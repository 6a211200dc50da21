// The game's race hooks: the race's cockpit and camera object, sound, music and force feedback
// through their managers, the overlay through the application's 2D interface.
#include "game/RaceHooks.h"

#include <algorithm>

#include "audio/MusicMng.h"
#include "audio/SoundManager.h"
#include "engine/EventTrace.h"
#include "engine/Application.h"
#include "engine/OptionsManager.h"
#include "game/GameAccaunt.h"
#include "game/InputConfig.h"
#include "game/XqApp.h"
#include "game/XqEngine.h"
#include "graphics/Graphic.h"
#include "objects/CameraObject.h"
#include "objects/World.h"
#include "presentation/Cockpit.h"
#include "resources/GraphicInterface.h"

namespace {
IRaceHooks s_GameHooks;
// Null means s_GameHooks serves. The pointer is borrowed: nothing here deletes it, so an installed
// set must be taken out with SetRaceHooks before it is destroyed.
IRaceHooks* s_pHooks = nullptr;
}  // namespace

void IRaceHooks::AddMessage(const char* text, float seconds, const char* sound) {
    // Traced before the cockpit is looked for, so a message shows in the trace even when there is
    // nowhere to display it.
    eventtrace::Emit("message", text);
    // Without a cockpit (outside the race objects' life) the message's sound still plays.
    ICockpit* cockpit = GetCockpit();
    if (!cockpit) {
        if (sound && *sound) PlaySound(sound);
        return;
    }
    cockpit->AddMessage(SNameID(text ? text : ""), seconds, SNameID(sound ? sound : ""));
}

void IRaceHooks::ClearMessages() {
    if (ICockpit* cockpit = GetCockpit()) cockpit->ClearMessages();
}

void IRaceHooks::AddDamage(float amount) {
    if (ICockpit* cockpit = GetCockpit()) cockpit->AddDamage(amount);
}

void IRaceHooks::PlaySound(const char* key) {
    if (!g_pSoundManager || !key || !*key) return;
    SNameID id(key);
    g_pSoundManager->Play2D(id, false);
}

void IRaceHooks::PlayFeedback(const char* cue) { g_InputConfig.PlayFFEffect(cue, 1); }

void IRaceHooks::StopMusic(float fade) {
    if (g_pMusicMng) g_pMusicMng->StopMusic(fade);
}

void IRaceHooks::PlayMusic(const char* key, float fadeIn) {
    if (!g_pMusicMng) return;
    SNameID id(key);
    g_pMusicMng->PlayMusic(id, fadeIn, false, 0.0f);
}

bool IRaceHooks::SlowMotionEnabled() {
    // The two keys are built once, at the first call; the option itself is read afresh each time.
    static SNameID s_Key("SlowMotionEnable"), s_Section("CONFIG");
    return g_OptionsManager.GetInt(s_Key, s_Section) == 1;
}

namespace {

// Null without a world, without a camera and for a camera of another type, so callers have one
// pointer to test.
CCameraObject2* RaceCamera() {
    CWorld* world = g_XqEngine.m_pWorld;
    return world ? dynamic_cast<CCameraObject2*>(world->GetCamera()) : nullptr;
}

}  // namespace

int IRaceHooks::GetCameraMode() {
    if (CCameraObject2* camera = RaceCamera()) return camera->mode;
    return m_iCameraMode;
}

void IRaceHooks::SetCameraMode(int mode) {
    // Stored with or without a camera, so that GetCameraMode has an answer while there is none.
    // Once a camera exists, its own mode is the one reported.
    m_iCameraMode = mode;
    if (CCameraObject2* camera = RaceCamera()) camera->SetMode(mode);
}

void IRaceHooks::RestoreCameraMode(int save) {
    if (CCameraObject2* camera = RaceCamera()) {
        camera->RestoreMode(save != 0);
        // The camera decides which mode it returns to, so the kept copy is read back from it.
        m_iCameraMode = camera->mode;
    }
}

void IRaceHooks::SetCameraPosition(const D3DXVECTOR3& position) {
    if (CCameraObject2* camera = RaceCamera()) camera->SetPosition(position);
}

void IRaceHooks::AssignCameraTransform(const D3DXMATRIX& matrix) {
    if (CCameraObject2* camera = RaceCamera()) {
        camera->transform.matrix = matrix;
        // The matrix's fourth row holds the translation; passing it on keeps the camera's position
        // in step with the matrix just assigned.
        camera->SetPosition(D3DXVECTOR3(matrix._41, matrix._42, matrix._43));
    }
}

bool IRaceHooks::IsExternalCamera() {
    CWorld* world = g_XqEngine.m_pWorld;
    return world && world->IsExternalCamera();
}

int IRaceHooks::ProfileViewMode() {
    const CGameAccaunt* profile = CurrentProfile();
    // Without a current profile the answer is 0, which is not the cockpit view.
    return profile ? profile->m_iViewMode : 0;
}

void IRaceHooks::DrawOverlay(float alpha) {
    auto* app = dynamic_cast<CXqApp*>(g_pApp);
    IGraphicInterface* graphic = app ? app->m_pGraphicInterface : nullptr;
    // Written as a negated comparison so that a NaN alpha is turned away too; alpha <= 0 would let
    // it through.
    if (!graphic || !(alpha > 0.0f) || graph.m_iScreenWidth <= 0 || graph.m_iScreenHeight <= 0) return;
    // Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 1 or more gives 255. Shifted
    // into the top byte it leaves the colour bits zero, which is black.
    const DWORD a = static_cast<DWORD>(std::min(alpha, 1.0f) * 255.0f + 0.5f);
    graphic->FillRect(RECT{0, 0, graph.m_iScreenWidth, graph.m_iScreenHeight}, a << 24);
}

IRaceHooks& GetRaceHooks() { return s_pHooks ? *s_pHooks : s_GameHooks; }
void SetRaceHooks(IRaceHooks* hooks) { s_pHooks = hooks; }
