// The model view of menus and the cockpit: its own camera, projection and light 0 around one
// model; the projection, viewport, light 0 and fog are set back afterwards.
#include "ui/widgets/ModelView.h"

#include <cmath>
#include <cstring>

#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "graphics/Texture.h"
#include "resources/ComplexObject.h"
#include "resources/ModelManager.h"

namespace {

// 15 degrees in radians, added to or taken from the quarter turn in SetView.
constexpr float kCameraTilt = 0.2617994f;

// The shared 512 x 512 target of the first form, made on first use and kept with its device.
struct SModelViewTarget {
    // The device the surfaces were made on, kept to compare with the current one; a difference
    // makes Ready build the target again.
    IDirect3DDevice8* device = nullptr;
    CTexture texture;
    IDirect3DSurface8* colour = nullptr;
    IDirect3DSurface8* depth = nullptr;
    // True only when both surfaces exist on the current device. If the depth surface fails, device
    // is still set but depth is null, so the next call releases what was made and tries once more.
    bool Ready() {
        IDirect3DDevice8* d = graph.m_lpDevice;
        if (!d) return false;
        if (device == d && colour && depth) return true;
        Release();
        IDirect3DTexture8* t = nullptr;
        if (FAILED(d->CreateTexture(512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t))) return false;
        texture.m_lpTexture = t;
        texture.m_iWidth = texture.m_iHeight = 512;
        // GetSurfaceLevel hands out a counted reference of its own, which is why Release drops
        // colour as well as the texture.
        t->GetSurfaceLevel(0, &colour);
        if (FAILED(d->CreateDepthStencilSurface(512, 512, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth))) depth = nullptr;
        device = d;
        return colour && depth;
    }
    void Release() {
        if (colour) colour->Release();
        if (depth) depth->Release();
        // Nulled so that a second Release does not touch them and Ready knows they must be made
        // again.
        colour = depth = nullptr;
        texture.ReleaseTexture();
        device = nullptr;
    }
};

SModelViewTarget& Target() {
    static SModelViewTarget target;
    return target;
}

// What Restore cannot find elsewhere. The projection is absent because Restore takes it from
// graph.m_matProjection.
struct SModelViewSetup {
    DWORD fog = 0;
    D3DVIEWPORT8 viewport{};
};

// Looks roughly along the world's y axis, tilted to one side or the other by kCameraTilt. The
// world's origin lies 5 units ahead, which is where SetWorld brings the model's centre.
void SetView(bool above) {
    D3DXMATRIX view;
    D3DXMatrixRotationX(&view, 1.5707964f + (above ? kCameraTilt : -kCameraTilt));
    view._41 = 0.0f;
    view._42 = 0.0f;
    view._43 = 5.0f;
    graph.m_lpDevice->SetTransform(D3DTS_VIEW, &view);
}

void SetLight(const D3DCOLORVALUE& diffuse, const D3DCOLORVALUE& specular, const D3DCOLORVALUE& ambient) {
    D3DLIGHT8 light;
    // Fields not set below stay zero; a directional light uses no position, range or attenuation.
    std::memset(&light, 0, sizeof(light));
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = diffuse;
    light.Specular = specular;
    light.Ambient = ambient;
    // The opposite of normalise(-0.5, 2.0, 0.5).
    const float n = std::sqrt(0.25f + 4.0f + 0.25f);
    // n is sqrt(4.5), about 2.121, so the direction is about (0.236, -0.943, -0.236), of length
    // one.
    light.Direction = D3DVECTOR{0.5f / n, -2.0f / n, -0.5f / n};
    graph.m_lpDevice->SetRenderState(D3DRS_AMBIENT, 0xFF303030);
    graph.m_lpDevice->SetLight(0, &light);
    graph.m_lpDevice->LightEnable(0, TRUE);
}

// The turn, scale and tilt about the model's box centre, raised by 0.1, plus the offset.
void SetWorld(CComplexObject* object, SNameID& model, float angle, float scale, float tilt, const D3DXVECTOR3& offset) {
    const D3DXVECTOR3 c = object->GetBoxCenter();
    // The id's index is a record's, not a position in the sorted key list: the radius is read
    // by the id, or a view frames its model by another model's size.
    float r = g_pModelManager->GetRadius(model);
    // Written as a negated test so that a NaN radius, like a zero or negative one, also falls back
    // to 1.
    if (!(r > 0.0f)) r = 1.0f;
    const float k = ModelViewScale(r, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), scale);
    // The device's list keeps a pointer to the world matrix (a spinning part reads it back
    // while drawing): it must outlive this call.
    static D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // A turn about the z axis with the scale k folded in, laid out for Direct3D's row vectors.
    m._11 = k * std::cos(angle), m._12 = -k * std::sin(angle);
    m._21 = k * std::sin(angle), m._22 = k * std::cos(angle);
    m._33 = k;
    if (tilt != 0.0f) {
        D3DXMATRIX t;
        D3DXMatrixIdentity(&t);
        t._22 = std::cos(tilt), t._23 = -std::sin(tilt);
        t._32 = std::sin(tilt), t._33 = std::cos(tilt);
        // Multiplied on the right, so the tilt follows the turn: the model leans about the fixed x
        // axis whatever its angle.
        D3DXMatrixMultiply(&m, &m, &t);
    }
    // Needs the finished turn, scale and tilt, since it sends the box centre through them and
    // subtracts the result. With k 0.5, no turn and centre (0, 0, 2), _43 is -1 + 0.1 + offset.z,
    // so the centre lands 0.1 above the offset.
    m._41 = -(c.x * m._11 + c.y * m._21 + c.z * m._31) + offset.x;
    m._42 = -(c.x * m._12 + c.y * m._22 + c.z * m._32) + offset.y;
    m._43 = -(c.x * m._13 + c.y * m._23 + c.z * m._33) + 0.1f + offset.z;
    graph.SetWorldMatrix(&m, true);
}

void DrawStates(DWORD tint) {
    // Built once, on the first call. White diffuse and ambient leave the light's colour as it is.
    static D3DMATERIAL8 material = [] {
        D3DMATERIAL8 m;
        std::memset(&m, 0, sizeof(m));
        m.Diffuse = m.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
        return m;
    }();
    graph.SetMaterial(&material);
    graph.m_lpDevice->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // The world matrix scales the normals by k too; without this, brightness would change with the
    // model's size.
    graph.m_lpDevice->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    if (g_pTexShaderManager) g_pTexShaderManager->SetTextureFactor(tint, 3);
}

// Resolves and asks for the model; null (its load requested) while it is missing or loading.
CComplexObject* ReadyModel(SNameID& model) {
    // Also tests the device, so callers may use graph.m_lpDevice without a check of their own once
    // a model is returned.
    if (!g_pModelManager || !graph.m_lpDevice) return nullptr;
    CComplexObject* object = g_pModelManager->GetModel(model);
    if (!object) ++GetModelViewStats().iSkipped;
    return object;
}

// Ends a view: keepViewport brings back the caller's viewport, otherwise the full one is set.
// Light 0 is left switched off.
void Restore(const SModelViewSetup& saved, bool keepViewport) {
    if (keepViewport)
        graph.m_lpDevice->SetViewport(&saved.viewport);
    else
        graph.SetFullViewport();
    graph.m_lpDevice->SetTransform(D3DTS_PROJECTION, &graph.m_matProjection);
    graph.m_lpDevice->LightEnable(0, FALSE);
    graph.m_lpDevice->SetRenderState(D3DRS_FOGENABLE, saved.fog);
}

}  // namespace

void ReleaseModelViewTarget() { Target().Release(); }

// The pointers are lent, with no reference added: they go stale at ReleaseModelViewTarget or when
// the target is rebuilt for another device, so fetch them again for each use.
bool GetModelViewTarget(CTexture*& texture, IDirect3DSurface8*& colour, IDirect3DSurface8*& depth) {
    if (!Target().Ready()) return false;
    texture = &Target().texture;
    colour = Target().colour;
    depth = Target().depth;
    return true;
}

SModelViewStats& GetModelViewStats() {
    static SModelViewStats stats;
    return stats;
}

// Radius 4, centre length 2 and scale 1 give d = 3 and k = 0.733. A zero or non-finite d gives 0,
// which shrinks the model to a point instead of putting infinities into the matrix.
float ModelViewScale(float radius, float centreLength, float scale) {
    const float d = radius - centreLength * 0.5f;
    return d != 0.0f && std::isfinite(d) ? 2.2f * scale / d : 0.0f;
}

// Renders the model into the shared target, then draws that texture as a quad over the rectangle.
// The quad comes after PopRenderTarget and Restore because it belongs in the outer target and
// viewport, not in the 512 x 512 one.
void UIRenderObject(SNameID& model, float angle, const RECT& rect, bool keepViewport, DWORD tint, float scale,
                    float tilt, bool cameraAbove) {
    XTRY
    // The view switches targets, viewport and clears before its first draw.
    FlushHeldDraws();
    CComplexObject* object = ReadyModel(model);
    if (!object || !Target().Ready()) return;
    IDirect3DDevice8* d = graph.m_lpDevice;
    SModelViewSetup saved;
    d->GetRenderState(D3DRS_FOGENABLE, &saved.fog);
    d->GetViewport(&saved.viewport);
    SetView(cameraAbove);
    // The same 54 both ways because the target is square.
    graph.SetProjection(1000.0f, 0.01f, 54.0f, 54.0f, false);
    SetLight(D3DCOLORVALUE{0.75f, 0.75f, 0.75f, 0.75f}, D3DCOLORVALUE{2.5f, 2.5f, 2.5f, 2.5f}, D3DCOLORVALUE{0, 0, 0, 0});
    SetWorld(object, model, angle, scale, tilt, D3DXVECTOR3(0, 0, 0));
    // Must be paired with PopRenderTarget below; the early returns all stand before this line.
    graph.PushRenderTarget(Target().colour, Target().depth);
    const D3DVIEWPORT8 vp{0, 0, 512, 512, 0.0f, 1.0f};
    d->SetViewport(&vp);
    // The clear colour has alpha 0, so under the alpha shader the quad shows only what the model
    // covered.
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
    DrawStates(tint);
    object->Render(nullptr, 0, 0, false);
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    graph.PopRenderTarget();
    Restore(saved, keepViewport);
    SMeshBuffer& quad = g_pModelManager->MakeScreenQuad(rect, nullptr, false);
    if (Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetScreenGroup(), quad))
        if (g_pTexShaderManager)
            g_pTexShaderManager->RenderMesh(SShaderMesh{SHADER_ALPHA_NORMAL_NOCULL, mesh, {&Target().texture, nullptr, nullptr, nullptr, nullptr}});
    ++GetModelViewStats().iDrawn;
    XCATCH("UIRenderObject")
}

// Draws straight into the current target, with no quad, so the rectangle itself becomes the
// viewport and its shape enters the projection.
void UIRenderObject(SNameID& model, float angle, const RECT& rect, bool keepViewport, DWORD tint, float scale,
                    float tilt, bool cameraAbove, float offsetX, float offsetY, float offsetZ, float red, float green,
                    float blue, bool clearDepth) {
    XTRY
    // The view switches targets, viewport and clears before its first draw.
    FlushHeldDraws();
    CComplexObject* object = ReadyModel(model);
    if (!object) return;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // Tested before any device state changes, and it keeps h from being zero in the division
    // below.
    if (w <= 0 || h <= 0) return;
    IDirect3DDevice8* d = graph.m_lpDevice;
    SModelViewSetup saved;
    d->GetRenderState(D3DRS_FOGENABLE, &saved.fog);
    d->GetViewport(&saved.viewport);
    SetView(cameraAbove);
    // Widened by the rectangle's shape so the model is not stretched: 200 x 100 gives 108 by 54.
    graph.SetProjection(1000.0f, 0.01f, 54.0f * static_cast<float>(w) / static_cast<float>(h), 54.0f, false);
    SetLight(D3DCOLORVALUE{0.75f * red, 0.75f * green, 0.75f * blue, 0.0f}, D3DCOLORVALUE{0.5f * red, 0.5f * green, 0.5f * blue, 0.0f},
             D3DCOLORVALUE{0.01f * red, 0.01f * green, 0.01f * blue, 0.0f});
    // The viewport's corner is unsigned, so a negative left or top would wrap to a huge number; 0
    // is used instead.
    const D3DVIEWPORT8 vp{static_cast<DWORD>(rect.left < 0 ? 0 : rect.left), static_cast<DWORD>(rect.top < 0 ? 0 : rect.top),
                          static_cast<DWORD>(w), static_cast<DWORD>(h), 0.0f, 1.0f};
    d->SetViewport(&vp);
    SetWorld(object, model, angle, scale, tilt, D3DXVECTOR3(offsetX, offsetY, offsetZ));
    DrawStates(tint);
    // Clears depth only, within the viewport set above, so the picture behind stays. Without it
    // the model is tested against the depth already there.
    if (clearDepth) d->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    object->Render(nullptr, 0, 0, false);
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    Restore(saved, keepViewport);
    ++GetModelViewStats().iDrawn;
    XCATCH("UIRenderObject")
}
