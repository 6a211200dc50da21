/*
 * Lets a test pull the mixed sound into memory and measure it. The fixture turns the loopback
 * output on before the sound object starts and off only after it is done, so a derived fixture
 * runs this SetUp first and this TearDown last.
 */
#pragma once
// A sound device on the loopback output, and level measurements of what it renders.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/Sound.h"
#include "platform/dsound/DSound.h"

class LoopbackSound : public ::testing::Test {
protected:
    void SetUp() override {
        platform::dsound::SetLoopbackOutput(true);
        ASSERT_TRUE(m_Sound.Init(SSoundFormat{}));
    }
    void TearDown() override {
        m_Sound.Done();
        platform::dsound::SetLoopbackOutput(false);
    }

    // Renders frames and returns them interleaved (stereo).
    std::vector<std::int16_t> Render(int frames) {
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
        platform::dsound::RenderLoopback(out.data(), frames);
        return out;
    }
    // Level of one channel of interleaved stereo. Zero frames, or a range past the end, means
    // everything from firstFrame on. Samples 3, 0, 4, 0 give sqrt(25 / 2), about 3.54, for channel
    // 0.
    static double Rms(const std::vector<std::int16_t>& s, int channel, std::size_t firstFrame = 0,
                      std::size_t frames = 0) {
        const std::size_t total = s.size() / 2;
        if (frames == 0 || firstFrame + frames > total)
            frames = total - firstFrame;
        double sum = 0;
        for (std::size_t i = firstFrame; i < firstFrame + frames; ++i)
            sum += static_cast<double>(s[2 * i + channel]) * s[2 * i + channel];
        return frames ? std::sqrt(sum / static_cast<double>(frames)) : 0.0;
    }

    CSound m_Sound;
};
