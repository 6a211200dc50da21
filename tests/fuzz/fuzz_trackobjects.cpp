// libFuzzer target: a track archive's object block and music record from untrusted bytes. The
// first byte picks the reader: 0 the object block (every category unknown, so each block is
// skipped by its stored size), 1 the music record of format 257, 2 that of format 256.
#include <cstdint>

#include "FuzzFile.h"
#include "engine/MemoryStream.h"
#include "game/XqEngine.h"
#include "platform/MessageBox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool ready = (FuzzFilePath("trackobjects"), platform::SetMessageBoxHook([](const char*, const char*, UINT) { return 1; }), true);
    (void)ready;
    if (size < 1) return 0;
    CMemoryStream s;
    s.AttachRead(data + 1, static_cast<std::int32_t>(size - 1));
    static CXqEngine engine;
    switch (data[0] % 3) {
    case 0:
        engine.LoadObjects(s);
        break;
    case 1:
        CXqEngine::LoadMusicRecord(s, engine.m_Music, 257);
        break;
    default:
        CXqEngine::LoadMusicRecord(s, engine.m_Music, 256);
        break;
    }
    return 0;
}
