#pragma once
// CRandom: the program's one linear congruential generator over 233280 states, shared by
// the race, the scripts, the texts and the menus. Independent of CrtRand.
#include <cstdint>

class CRandom {
public:
    // Seeded from the processor clock at start-up.
    CRandom();

    // seed = (seed * 9301 + 49297) mod 233280 in wrapping unsigned 32-bit arithmetic.
    void Step() { m_uSeed = (m_uSeed * 9301u + 49297u) % 233280u; }
    // 0 .. n - 1 from (seed >> 8); 0 when n is 0 (the seed still advances).
    int Rand(int n);
    // [0, max): (seed mod 10000) * max / 10000; also sets the last value to seed / 233280.
    float RandF(float max);

    // A stack of at most four saved states; a fifth push and a pop of an empty stack do
    // nothing.
    void PushState();
    void PopState();

    float GetLastValue() const { return m_fLastValue; }
    std::uint32_t GetSeed() const { return m_uSeed; }
    void SetSeed(std::uint32_t seed) { m_uSeed = seed; }
    int GetDepth() const { return m_iDepth; }

private:
    struct SState {
        float fLastValue;
        std::uint32_t uSeed;
    };
    float m_fLastValue;
    std::uint32_t m_uSeed;
    int m_iDepth;
    SState m_States[4];
};

// The one instance.
CRandom* GetRandom();
