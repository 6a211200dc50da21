// CGameObj drawing: the model lit by the scene lights and the ground's brightness, springs,
// the loaded effect and the alpha model through the sorted transparent queue, and the
// physics debug view's shapes.
#include <algorithm>

#include "engine/Log.h"
#include "graphics/Graphic.h"
#include "objects/GameObj.h"
#include "physics/IPhysObject.h"
#include "physics/IShape.h"
#include "physics/SpringAndDamper.h"
#include "resources/ComplexObject.h"
#include "resources/ModelInstance.h"
#include "resources/ModelManager.h"
#include "scene/EffectRenderManager.h"
#include "scene/LightWare.h"
#include "scene/ViewUtils.h"
#include "world/Location.h"

// Draws a game object in two stages: Draw renders the opaque model and springs at once and puts
// the effect and transparent model into the sorted queue, which comes back through DrawEffect with
// the pass number. Models go through DrawModel, which sets matrix, lights and ground brightness
// first. While this flag is set, Draw leaves out the models and shows the body's collision shapes
// instead; springs and the effect are still drawn.
bool g_bPhysicsDebugView = false;

namespace {

constexpr std::uint32_t kSpringColour = 0xff101010u;

// The location whose cells hold the object, or the global one while it has no cell owner.
CLocation& LocationOf(CGameObj& o) { return o.cellOwner ? *o.cellOwner : g_Location; }

// A pass goes into the sorted transparent queue, or is drawn now when the queue is full.
void DeferOrDraw(CGameObj& o, int pass) {
    // The sort key is the squared factor, so 30 is queued as 900. The pass number tells DrawEffect
    // what to draw: 1 for the effect, 2 for the transparent model.
    const EEffectAppend put = g_EffectRenderManager.AppendEffect(o.distanceFactor * o.distanceFactor, 0, &o, pass);
    if (put == EEffectAppend::DrawNow) o.DrawEffect(pass);
}

}  // namespace

void CGameObj::Draw() {
    XTRY
    if (!record || !drawable) return;
    // An object that is only transparent draws nothing here; its model and springs both wait for
    // pass 2.
    if (!record->AlphaOnly) {
        if (!g_bPhysicsDebugView) DrawModel(record->Model, true, 0, nullptr);
        DrawSprings();
    }
    if (effect && effect->IsLoaded()) DeferOrDraw(*this, 1);
    if ((record->AlphaOnly || !record->ModelAlpha.IsEmpty()) && !g_bPhysicsDebugView) DeferOrDraw(*this, 2);
    if (g_bPhysicsDebugView) DrawPhysShapes();
    XCATCH("CGameObj::Draw")
}

// May run well after Draw, between other objects' drawing, so it sets its own matrix and lights
// and tests the effect and record again.
void CGameObj::DrawEffect(int pass) {
    XTRY
    if (pass == 1 && effect) {
        // The world matrix the effect's parts spin or face about is this object's: the one left
        // remembered may be another drawing's local, long gone.
        graph.SetWorldMatrix(&transform.matrix, true);
        effect->SetMatrix(transform.matrix);
        g_LightWare.SetLights(&transform.position.x, radius);
        effect->Render(nullptr, lodLevel, true);
    } else if (pass == 2 && record) {
        // The main model is itself the transparent one here, and its springs follow it. Otherwise
        // the opaque part is already drawn and only ModelAlpha is left.
        if (record->AlphaOnly) {
            DrawModel(record->Model, true, 0, nullptr);
            DrawSprings();
        } else {
            DrawModel(record->ModelAlpha, true, 0, nullptr);
        }
    }
    XCATCH("CGameObj::DrawEffect")
}

void CGameObj::DrawModel(const SNameID& modelId, bool lit, int, const D3DXVECTOR3*) {
    XTRY
    if (!g_pModelManager || modelId.IsEmpty()) return;
    // A local copy, since the id passed in is const and often lies in the record.
    SNameID id = modelId;
    // Not loaded yet: the manager is asked for it and the object skips this frame.
    CComplexObject* model = g_pModelManager->GetModel(id);
    if (!model) return;
    graph.SetWorldMatrix(&transform.matrix, true);
    if (lit) g_LightWare.SetLights(&transform.position.x, radius);
    CLocation& location = LocationOf(*this);
    const D3DXVECTOR3& p = transform.position;
    float brightness = location.GetGroundLight(p);
    // A large object may have its centre in a dark spot, so the brightest of five samples counts.
    // With a radius of 80 the extra four lie 80 units away along world x and y.
    if (radius > 50.0f) {
        const D3DXVECTOR3 around[4] = {{radius, 0, 0}, {-radius, 0, 0}, {0, radius, 0}, {0, -radius, 0}};
        for (const D3DXVECTOR3& d : around) brightness = std::max(brightness, location.GetGroundLight(p + d));
    }
    // The model is fetched by id and can serve several objects, so the brightness is set right
    // before each render.
    model->SetBrightness(brightness);
    model->Render(nullptr, lodLevel, 0, false);
    XCATCH("CGameObj::DrawModel")
}

void CGameObj::DrawSprings() {
    XTRY
    if (springCount <= 0 || !record || !g_pModelManager) return;
    SNameID id = record->Model;
    CComplexObject* model = g_pModelManager->GetModel(id);
    if (!model) return;
    const int part = model->FindPart("SPRING");
    for (int i = 0; i < springCount; ++i) {
        if (!springs[i]) continue;
        D3DXVECTOR3 a, b;
        springs[i]->GetWorldPointA(a);
        springs[i]->GetWorldPointB(b);
        // A model without a spring part gets a plain capsule between the two end points.
        if (part < 0) {
            DrawDebugCapsule(&a, &b, springRadius, kSpringColour, kSpringColour, 2);
            continue;
        }
        // The model's spring piece stretched from a to b along its own z.
        D3DXVECTOR3 axis = b - a;
        const float length = D3DXVec3Length(&axis);
        // Ends that coincide give no direction, and the division below would be by zero.
        if (length <= 0.0f) continue;
        axis /= length;
        D3DXVECTOR3 side, up;
        GetPerpendicular(&axis, &side);
        D3DXVec3Cross(&up, &axis, &side);
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        m._11 = side.x, m._12 = side.y, m._13 = side.z;
        m._21 = up.x, m._22 = up.y, m._23 = up.z;
        // Only the z row carries the length, so the thickness does not change. From a = (0,0,0) to
        // b = (0,0,3) the local point (0,0,1) lands on (0,0,3), which is b.
        m._31 = axis.x * length, m._32 = axis.y * length, m._33 = axis.z * length;
        m._41 = a.x, m._42 = a.y, m._43 = a.z;
        graph.SetWorldMatrix(&m, true);
        model->Render(nullptr, lodLevel, 0, false);
    }
    XCATCH("CGameObj::DrawSprings")
}

void CGameObj::DrawPhysShapes() {
    XTRY
    if (!body) return;
    CXArray<IShape*>& shapes = body->GetShapes();
    for (int i = 0; i < shapes.GetCount(); ++i) {
        IShape* s = shapes[i];
        if (!s) continue;
        D3DXMATRIX local, world;
        s->GetMatrix(local);
        // Shape space first, then the object's matrix: with row vectors the left matrix applies
        // first.
        D3DXMatrixMultiply(&world, &local, &transform.matrix);
        switch (s->GetType()) {
        case SHAPE_SPHERE: {
            D3DXVECTOR3 centre;
            float r = 0.0f;
            s->GetBoundingSphere(centre, r);
            SNameID sphere("MOD_MECHMIND_DEAD");
            CComplexObject* model = g_pModelManager ? g_pModelManager->GetModel(sphere) : nullptr;
            if (!model) break;
            // Scales the model to the shape's radius: 5 over a model radius of 2 gives 2.5. The
            // lower bound avoids a division by zero.
            const float k = r / std::max(model->GetRadius(), 1e-3f);
            D3DXMATRIX scale;
            D3DXMatrixScaling(&scale, k, k, k);
            D3DXMATRIX m;
            D3DXMatrixMultiply(&m, &scale, &world);
            graph.SetWorldMatrix(&m, true);
            model->Render(nullptr, 0, 0, false);
            break;
        }
        case SHAPE_MESH:
            // A mesh shape is shown by the object's own model, without setting the scene lights.
            if (record) DrawModel(record->Model, false, 0, nullptr);
            break;
        case SHAPE_CAPSULE:
        case SHAPE_BOX: {
            D3DXVECTOR3 lo, hi;
            s->GetBoundingBox(lo, hi);
            const D3DXVECTOR3 size = hi - lo, mid = (hi + lo) * 0.5f;
            if (s->GetType() == SHAPE_BOX) {
                D3DXMATRIX at = world;
                at._41 += mid.x, at._42 += mid.y, at._43 += mid.z;
                DrawDebugBox(&size, &at, 0xffff0000u, 0xff0000ffu);
                break;
            }
            // The capsule's axis is its box's longest side; its radius the box's smallest half.
            const float r = 0.5f * std::min({size.x, size.y, size.z});
            D3DXVECTOR3 a = mid, b = mid;
            // The ends are drawn in by the radius, because the round caps reach beyond them. A box
            // from (-1,-1,-3) to (1,1,3) gives radius 1 and ends at z = -2 and 2. On equal sides x
            // wins over y, and y over z.
            if (size.x >= size.y && size.x >= size.z) a.x = lo.x + r, b.x = hi.x - r;
            else if (size.y >= size.z) a.y = lo.y + r, b.y = hi.y - r;
            else a.z = lo.z + r, b.z = hi.z - r;
            D3DXVECTOR3 wa, wb;
            D3DXVec3TransformCoord(&wa, &a, &transform.matrix);
            D3DXVec3TransformCoord(&wb, &b, &transform.matrix);
            DrawDebugCapsule(&wa, &wb, r, 0xffff0000u, 0xff0000ffu, 2);
            break;
        }
        default: break;
        }
    }
    XCATCH("CGameObj::DrawPhysShapes")
}
