// libFuzzer target: streamed music from untrusted bytes: an Ogg Vorbis file opened, played
// from a start position (a seek), looped or not, and read block by block on the loopback
// output. The first byte picks the loop flag and the start position.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "audio/Sound.h"
#include "audio/SoundMusic.h"
#include "platform/dsound/DSound.h"

namespace {

CSound* g_pSound = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::dsound::SetLoopbackOutput(true);
    g_pSound = new CSound;
    if (!g_pSound->Init(SSoundFormat{})) g_pSound = nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const std::string path = FuzzFilePath("music") + ".ogg";
    if (size < 1 || !g_pSound) return 0;
    const bool loop = data[0] & 1;
    // Start positions from 0 to well past the end of any short track.
    const std::uint32_t start = static_cast<std::uint32_t>(data[0] >> 1) * 4096u;
    if (!WriteFuzzFile(path, data + 1, size - 1)) return 0;
    CSoundMusicOGG music;
    if (FAILED(music.SetFile(path.c_str()))) return 0;
    music.SetDirectSound(g_pSound->GetDirectSound());
    if (SUCCEEDED(music.Play(loop, start))) {
        std::vector<std::int16_t> out(2 * 4096);
        for (int i = 0; i < 8 && music.IsMusicPlayed(); ++i) {
            platform::dsound::RenderLoopback(out.data(), 4096);
            music.GetCurrentPos();
            music.GetPlayDuration();
        }
        music.Stop();
    }
    return 0;
}
