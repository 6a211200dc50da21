// libFuzzer target: an Ogg Vorbis sound from untrusted bytes, decoded in full as the sound
// containers decode it.
#include <cstdint>

#include "FuzzFile.h"
#include "audio/SoundContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool logged = (FuzzFilePath("ogg"), true);
    (void)logged;
    SDecodedSound sound;
    if (DecodeOggSound(data, size, "fuzz.ogg", sound) && sound.data.size() > kMaxSoundBytes)
        __builtin_trap();
    return 0;
}
