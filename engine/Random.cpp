#include "engine/Random.h"

#include <cmath>
#include <ctime>

CRandom::CRandom() : m_iDepth(0), m_States{} {
    // Deliberately far outside 0..233279: the first step brings the seed into range.
    m_fLastValue = static_cast<float>(1.0 / (std::fabs(static_cast<double>(std::clock())) + 0.000001) + 1000.0);
    // Right after start the clock reads 0 and the product passes 32 bits: it wraps.
    m_uSeed = static_cast<std::uint32_t>(static_cast<std::int64_t>(static_cast<double>(m_fLastValue) * 233280.0));
}

int CRandom::Rand(int n) {
    Step();
    if (n == 0) return 0;
    return static_cast<int>((m_uSeed >> 8) % static_cast<std::uint32_t>(n));
}

float CRandom::RandF(float max) {
    Step();
    m_fLastValue = static_cast<float>(m_uSeed * 0.0000042866941);
    float scaled = static_cast<float>(m_uSeed % 10000) * max;
    return static_cast<float>(scaled * 0.0001);
}

void CRandom::PushState() {
    if (m_iDepth >= 4) return;
    m_States[m_iDepth].fLastValue = m_fLastValue;
    m_States[m_iDepth].uSeed = m_uSeed;
    ++m_iDepth;
}

void CRandom::PopState() {
    if (m_iDepth <= 0) return;
    --m_iDepth;
    m_fLastValue = m_States[m_iDepth].fLastValue;
    m_uSeed = m_States[m_iDepth].uSeed;
}

CRandom* GetRandom() {
    // Built on first use, so that other static initialisers may already draw from it.
    static CRandom random;
    return &random;
}
