// The shared drawing helpers: race-time text, the rectangle test, colour blends, angle wrap,
// the index sort, billboards and the render-target stack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "engine/math/VectorOps.h"
#include "graphics/GraphicFixture.h"
#include "scene/RenderUtils.h"

// Each row gives a time, the plus flag and the exact text. Minutes appear from 60 seconds on, so
// 75.5 becomes one minute and 15.50, while 5.25 prints no colon. The flag marks positive times
// only: zero keeps a blank in that place and a negative time keeps its minus.
TEST(RenderUtils, FormatRaceTime) {
    struct Case {
        float t;
        bool plus;
        const char* text;
    } cases[] = {
        {75.5f, false, "1:15.50"}, {-75.0f, false, "-1:15.00"}, {5.25f, true, "+ 5.25"}, {5.25f, false, " 5.25"},
        {-5.25f, true, "-5.25"},    {0.0f, true, " 0.00"},       {60.0f, true, "1:00.00"}, {61.5f, true, "+1:01.50"},
        // Not a number and huge values print without converting out of range.
        {std::numeric_limits<float>::quiet_NaN(), false, " 0.00"}, {std::numeric_limits<float>::infinity(), false, " 0.00"},
    };
    for (const Case& c : cases) {
        char text[64];
        FormatRaceTime(text, sizeof(text), c.plus, c.t);
        EXPECT_STREQ(text, c.text) << c.t;
    }
    // Four bytes hold three characters and the terminator, so "1:15.50" must be cut to "1:1" and
    // still end properly.
    char small[4];
    FormatRaceTime(small, sizeof(small), false, 75.5f);
    EXPECT_STREQ(small, "1:1");
    char big[64];
    // 3.0e20 seconds is about 5e18 minutes, far beyond 32 bits. Only the colon is checked, which
    // shows that the minute form was chosen; the digits are left open.
    FormatRaceTime(big, sizeof(big), false, 3.0e20f);
    EXPECT_NE(std::string(big).find(':'), std::string::npos);
}

// Left and top edges belong to the rectangle, right and bottom do not: (9,9) is inside 0..10,
// (10,5) is outside. A rectangle with equal left and right still holds that one column, so x = 5
// hits and 6 misses. In the last row the column is the largest int, where an edge computed as left
// + 1 would overflow.
TEST(RenderUtils, IsPointInRect) {
    struct Case {
        int x, y, l, t, r, b;
        bool in;
    } cases[] = {
        {0, 0, 0, 0, 10, 10, true},   {9, 9, 0, 0, 10, 10, true},    {10, 5, 0, 0, 10, 10, false},
        {5, 10, 0, 0, 10, 10, false}, {-1, 5, 0, 0, 10, 10, false},  {5, 5, 5, 0, 5, 10, true},
        {6, 5, 5, 0, 5, 10, false},   {2147483647, 0, 2147483647, 0, 2147483647, 1, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPointInRect(c.x, c.y, c.l, c.t, c.r, c.b), c.in) << c.x << "," << c.y;
}

TEST(RenderUtils, LerpColorAndConversions) {
    struct Case {
        std::uint32_t a, b;
        // t moves from a at 0 to b at 1; k scales the alpha alone, as the row with k = 0 keeps
        // FFFFFF and loses its alpha. Channels truncate: half of 255 is 127.5 and gives 7F.
        float t, k;
        std::uint32_t out;
    } cases[] = {
        {0xFFFFFFFFu, 0x00000000u, 0.5f, 1.0f, 0x7F7F7F7Fu},
        {0xFF102030u, 0x80405060u, 0.0f, 1.0f, 0xFF102030u},
        {0xFF102030u, 0x80405060u, 1.0f, 1.0f, 0x80405060u},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0.3f, 0.0f, 0x00FFFFFFu},
        {0xFF000000u, 0xFF000000u, std::numeric_limits<float>::quiet_NaN(), 1.0f, 0x00000000u},
    };
    for (const Case& c : cases) EXPECT_EQ(LerpColor(c.a, c.b, c.t, c.k), c.out) << std::hex << c.out;
    // The top byte is alpha and each byte is divided by 255: 0x33 is 51, and 51 / 255 is 0.2.
    D3DCOLORVALUE v;
    ColorValueFromArgb(&v, 0x80FF0033u);
    EXPECT_FLOAT_EQ(v.r, 1.0f);
    EXPECT_FLOAT_EQ(v.g, 0.0f);
    EXPECT_NEAR(v.b, 0.2f, 1e-6f);
    EXPECT_NEAR(v.a, 128.0f / 255.0f, 1e-6f);
    // One wrap only: 725 becomes 365.
    EXPECT_FLOAT_EQ(DegToRad360(725.0f), 365.0f * 0.017453292f);
    // Negative angles get one turn added: -90 becomes 270 before the conversion to radians.
    EXPECT_FLOAT_EQ(DegToRad360(-90.0f), 270.0f * 0.017453292f);
}

TEST(RenderUtils, SortIndicesByKeyIsAscendingWithStride) {
    // The real keys stand at even places; the zeros between them would spoil the order if the
    // stride were ignored. The key 3 occurs twice, hence the less-or-equal check below, which
    // leaves the order of equal keys open.
    const float keys[] = {5, 0, 1, 0, -2, 0, 9, 0, 3, 0, 3, 0, 0.5f, 0};
    int order[7];
    SortIndicesByKey(keys, 2, 7, order);
    for (int i = 1; i < 7; ++i) EXPECT_LE(keys[order[i - 1] * 2], keys[order[i] * 2]);
    // The 42 must be overwritten: a single element needs no sorting, but its index still has to be
    // stored.
    int one[1] = {42};
    SortIndicesByKey(keys, 2, 1, one);
    EXPECT_EQ(one[0], 0);
}

TEST(RenderUtils, BillboardFacesTheViewerWithLocalYDown) {
    D3DXMATRIX m;
    const D3DXVECTOR3 eye(10, 20, 5), point(40, -10, 0);
    BuildBillboardMatrix(eye, point, m);
    D3DXVECTOR3 f = point - eye;
    Vec3Normalize(f, f);
    // Row three is the local z axis. Its dot product with the unit view direction is 1 when both
    // are unit vectors pointing the same way, from the eye to the point.
    EXPECT_NEAR(m._31 * f.x + m._32 * f.y + m._33 * f.z, 1.0f, 1e-5f);
    EXPECT_LT(m._23, 0.0f);                                  // local y points down
    EXPECT_NEAR(m._21 * f.x + m._22 * f.y + m._23 * f.z, 0.0f, 1e-5f);
    EXPECT_NEAR(m._11 * m._21 + m._12 * m._22 + m._13 * m._23, 0.0f, 1e-5f);
    // The fourth row carries the translation, so the local origin lands on the point and not on
    // the eye.
    EXPECT_FLOAT_EQ(m._41, 40.0f);
    EXPECT_FLOAT_EQ(m._44, 1.0f);
}

TEST(RenderUtils, GetModelCenterMatrixWithoutModelIsIdentity) {
    D3DXMATRIX m;
    // A stray value makes sure that the identity is really written and not just found there.
    m._41 = 7;
    GetModelCenterMatrix(nullptr, m, nullptr);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(0, std::memcmp(&m, &identity, sizeof(m)));
}

class RenderTargetStack : public GraphicFixture {};

// Eleven nested pushes: the eleventh saves nothing, so its pop goes back to the target current
// before the tenth push and the last pop finds the stack empty and sets that target again.
TEST_F(RenderTargetStack, ElevenPushesAndFullViewport) {
    // Builds distinct fake addresses 16 bytes apart, 0x1010 for the first. They serve for
    // comparison only and must never be dereferenced.
    auto s = [](int i) { return reinterpret_cast<IDirect3DSurface8*>(static_cast<std::uintptr_t>(0x1000 + 16 * i)); };
    IDirect3DSurface8* const base = graph.m_lpCurrentColour;
    IDirect3DDevice8* const device = graph.m_lpDevice;
    graph.m_lpDevice = nullptr;  // the stack alone; no device calls with made-up surfaces
    for (int i = 1; i <= 11; ++i) graph.PushRenderTarget(s(i), s(i));
    // Each saving push takes two entries, so ten pushes fill 20 and the eleventh adds none.
    EXPECT_EQ(graph.m_iRenderTargetCount, 20);
    graph.PopRenderTarget();
    EXPECT_EQ(graph.m_lpCurrentColour, s(9));
    for (int i = 0; i < 9; ++i) graph.PopRenderTarget();
    EXPECT_EQ(graph.m_lpCurrentColour, base);
    EXPECT_EQ(graph.m_iRenderTargetCount, 0);
    graph.PopRenderTarget();
    EXPECT_EQ(graph.m_lpCurrentColour, base);
    // The real device has to be back before the viewport half below uses it.
    graph.m_lpDevice = device;

    // Starts from values that differ from the full viewport in every field checked below, so a
    // field left unset would show.
    D3DVIEWPORT8 small{10, 10, 20, 20, 0.5f, 0.6f};
    device->SetViewport(&small);
    graph.SetFullViewport();
    D3DVIEWPORT8 vp{};
    device->GetViewport(&vp);
    EXPECT_EQ(vp.X, 0u);
    EXPECT_EQ(vp.Width, static_cast<DWORD>(graph.m_iScreenWidth));
    EXPECT_EQ(vp.Height, static_cast<DWORD>(graph.m_iScreenHeight));
    EXPECT_FLOAT_EQ(vp.MinZ, 0.0f);
    EXPECT_FLOAT_EQ(vp.MaxZ, 1.0f);
}
