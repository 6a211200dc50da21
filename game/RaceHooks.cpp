// The game's race hooks: the race's cockpit; sound, music and force feedback through their
// managers; the camera and overlay parts wait for the presentation.
#include "game/RaceHooks.h"

#include "audio/MusicMng.h"
#include "audio/SoundManager.h"
#include "engine/OptionsManager.h"
#include "game/InputConfig.h"
#include "presentation/Cockpit.h"

namespace {
IRaceHooks s_GameHooks;
IRaceHooks* s_pHooks = nullptr;
}  // namespace

void IRaceHooks::AddMessage(const char* text, float seconds, const char* sound) {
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
    static SNameID s_Key("SlowMotionEnable"), s_Section("CONFIG");
    return g_OptionsManager.GetInt(s_Key, s_Section) == 1;
}

IRaceHooks& GetRaceHooks() { return s_pHooks ? *s_pHooks : s_GameHooks; }
void SetRaceHooks(IRaceHooks* hooks) { s_pHooks = hooks; }
