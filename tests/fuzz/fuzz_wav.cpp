// libFuzzer target: a WAV sound from untrusted bytes, as the sound containers read it.
#include <cstdint>

#include "FuzzFile.h"
#include "audio/SoundContainer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool logged = (FuzzFilePath("wav"), true);
    (void)logged;
    SDecodedSound sound;
    if (ReadWaveSound(data, size, "fuzz.wav", sound) && sound.data.size() % sound.format.nBlockAlign != 0)
        __builtin_trap();
    return 0;
}
