// libFuzzer target: an intro video from untrusted bytes, played by the video player to its
// end on an output that draws nothing and a clock that moves a sixtieth of a second a pass.
#include <cstdint>

#include "FuzzFile.h"
#include "audio/MediaPlayer.h"
#include "platform/WinTime.h"

namespace {

class CNullOutput : public IMediaOutput {
public:
    explicit CNullOutput(platform::FakeClock& clock) : m_Clock(clock) {}
    IDirectSound8* GetDirectSound() override {
        // One loopback device for the whole run: it renders nothing unless asked.
        static IDirectSound8* ds = [] {
            platform::dsound::SetLoopbackOutput(true);
            IDirectSound8* d = nullptr;
            DirectSoundCreate8(nullptr, &d, nullptr);
            return d;
        }();
        return ds;
    }
    bool BeginVideo(int, int) override { return true; }
    void EndVideo() override {}
    void ShowFrame(const std::uint32_t*, int, int) override {}
    void Clear(std::uint32_t) override {}
    bool IsSkipPressed() override { return ++m_iPasses > 20000; }
    bool CheckDeviceLost() override { return false; }
    void PumpMessages() override { m_Clock.AdvanceSeconds(1.0 / 60.0); }

private:
    platform::FakeClock& m_Clock;
    int m_iPasses = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static const bool logged = (FuzzFilePath("video"), true);
    (void)logged;
    static platform::FakeClock clock;
    platform::SetClock(&clock);
    CNullOutput output(clock);
    CMediaPlayer player;
    player.Init(&output);
    player.PlayMemory(data, size, "fuzz.ogg");
    platform::SetClock(nullptr);
    return 0;
}
