#include "tools/lib/SampleModels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <utility>
#include <vector>

#include "engine/DataBase.h"
#include "engine/Log.h"
#include "resources/ComplexObject.h"
#include "resources/Model.h"
#include "resources/ParticleEmitter.h"
#include "graphics/PhysShapeModel.h"
#include "graphics/TexShaderManager.h"
#include "platform/WinFile.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleTrack.h"

namespace sampledata {

namespace {

constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr float kPi = 3.14159265358979f;

// Flat-shaded triangles: position, normal, texture coordinates.
struct SGeometry {
    std::vector<float> v;
    std::vector<WORD> idx;

    int Vertex(const D3DXVECTOR3& p, const D3DXVECTOR3& n, float u, float w) {
        v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z, u, w});
        return static_cast<int>(v.size() / 8 - 1);
    }
    int Count() const { return static_cast<int>(v.size() / 8); }
    // Corners in the order given by the shapes below, stored reversed so that the face's
    // normal (c0 - c1) x (c2 - c1) points outward.
    void Tri(const D3DXVECTOR3& a, const D3DXVECTOR3& c, const D3DXVECTOR3& b) {
        D3DXVECTOR3 e1 = a - b, e2 = c - b, n;
        D3DXVec3Cross(&n, &e1, &e2);
        if (D3DXVec3Length(&n) > 0) D3DXVec3Normalize(&n, &n);
        idx.push_back(static_cast<WORD>(Vertex(a, n, 0, 0)));
        idx.push_back(static_cast<WORD>(Vertex(b, n, 1, 0)));
        idx.push_back(static_cast<WORD>(Vertex(c, n, 0, 1)));
    }
    void Quad(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXVECTOR3& d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
    // A box from its eight corners (index bits: x, y, z), so that callers may bend it.
    void Hexa(const D3DXVECTOR3 k[8]) {
        Quad(k[0], k[2], k[3], k[1]);  // bottom
        Quad(k[4], k[5], k[7], k[6]);  // top
        Quad(k[0], k[1], k[5], k[4]);
        Quad(k[2], k[6], k[7], k[3]);
        Quad(k[0], k[4], k[6], k[2]);
        Quad(k[1], k[3], k[7], k[5]);
    }
    void Box(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi) {
        D3DXVECTOR3 k[8];
        for (int i = 0; i < 8; ++i) k[i] = D3DXVECTOR3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        Hexa(k);
    }
    // Along +y from y0 to y1, radii r0 and r1 (a cone when r1 is 0), centred on (cx, cz).
    void Tube(float cx, float cz, float y0, float y1, float r0, float r1, int segments, bool caps) {
        for (int s = 0; s < segments; ++s) {
            const float a0 = 2 * kPi * s / segments, a1 = 2 * kPi * (s + 1) / segments;
            auto at = [&](float a, float y, float r) { return D3DXVECTOR3(cx + r * std::cos(a), y, cz + r * std::sin(a)); };
            Quad(at(a0, y0, r0), at(a1, y0, r0), at(a1, y1, r1), at(a0, y1, r1));
            if (caps) {
                Tri(D3DXVECTOR3(cx, y0, cz), at(a1, y0, r0), at(a0, y0, r0));
                if (r1 > 0) Tri(D3DXVECTOR3(cx, y1, cz), at(a0, y1, r1), at(a1, y1, r1));
            }
        }
    }
    void Sphere(const D3DXVECTOR3& c, float r, int rings, int segments) {
        auto at = [&](int i, int j) {
            const float t = kPi * i / rings, p = 2 * kPi * j / segments;
            return c + r * D3DXVECTOR3(std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t));
        };
        for (int i = 0; i < rings; ++i)
            for (int j = 0; j < segments; ++j) Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    }
    // A smooth body along +y through elliptical rings (centre height cz, half width rx, half
    // height rz at y), each ring of `segments` corners; its normals follow the surface, so it
    // shades round. A ring of zero size closes the body to a point; the first ring is capped flat.
    struct SRing {
        float y, cz, rx, rz;
    };
    void Loft(const std::vector<SRing>& rings, int segments) {
        auto at = [&](const SRing& r, int j) {
            const float a = 2 * kPi * j / segments;
            return D3DXVECTOR3(r.rx * std::cos(a), r.y, r.cz + r.rz * std::sin(a));
        };
        auto normal = [&](std::size_t i, int j) {
            // Across the ring the ellipse's normal; along the body the slope of its size.
            const SRing& r = rings[i];
            const SRing& a = rings[i > 0 ? i - 1 : i];
            const SRing& b = rings[i + 1 < rings.size() ? i + 1 : i];
            const float angle = 2 * kPi * j / segments, c = std::cos(angle), sn = std::sin(angle);
            const float dy = b.y - a.y;
            const float slope = dy != 0 ? ((b.rx - a.rx) * c * c + (b.rz - a.rz) * sn * sn) / dy : 0.0f;
            const float rx = std::max(r.rx, 1e-3f), rz = std::max(r.rz, 1e-3f);
            D3DXVECTOR3 n(c / rx, -slope / std::max(rx, rz), sn / rz);
            D3DXVec3Normalize(&n, &n);
            return n;
        };
        for (std::size_t i = 0; i + 1 < rings.size(); ++i)
            for (int j = 0; j < segments; ++j) {
                const int a = Vertex(at(rings[i], j), normal(i, j), 0, 0);
                const int b = Vertex(at(rings[i], j + 1), normal(i, j + 1), 0, 0);
                const int c = Vertex(at(rings[i + 1], j + 1), normal(i + 1, j + 1), 0, 0);
                const int d = Vertex(at(rings[i + 1], j), normal(i + 1, j), 0, 0);
                for (int k : {a, d, c, a, c, b}) idx.push_back(static_cast<WORD>(k));
            }
        const SRing& back = rings.front();
        for (int j = 0; j < segments; ++j) {
            const D3DXVECTOR3 down(0, -1, 0);
            const int a = Vertex(D3DXVECTOR3(0, back.y, back.cz), down, 0, 0);
            const int b = Vertex(at(back, j), down, 0, 0), c = Vertex(at(back, j + 1), down, 0, 0);
            for (int k : {a, b, c}) idx.push_back(static_cast<WORD>(k));
        }
    }
    // Texture coordinates by box projection: each triangle takes the plane its normal leans
    // to most, with the length axis (y) along v wherever it lies in that plane.
    void MapUV(float scale, float offsetU = 0, float offsetV = 0) {
        for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
            const float* n = &v[static_cast<std::size_t>(idx[t]) * 8 + 3];
            const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
            for (int k = 0; k < 3; ++k) {
                float* p = &v[static_cast<std::size_t>(idx[t + k]) * 8];
                float u, w;
                if (ay >= ax && ay >= az) u = p[0], w = p[2];
                else if (ax >= az) u = p[2], w = p[1];
                else u = p[0], w = p[1];
                p[6] = offsetU + scale * u;
                p[7] = offsetV + scale * w;
            }
        }
    }
    // Takes the texture coordinates of a geometry of the same vertices (an animation target
    // keeps its rest pose's mapping).
    void CopyUV(const SGeometry& from) {
        for (std::size_t i = 0; i + 7 < v.size() && i + 7 < from.v.size(); i += 8) {
            v[i + 6] = from.v[i + 6];
            v[i + 7] = from.v[i + 7];
        }
    }
    // A face turned away from a point inside its (convex) piece, whatever order its corners come in.
    void TriAway(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXVECTOR3& inside) {
        D3DXVECTOR3 e1 = a - c, e2 = b - c, n;
        D3DXVec3Cross(&n, &e1, &e2);
        const D3DXVECTOR3 out = (a + b + c) / 3.0f - inside;
        if (D3DXVec3Dot(&n, &out) >= 0) Tri(a, b, c);
        else Tri(a, c, b);
    }
    // A convex outline pushed out by depth: both caps and the sides.
    void Prism(const std::vector<D3DXVECTOR3>& outline, const D3DXVECTOR3& depth) {
        D3DXVECTOR3 centre(0, 0, 0);
        for (const D3DXVECTOR3& p : outline) centre += p;
        centre = centre / static_cast<float>(outline.size()) + depth * 0.5f;
        const size_t n = outline.size();
        for (size_t i = 1; i + 1 < n; ++i) {
            TriAway(outline[0], outline[i], outline[i + 1], centre);
            TriAway(outline[0] + depth, outline[i] + depth, outline[i + 1] + depth, centre);
        }
        for (size_t i = 0; i < n; ++i) {
            const D3DXVECTOR3 &p = outline[i], &q = outline[(i + 1) % n];
            TriAway(p, q, q + depth, centre);
            TriAway(p, q + depth, p + depth, centre);
        }
    }
    Mesh* Make() const {
        auto* mesh = new Mesh(Count(), 5, kFVF, Mesh::kTriangleList, static_cast<int>(idx.size()));
        std::memcpy(mesh->m_pVertexData, v.data(), v.size() * 4);
        if (!idx.empty()) std::memcpy(mesh->m_pIndexData, idx.data(), idx.size() * 2);
        return mesh;
    }
};

// Three triangles sharing their centre: forward, right and up corners for mount points.
SGeometry MarkerGeometry(const D3DXVECTOR3& c, const D3DXVECTOR3& forward, const D3DXVECTOR3& right,
                         const D3DXVECTOR3& up) {
    SGeometry g;
    const D3DXVECTOR3 f = c + forward, r = c + right * 0.5f, u = c + up * 0.3f;
    g.Tri(c, f, r);
    g.Tri(c, r, u);
    g.Tri(c, u, f);
    return g;
}

CModel* MarkerModel(const D3DXVECTOR3& c, const D3DXVECTOR3& forward, const D3DXVECTOR3& right, const D3DXVECTOR3& up) {
    SGeometry g = MarkerGeometry(c, forward, right, up);
    auto* m = new CModel();
    m->m_iMaterialSet = 0;
    m->SetMesh(g.Make());
    return m;
}

CModel* SolidModel(const SGeometry& g, float r, float gr, float b, int shader = 20) {  // material colour, lit
    auto* m = new CModel();
    m->m_iMaterialSet = 0;
    m->m_Material.Diffuse = {r, gr, b, 1.0f};
    m->m_Material.Ambient = {r * 0.5f, gr * 0.5f, b * 0.5f, 1.0f};
    m->m_Material.Specular = {0.6f, 0.6f, 0.6f, 1.0f};
    m->m_Material.Power = 20.0f;
    m->m_iShader = shader;
    m->SetMesh(g.Make());
    return m;
}

// A lit model whose colour comes from its part's texture, the material a light tint of it.
CModel* SkinModel(SGeometry& g, float uvScale, float tint = 0.95f) {
    g.MapUV(uvScale);
    CModel* m = SolidModel(g, tint, tint, tint, SHADER_NORMAL);
    m->m_Material.Ambient = {0.7f, 0.7f, 0.7f, 1.0f};
    return m;
}

// Game objects draw their model at the level of detail the object list gave them (0 near to 3
// far, the bit of that level in a part's layer mask): a sample mesh serves every level, or the
// glider, its guns, missiles and bonuses vanish past a few dozen units.
constexpr std::uint32_t kEveryLevel = 0xFu;

int AddSkinned(CComplexObject& object, const char* name, CModel* model, const char* texture,
               std::uint32_t layers = kEveryLevel, std::uint32_t flags = 0) {
    const int i = object.AddPart(PART_MODEL, name, model, layers, flags);
    object.PartRecord(i).Textures[0] = SNameID(texture);
    return i;
}

CParticleViewer* Particles(int kind, int capacity, float rate, float spread, float speed, float life, float startSize,
                           float endSize, const char* texture, int shader = SHADER_PARTICLE) {
    auto* p = new CParticleViewer();
    SParticleDesc& d = *p->GetDesc();
    d = CParticleViewer::DefaultDesc();
    d.iCapacity = capacity;
    d.fRate = rate;
    d.fSpread = spread;
    d.fSpeed = speed;
    d.fMinSpeed = 0.5f;
    d.fLife = life;
    SParticleLook& l = p->Look();
    l.iKind = kind;
    l.Texture = SNameID(texture);
    l.fStartSize = startSize;
    l.fEndSize = endSize;
    l.iColumns = 4;
    l.iRows = 4;
    l.iShader = shader;
    return p;
}

// The glider's hull with its control surfaces turned: flaps (radians, trailing edges down for
// positive) and the rudder (radians about the vertical).
SGeometry GliderHull(float flap, float rudder) {
    SGeometry g;
    // Fuselage: a long box tapering to the nose (+y forward).
    D3DXVECTOR3 k[8] = {{-0.6f, -2.0f, -0.3f}, {0.6f, -2.0f, -0.3f}, {-0.2f, 2.4f, -0.1f}, {0.2f, 2.4f, -0.1f},
                        {-0.5f, -2.0f, 0.4f},  {0.5f, -2.0f, 0.4f},  {-0.1f, 2.4f, 0.1f},  {0.1f, 2.4f, 0.1f}};
    g.Hexa(k);
    // Canopy.
    g.Sphere(D3DXVECTOR3(0, 0.6f, 0.4f), 0.35f, 4, 8);
    // Wings (triangles 0.. of their own ranges, used as damage parts).
    g.Box(D3DXVECTOR3(-2.6f, -1.0f, -0.05f), D3DXVECTOR3(-0.6f, 0.4f, 0.05f));
    g.Box(D3DXVECTOR3(0.6f, -1.0f, -0.05f), D3DXVECTOR3(2.6f, 0.4f, 0.05f));
    // Flaps: hinged at y = -1, hanging back to y = -1.5.
    for (float side : {-1.0f, 1.0f}) {
        const float x0 = side < 0 ? -2.4f : 0.8f, x1 = side < 0 ? -0.8f : 2.4f;
        const float dy = -0.5f * std::cos(flap), dz = -0.5f * std::sin(flap);
        D3DXVECTOR3 f[8];
        for (int i = 0; i < 8; ++i) {
            const float x = i & 1 ? x1 : x0;
            const float t = i & 2 ? 1.0f : 0.0f;
            const float z = i & 4 ? 0.03f : -0.03f;
            f[i] = D3DXVECTOR3(x, -1.0f + t * dy, z + t * dz);
        }
        g.Hexa(f);
    }
    // Tail fin with its rudder.
    g.Box(D3DXVECTOR3(-0.05f, -2.0f, 0.4f), D3DXVECTOR3(0.05f, -1.4f, 1.2f));
    D3DXVECTOR3 r[8];
    for (int i = 0; i < 8; ++i) {
        const float t = i & 2 ? 0.4f : 0.0f;
        const float w = i & 1 ? 0.04f : -0.04f;
        r[i] = D3DXVECTOR3(w + t * std::sin(rudder), -2.0f - t * std::cos(rudder), i & 4 ? 1.2f : 0.45f);
    }
    g.Hexa(r);
    // Engines under the wings.
    g.Tube(-1.4f, -0.25f, -1.6f, 0.2f, 0.22f, 0.18f, 8, true);
    g.Tube(1.4f, -0.25f, -1.6f, 0.2f, 0.22f, 0.18f, 8, true);
    return g;
}

// Damage parts: each wing's twelve triangles (from wingStart, the left wing first) give way to
// a stub 0.6 long at the wing's root (rootX) between y0 and y1; centre is the wing's middle.
void AddWingParts(CModel* model, int wingStart, float centre, float rootX, float y0, float y1) {
    for (int side = 0; side < 2; ++side) {
        SModelPart rec;
        std::snprintf(rec.szName, sizeof(rec.szName), side == 0 ? "WING_L" : "WING_R");
        rec.vPosition[0] = side == 0 ? -centre : centre;
        rec.iCount = 12;
        WORD tris[12];
        for (int i = 0; i < 12; ++i) tris[i] = static_cast<WORD>(wingStart + side * 12 + i);
        const float x0 = side == 0 ? -(rootX + 0.6f) : rootX, x1 = side == 0 ? -rootX : rootX + 0.6f;
        SGeometry stub;
        stub.Box(D3DXVECTOR3(x0, y0, -0.05f), D3DXVECTOR3(x1, y1, 0.05f));
        stub.MapUV(0.25f);
        model->AddPart(rec, tris, stub.Make());
    }
}

// The parts every glider carries: engine fire at FX0 and FX1 (its exhausts), the trail marker
// FX behind the tail at tailY, the weapon and engine mounts, and one body for all: the
// configuration, not the outline, sets how a glider handles, and a shot leaves from the same
// place whichever glider fires it.
void AddGliderFittings(CComplexObject& object, const D3DXVECTOR3& exhaustL, const D3DXVECTOR3& exhaustR, float tailY) {
    object.AddPart(PART_PARTICLES, "FIRE_L", Particles(1, 200, 60, 0.25f, 6, 0.4f, 0.35f, 0.05f, "TEX_FX_FIRE", SHADER_PARTICLE_ADD));
    object.AddPart(PART_PARTICLES, "FIRE_R", Particles(1, 200, 60, 0.25f, 6, 0.4f, 0.35f, 0.05f, "TEX_FX_FIRE", SHADER_PARTICLE_ADD));
    const D3DXVECTOR3 back(0, -1, 0), right(1, 0, 0), up(0, 0, 1);
    object.AddPart(PART_HIDDEN_MODEL, "FX0", MarkerModel(exhaustL, back, right, up), 0);
    object.AddPart(PART_HIDDEN_MODEL, "FX1", MarkerModel(exhaustR, back, right, up), 0);
    object.AddPart(PART_HIDDEN_MODEL, "FX", MarkerModel(D3DXVECTOR3(0, tailY, 0), back, right, up), 0);
    // Gun mounts on the wings and under the nose, the rocket rail on the spine, and the engine
    // mounts the glider's flames follow.
    const D3DXVECTOR3 ahead(0, 1, 0);
    const struct {
        const char* name;
        D3DXVECTOR3 at, forward;
    } mounts[] = {
        {"LIGHTGUN", {-0.9f, 0.3f, -0.1f}, ahead}, {"LIGHTGUN1", {0.9f, 0.3f, -0.1f}, ahead},
        {"HEAVYGUN", {-0.3f, 1.6f, -0.3f}, ahead}, {"HEAVYGUN1", {0.3f, 1.6f, -0.3f}, ahead},
        {"ROCKET", {0, -0.4f, 0.45f}, ahead},      {"FIRE", exhaustL, back},
        {"FIRE1", exhaustR, back},
    };
    for (const auto& m : mounts) {
        CModel* marker = MarkerModel(m.at, m.forward, right, up);
        if (m.forward == back) {
            // The hull holds four animations; the engine mounts carry the other two: "STRAFE"
            // swings the flame 30 degrees outwards, "AMBIENT" lets it sag a little.
            const float side = m.at.x < 0 ? -1.0f : 1.0f, c = std::cos(0.5236f), s = std::sin(0.5236f);
            const D3DXVECTOR3 swung(side * s, -c, 0), swungRight(c, side * s, 0);
            D3DXVECTOR3 sag = back + D3DXVECTOR3(0, 0, -0.15f), sagUp = up + D3DXVECTOR3(0, -0.15f, 0);
            D3DXVec3Normalize(&sag, &sag);
            D3DXVec3Normalize(&sagUp, &sagUp);
            std::unique_ptr<Mesh> strafe(MarkerGeometry(m.at, swung, swungRight, up).Make());
            std::unique_ptr<Mesh> ambient(MarkerGeometry(m.at, sag, right, sagUp).Make());
            Mesh* target[] = {strafe.get()};
            marker->AddAnimation(target, 1, 3, "STRAFE");
            target[0] = ambient.get();
            marker->AddAnimation(target, 1, 3, "AMBIENT");
        }
        object.AddPart(PART_HIDDEN_MODEL, m.name, marker, 0);
    }
    // Collision: a simplified hull for the body, and a flat one for the ground.
    SGeometry shape;
    shape.Box(D3DXVECTOR3(-2.6f, -2.0f, -0.3f), D3DXVECTOR3(2.6f, 2.4f, 0.4f));
    object.AddPart(PART_HIDDEN_MODEL, "SHAPE", SolidModel(shape, 1, 1, 1), 0);
    SGeometry shape2;
    shape2.Box(D3DXVECTOR3(-0.6f, -2.0f, -0.3f), D3DXVECTOR3(0.6f, 2.4f, 0.4f));
    object.AddPart(PART_HIDDEN_MODEL, "SHAPE2", SolidModel(shape2, 1, 1, 1), 0);
    auto* phys = new CPhysShapeModel();
    phys->AddCapsule(0.5f, D3DXVECTOR3(0, -1.8f, 0), D3DXVECTOR3(0, 2.2f, 0));
    // The wings as one capsule: a sphere below unit radius would mark the centre of mass instead,
    // and a centre out on one wing rolls the glider over whenever it turns.
    phys->AddCapsule(0.5f, D3DXVECTOR3(-2.1f, -0.3f, 0), D3DXVECTOR3(2.1f, -0.3f, 0));
    object.AddPart(PART_SHAPE, "PHYS", static_cast<IPhysShapeModel*>(phys), 0);
}

std::unique_ptr<CComplexObject> BuildGlider() {
    auto object = std::make_unique<CComplexObject>();
    SGeometry hull = GliderHull(0, 0);
    CModel* model = SkinModel(hull, 0.25f);
    // Flaps down on positive FORWARD, up on negative (ACCEL), the rudder on ROTATE.
    SGeometry down = GliderHull(0.6f, 0), raised = GliderHull(-0.6f, 0), turned = GliderHull(0, 0.7f);
    for (SGeometry* target : {&down, &raised, &turned}) target->CopyUV(hull);
    std::unique_ptr<Mesh> t1(down.Make()), t2(raised.Make()), t3(turned.Make());
    Mesh* targets[] = {t1.get()};
    model->AddAnimation(targets, 1, 3, "FORWARD");
    targets[0] = t2.get();
    model->AddAnimation(targets, 1, 5, "ACCEL");
    targets[0] = t3.get();
    model->AddAnimation(targets, 1, 3, "ROTATE");
    // A part holds four animations: the jump lifts the flaps; "STRAFE" and "AMBIENT" sit on the
    // engine mounts below.
    SGeometry lifted = GliderHull(-0.3f, 0);
    lifted.CopyUV(hull);
    std::unique_ptr<Mesh> t4(lifted.Make());
    targets[0] = t4.get();
    model->AddAnimation(targets, 1, 3, "JUMP");
    const int wingStart = static_cast<int>((12 * 3 + 4 * 8 * 2 * 3) / 3);  // fuselage, then canopy
    AddWingParts(model, wingStart, 1.6f, 0.6f, -0.8f, 0.2f);
    AddSkinned(*object, "HULL", model, "TEX_MOD_GLIDER");
    AddGliderFittings(*object, D3DXVECTOR3(-1.4f, -1.65f, -0.25f), D3DXVECTOR3(1.4f, -1.65f, -0.25f), -2.1f);
    return object;
}

// The five sample gliders share one construction and differ in every measure a player reads
// at a glance: outline, wings, engines and size. Lengths in model units, +y forward, z up.
struct SGliderShape {
    const char* texture;
    float nose, tail, bodyW, bodyH;     // fuselage: nose and tail y, half width and height
    float span, chord, sweep, dihedral;  // wing: tip x, root chord, tip set back, tip raised
    float wingY;                         // the wing root's leading edge
    int engines;                         // 1 under the tail, 2 or 4 under the wings
    float engineX, engineR, engineLen;
    int fins;                            // 1 on the spine, 2 at engineX or the wing tips
    float finX, finH;
    float canopyY, canopyR;
    bool canards;
};

constexpr SGliderShape kScoutShape = {"TEX_MOD_GLIDER_SCOUT", 2.0f, -1.8f, 0.5f, 0.32f, 2.2f, 1.3f, 0.6f, 0.15f,
                                      0.5f, 2, 1.15f, 0.2f, 1.6f, 1, 0.0f, 0.7f, 0.5f, 0.3f, false};
constexpr SGliderShape kRacerShape = {"TEX_MOD_GLIDER_RACER", 3.3f, -2.4f, 0.36f, 0.26f, 1.8f, 1.7f, 1.3f, 0.0f,
                                      0.2f, 1, 0.0f, 0.38f, 1.4f, 2, 0.45f, 0.6f, 0.9f, 0.26f, true};
constexpr SGliderShape kGunshipShape = {"TEX_MOD_GLIDER_GUNSHIP", 2.6f, -2.6f, 0.85f, 0.5f, 3.4f, 1.5f, 0.1f, -0.25f,
                                        0.9f, 4, 1.3f, 0.24f, 1.8f, 1, 0.0f, 1.1f, 1.2f, 0.42f, false};
constexpr SGliderShape kViperShape = {"TEX_MOD_GLIDER_VIPER", 2.9f, -2.2f, 0.42f, 0.3f, 2.7f, 3.4f, 2.3f, 0.05f,
                                      1.2f, 2, 0.45f, 0.26f, 1.2f, 2, 0.45f, 0.75f, 1.3f, 0.3f, false};
constexpr SGliderShape kMantaShape = {"TEX_MOD_GLIDER_MANTA", 1.7f, -1.7f, 1.0f, 0.24f, 3.9f, 2.4f, 1.1f, 0.45f,
                                      1.2f, 2, 1.7f, 0.18f, 1.3f, 2, 3.6f, 0.55f, 0.6f, 0.45f, false};

// The fuselage's ring at y: full size along the wing's root, so the wings meet the body; in front
// of it a pointed nose (size 1 - u^2, u from the wing to the nose, its centre dipping a little),
// behind it a taper to three quarters at the flat tail.
SGeometry::SRing BodyRing(const SGliderShape& s, float y) {
    const float front = std::min(s.wingY, s.nose - 0.2f), back = std::max(s.wingY - s.chord, s.tail + 0.2f);
    float size = 1.0f, dip = 0.0f;
    if (y > front) {
        const float u = std::clamp((y - front) / (s.nose - front), 0.0f, 1.0f);
        size = 1.0f - u * u;
        dip = -0.15f * u;
    } else if (y < back) {
        size = 1.0f - 0.25f * std::clamp((back - y) / (back - s.tail), 0.0f, 1.0f);
    }
    return {y, dip * s.bodyH, size * s.bodyW, size * s.bodyH};
}

std::vector<SGeometry::SRing> BodyRings(const SGliderShape& s) {
    std::vector<SGeometry::SRing> rings;
    constexpr int kRings = 10;
    for (int i = 0; i <= kRings; ++i) {
        // Closer rings towards the nose, where the size turns fastest.
        const float t = static_cast<float>(i) / kRings;
        rings.push_back(BodyRing(s, s.tail + (s.nose - s.tail) * (1.0f - std::pow(1.0f - t, 1.5f))));
    }
    return rings;
}

// Twelve triangles of a flat box spanning a wing from its root (x0) to its tip (x1).
void GliderWing(SGeometry& g, const SGliderShape& s, float side) {
    const float x0 = side * s.bodyW, x1 = side * s.span, t = 0.06f;
    const float rootLead = s.wingY, rootTrail = s.wingY - s.chord;
    const float tipLead = s.wingY - s.sweep, tipTrail = tipLead - 0.45f * s.chord;
    D3DXVECTOR3 k[8];
    for (int i = 0; i < 8; ++i) {
        const bool tip = i & 1, lead = i & 2, top = i & 4;
        const float x = tip ? x1 : x0, y = tip ? (lead ? tipLead : tipTrail) : (lead ? rootLead : rootTrail);
        const float z = (tip ? s.dihedral : 0.0f) + (top ? t : -t);
        k[i] = D3DXVECTOR3(x, y, z);
    }
    if (side < 0)  // mirrored corners keep the faces turned outwards
        for (int i = 0; i < 8; i += 2) std::swap(k[i], k[i + 1]);
    g.Hexa(k);
}

// The hull with its control surfaces turned: flaps (radians, trailing edges down for positive)
// and the rudders (radians about the vertical). Returns the first wing triangle in *wingStart.
SGeometry ShapedHull(const SGliderShape& s, float flap, float rudder, int* wingStart = nullptr) {
    SGeometry g;
    g.Loft(BodyRings(s), 10);
    const SGeometry::SRing canopy = BodyRing(s, s.canopyY);
    g.Sphere(D3DXVECTOR3(0, s.canopyY, canopy.cz + 0.8f * canopy.rz), s.canopyR, 4, 8);
    if (wingStart) *wingStart = static_cast<int>(g.idx.size() / 3);
    GliderWing(g, s, -1);
    GliderWing(g, s, 1);
    // Flaps along the inner trailing edge of each wing.
    for (float side : {-1.0f, 1.0f}) {
        const float a = s.bodyW + 0.15f, b = s.bodyW + 0.6f * (s.span - s.bodyW);
        auto trail = [&](float x) {
            const float f = (x - s.bodyW) / (s.span - s.bodyW);
            return s.wingY - s.chord + f * (s.chord - s.sweep - 0.45f * s.chord);
        };
        const float dy = -0.45f * std::cos(flap), dz = -0.45f * std::sin(flap);
        D3DXVECTOR3 f[8];
        for (int i = 0; i < 8; ++i) {
            const float x = i & 1 ? b : a;
            const float t = i & 2 ? 0.0f : 1.0f;  // the hinge is the front (+y) face
            const float z = (i & 4 ? 0.03f : -0.03f) + s.dihedral * (x - s.bodyW) / (s.span - s.bodyW);
            f[i] = D3DXVECTOR3(side * x, trail(x) + t * dy, z + t * dz);
        }
        if (side < 0)
            for (int i = 0; i < 8; i += 2) std::swap(f[i], f[i + 1]);
        g.Hexa(f);
    }
    // Canards: small fixed foreplanes behind the nose.
    if (s.canards)
        for (float side : {-1.0f, 1.0f}) {
            const float x0 = side < 0 ? -1.0f : 0.3f * s.bodyW, x1 = side < 0 ? -0.3f * s.bodyW : 1.0f;
            g.Box(D3DXVECTOR3(x0, s.nose - 1.3f, -0.04f), D3DXVECTOR3(x1, s.nose - 0.8f, 0.04f));
        }
    // Tail fins, each with its rudder.
    for (int i = 0; i < s.fins; ++i) {
        const float x = s.fins == 1 ? 0.0f : (i == 0 ? -s.finX : s.finX);
        const bool onTip = s.fins == 2 && s.finX > s.bodyW + 0.5f;  // else on the fuselage's tail
        const SGeometry::SRing top = BodyRing(s, s.tail + 0.3f);
        const float base = onTip ? s.dihedral * (s.finX - s.bodyW) / (s.span - s.bodyW) : top.cz + 0.9f * top.rz;
        const float back = onTip ? s.wingY - s.sweep - 0.45f * s.chord + 0.1f : s.tail;
        g.Box(D3DXVECTOR3(x - 0.05f, back, base), D3DXVECTOR3(x + 0.05f, back + 0.6f, base + s.finH));
        D3DXVECTOR3 r[8];
        for (int c = 0; c < 8; ++c) {
            const float t = c & 2 ? 0.0f : 0.35f;  // the hinge is the front (+y) face
            const float d = c & 1 ? 0.04f : -0.04f;
            r[c] = D3DXVECTOR3(x + d + t * std::sin(rudder), back - t * std::cos(rudder),
                               c & 4 ? base + s.finH : base + 0.05f);
        }
        g.Hexa(r);
    }
    // Engines.
    const float ey0 = s.wingY - s.chord - 0.4f, ey1 = ey0 + s.engineLen;
    if (s.engines == 1) {
        g.Tube(0, -0.1f, s.tail - 0.3f, s.tail + s.engineLen, s.engineR, 0.8f * s.engineR, 10, true);
    } else {
        for (int i = 0; i < s.engines; ++i) {
            const float x = (i % 2 ? 1.0f : -1.0f) * s.engineX * (i >= 2 ? 1.9f : 1.0f);
            g.Tube(x, -0.25f, ey0, ey1, s.engineR, 0.8f * s.engineR, 8, true);
        }
    }
    return g;
}

// Where the first two engines blow: the flames and the trail follow these points.
D3DXVECTOR3 EngineExhaust(const SGliderShape& s, float side) {
    if (s.engines == 1) return D3DXVECTOR3(side * 0.15f * s.engineR, s.tail - 0.35f, -0.1f);
    return D3DXVECTOR3(side * s.engineX, s.wingY - s.chord - 0.45f, -0.25f);
}

std::unique_ptr<CComplexObject> BuildShapedGlider(const SGliderShape& s) {
    auto object = std::make_unique<CComplexObject>();
    int wingStart = 0;
    SGeometry hull = ShapedHull(s, 0, 0, &wingStart);
    CModel* model = SkinModel(hull, 0.25f);
    // The player's colour lies over the skin where its alpha says (the mask kind of drawing).
    model->m_iShader = SHADER_SPECMAP_MASK;
    SGeometry down = ShapedHull(s, 0.6f, 0), raised = ShapedHull(s, -0.6f, 0), turned = ShapedHull(s, 0, 0.7f),
              lifted = ShapedHull(s, -0.3f, 0);
    for (SGeometry* target : {&down, &raised, &turned, &lifted}) target->CopyUV(hull);
    std::unique_ptr<Mesh> t1(down.Make()), t2(raised.Make()), t3(turned.Make()), t4(lifted.Make());
    const std::pair<Mesh*, const char*> anims[] = {
        {t1.get(), "FORWARD"}, {t2.get(), "ACCEL"}, {t3.get(), "ROTATE"}, {t4.get(), "JUMP"}};
    for (const auto& a : anims) {
        Mesh* targets[] = {a.first};
        model->AddAnimation(targets, 1, std::strcmp(a.second, "ACCEL") == 0 ? 5 : 3, a.second);
    }
    AddWingParts(model, wingStart, 0.5f * (s.span + s.bodyW), s.bodyW, s.wingY - s.chord, s.wingY);
    const int hullPart = AddSkinned(*object, "HULL", model, s.texture);
    object->PartRecord(hullPart).Textures[1] = SNameID("TEX_MOD_GLIDER_SPEC");
    AddGliderFittings(*object, EngineExhaust(s, -1), EngineExhaust(s, 1), s.tail - 0.1f);
    return object;
}

std::unique_ptr<CComplexObject> BuildScout() { return BuildShapedGlider(kScoutShape); }
std::unique_ptr<CComplexObject> BuildRacer() { return BuildShapedGlider(kRacerShape); }
std::unique_ptr<CComplexObject> BuildGunship() { return BuildShapedGlider(kGunshipShape); }
std::unique_ptr<CComplexObject> BuildViper() { return BuildShapedGlider(kViperShape); }
std::unique_ptr<CComplexObject> BuildManta() { return BuildShapedGlider(kMantaShape); }

std::unique_ptr<CComplexObject> BuildGun() {
    auto object = std::make_unique<CComplexObject>();
    SGeometry g;
    g.Box(D3DXVECTOR3(-0.3f, -0.4f, 0), D3DXVECTOR3(0.3f, 0.4f, 0.3f));
    g.Tube(0, 0.15f, 0.4f, 1.6f, 0.08f, 0.08f, 8, true);
    g.Tube(0, 0.15f, 1.6f, 1.7f, 0.12f, 0.1f, 8, false);
    AddSkinned(*object, "GUN", SkinModel(g, 0.5f), "TEX_MOD_GUN");
    object->AddPart(PART_HIDDEN_MODEL, "FX", MarkerModel(D3DXVECTOR3(0, 1.75f, 0.15f), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 1)), 0);
    return object;
}

std::unique_ptr<CComplexObject> BuildGunCorbel() {
    auto object = std::make_unique<CComplexObject>();
    SGeometry g;
    g.Box(D3DXVECTOR3(-0.25f, -0.25f, -0.4f), D3DXVECTOR3(0.25f, 0.25f, 0));
    g.Box(D3DXVECTOR3(-0.4f, -0.4f, 0), D3DXVECTOR3(0.4f, 0.4f, 0.08f));
    AddSkinned(*object, "CORBEL", SkinModel(g, 1.25f), "TEX_MOD_CORBEL");
    object->AddPart(PART_HIDDEN_MODEL, "FX", MarkerModel(D3DXVECTOR3(0, 0, 0.08f), D3DXVECTOR3(0, 1, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 1)), 0);
    return object;
}

// The missile along y, k times the bolt's size, trailing smoke from its tail.
std::unique_ptr<CComplexObject> MissileShape(float k) {
    auto object = std::make_unique<CComplexObject>();
    SGeometry g;
    g.Tube(0, 0, -0.8f * k, 0.6f * k, 0.1f * k, 0.1f * k, 10, true);
    g.Tube(0, 0, 0.6f * k, 0.95f * k, 0.1f * k, 0.0f, 10, false);
    for (int i = 0; i < 4; ++i) {
        const float a = kPi / 2 * i;
        const D3DXVECTOR3 d(std::cos(a), 0, std::sin(a));
        const D3DXVECTOR3 root(0, -0.8f * k, 0), mid(0, -0.4f * k, 0);
        g.Tri(root + 0.1f * k * d, mid + 0.1f * k * d, root + 0.3f * k * d);
        g.Tri(root + 0.1f * k * d, root + 0.3f * k * d, mid + 0.1f * k * d);
    }
    CModel* m = SkinModel(g, 0.6f / k);
    m->m_iRotation = 2;  // spins about its length while it flies
    m->m_fRotationSpeed = 2.0f;
    AddSkinned(*object, "MISSILE", m, "TEX_MOD_MISSILE");
    object->AddPart(PART_PARTICLES, "TRAIL",
                    Particles(1, 300, 100, 0.15f, 4, 0.5f * k, 0.15f * k, 0.4f * k, "TEX_FX_SMOKE"));
    object->AddPart(PART_HIDDEN_MODEL, "FX",
                    MarkerModel(D3DXVECTOR3(0, -0.85f * k, 0), D3DXVECTOR3(0, -1, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 1)), 0);
    return object;
}

std::unique_ptr<CComplexObject> BuildMissile() { return MissileShape(1.0f); }

// The player's rocket: a glider's length away it still shows as a rocket, with a trail to follow.
std::unique_ptr<CComplexObject> BuildRocket() { return MissileShape(2.5f); }

// A bomb: a fat finned drop, the same from any side.
std::unique_ptr<CComplexObject> BuildBomb() {
    auto object = std::make_unique<CComplexObject>();
    SGeometry g;
    g.Sphere(D3DXVECTOR3(0, 0.2f, 0), 0.7f, 6, 10);
    g.Tube(0, 0, -1.3f, -0.2f, 0.2f, 0.55f, 10, false);
    for (int i = 0; i < 4; ++i) {
        const float a = kPi / 2 * i;
        const D3DXVECTOR3 d(std::cos(a), 0, std::sin(a));
        g.Tri(D3DXVECTOR3(0, -1.4f, 0) + 0.2f * d, D3DXVECTOR3(0, -0.8f, 0) + 0.3f * d, D3DXVECTOR3(0, -1.4f, 0) + 0.6f * d);
        g.Tri(D3DXVECTOR3(0, -1.4f, 0) + 0.2f * d, D3DXVECTOR3(0, -1.4f, 0) + 0.6f * d, D3DXVECTOR3(0, -0.8f, 0) + 0.3f * d);
    }
    AddSkinned(*object, "BOMB", SkinModel(g, 0.5f, 0.6f), "TEX_MOD_MISSILE");
    return object;
}

// A land mine: a dark ball with six red studs, the same however it lands, the studs glowing a
// little so that it shows on the road at night too.
std::unique_ptr<CComplexObject> BuildMine() {
    auto object = std::make_unique<CComplexObject>();
    SGeometry ball;
    ball.Sphere(D3DXVECTOR3(0, 0, 0), 0.9f, 6, 10);
    AddSkinned(*object, "MINE", SkinModel(ball, 0.5f, 0.35f), "TEX_MOD_MISSILE");
    SGeometry studs;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            D3DXVECTOR3 lo(-0.18f, -0.18f, -0.18f), hi(0.18f, 0.18f, 0.18f);
            (&lo.x)[axis] = side > 0 ? 0.7f : -1.25f;
            (&hi.x)[axis] = side > 0 ? 1.25f : -0.7f;
            studs.Box(lo, hi);
        }
    CModel* red = SolidModel(studs, 0.9f, 0.1f, 0.08f);
    red->m_Material.Emissive = {0.6f, 0.05f, 0.04f, 1.0f};
    object->AddPart(PART_MODEL, "STUDS", red, kEveryLevel, 0);
    return object;
}

std::unique_ptr<CComplexObject> BuildBonus() {
    auto object = std::make_unique<CComplexObject>();
    SGeometry g;
    // An octahedron crystal that spins in place.
    const D3DXVECTOR3 top(0, 0, 0.7f), bottom(0, 0, -0.7f);
    for (int i = 0; i < 4; ++i) {
        const float a0 = kPi / 2 * i, a1 = kPi / 2 * (i + 1);
        const D3DXVECTOR3 p0(0.45f * std::cos(a0), 0.45f * std::sin(a0), 0), p1(0.45f * std::cos(a1), 0.45f * std::sin(a1), 0);
        g.Tri(top, p1, p0);
        g.Tri(bottom, p0, p1);
    }
    CModel* m = SkinModel(g, 1.0f);
    m->m_Material.Emissive = {0.1f, 0.35f, 0.15f, 1.0f};  // glows a little in the dark
    m->m_iRotation = 2;
    m->m_fRotationSpeed = 0.5f;
    AddSkinned(*object, "CRYSTAL", m, "TEX_MOD_BONUS");
    return object;
}

// A road tunnel: an arch over the road modelled along +y (length 100, bent along each segment
// by its road node), lit by its stone colour. It spans the valley floor and sinks its feet into
// the valley's slopes: an arch narrower than the floor walled off the racing line in the canyon's
// hairpin, where drivers cut the corner 65 units inside.
std::unique_ptr<CComplexObject> BuildTunnel() {
    auto object = std::make_unique<CComplexObject>();
    SGeometry g;
    constexpr int around = 16, along = 8;
    constexpr float r = sampletrack::kTunnelRadius, length = 100.0f;
    for (int j = 0; j < along; ++j)
        for (int i = 0; i < around; ++i) {
            auto at = [&](int a, int b) {
                const float t = kPi * a / around;
                return D3DXVECTOR3(r * std::cos(t), length * b / along, r * std::sin(t));
            };
            // Both faces: seen from the road below and from the hills around.
            g.Quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
            g.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
        }
    // The lining's courses run along the arch: u around it, v along the road, one texture tile
    // per 25 units both ways.
    constexpr float tile = 25.0f;
    for (std::size_t k = 0; k + 7 < g.v.size(); k += 8) {
        float* p = &g.v[k];
        p[6] = std::atan2(p[2], p[0]) * r / tile;
        p[7] = p[1] / tile;
    }
    CModel* arch = SolidModel(g, 0.95f, 0.95f, 0.95f, SHADER_NORMAL);
    arch->m_Material.Ambient = {0.7f, 0.7f, 0.7f, 1.0f};
    AddSkinned(*object, "ARCH", arch, "TEX_MOD_TUNNEL", 0xFFFFFFFFu);
    return object;
}

std::unique_ptr<CComplexObject> BuildLamp() {
    auto object = std::make_unique<CComplexObject>();
    SGeometry post;
    post.Tube(0, 0, 0, 4.0f, 0.08f, 0.06f, 8, true);
    post.Box(D3DXVECTOR3(-0.05f, 3.9f, -0.05f), D3DXVECTOR3(0.8f, 4.0f, 0.05f));
    // The post stands along y in the mesh; turned upright (z up) when written.
    D3DXMATRIX upright;
    D3DXMatrixRotationX(&upright, kPi / 2);
    CModel* postModel = SkinModel(post, 1.0f);
    postModel->Transform(upright);
    AddSkinned(*object, "POST", postModel, "TEX_MOD_LAMP");
    SGeometry glass;
    glass.Sphere(D3DXVECTOR3(0.8f, 0, 3.75f), 0.22f, 6, 10);
    CModel* glassModel = SolidModel(glass, 1.0f, 0.95f, 0.6f);
    glassModel->m_Material.Emissive = {1.0f, 0.9f, 0.5f, 1.0f};
    // The switch animation: a lamp switched off draws its glass in under the arm (its phase
    // runs to 1 as the light goes out), and the halo with it.
    SGeometry drawnIn;
    drawnIn.Sphere(D3DXVECTOR3(0.8f, 0, 3.88f), 0.05f, 6, 10);
    std::unique_ptr<Mesh> glassOff(drawnIn.Make());
    Mesh* targets[] = {glassOff.get()};
    glassModel->AddAnimation(targets, 1, 3, "SWITCH");
    glassModel->PrepareSorting(1);  // drawn see-through, back to front
    // The glass and the halo show at every level, as the post does: a lit lamp seen from
    // afar is its light, not a bare post.
    object->AddPart(PART_MODEL, "GLASS", glassModel, kEveryLevel);
    SGeometry halo;
    halo.Quad(D3DXVECTOR3(-0.6f, 0, -0.6f), D3DXVECTOR3(0.6f, 0, -0.6f), D3DXVECTOR3(0.6f, 0, 0.6f), D3DXVECTOR3(-0.6f, 0, 0.6f));
    halo.MapUV(1 / 1.2f, 0.5f, 0.5f);  // the glow's whole sprite across the quad
    CModel* haloModel = SolidModel(halo, 1.0f, 0.9f, 0.5f, SHADER_ALPHA_EFFECT_NOLIGHT);
    haloModel->m_Material.Emissive = {1.0f, 0.9f, 0.5f, 1.0f};
    SGeometry haloOff;
    haloOff.Quad(D3DXVECTOR3(-0.01f, 0, -0.01f), D3DXVECTOR3(0.01f, 0, -0.01f), D3DXVECTOR3(0.01f, 0, 0.01f),
                 D3DXVECTOR3(-0.01f, 0, 0.01f));
    haloOff.CopyUV(halo);
    std::unique_ptr<Mesh> haloOffMesh(haloOff.Make());
    targets[0] = haloOffMesh.get();
    haloModel->AddAnimation(targets, 1, 3, "SWITCH");
    AddSkinned(*object, "HALO", haloModel, "TEX_MOD_GLOW", kEveryLevel, 1);  // faces the camera
    return object;
}

std::unique_ptr<CComplexObject> EffectOnly(CParticleViewer* viewer) {
    auto object = std::make_unique<CComplexObject>();
    object->AddPart(PART_PARTICLES, "PARTICLES", viewer);
    return object;
}

std::unique_ptr<CComplexObject> BuildExplosion() {
    CParticleViewer* p = Particles(3, 400, 600, 2 * kPi, 5, 1.8f, 0.25f, 0.8f, "TEX_FX_EXPLOSION");
    SParticleDesc& d = *p->GetDesc();
    d.fEmissionTime = 0.25f;
    d.bGravity = 1;
    d.fGravity = 4;
    d.bDamping = 1;
    d.fDamping = 3;
    p->Look().fSpin = 0.5f;
    p->Look().bRandomAngle = 1;
    auto object = EffectOnly(p);
    // Sparks: small bright points thrown further.
    CParticleViewer* sparks = Particles(0, 200, 400, 2 * kPi, 12, 0.8f, 4, 1, "TEX_FX_SPARK", SHADER_PARTICLE_ADD);
    sparks->GetDesc()->fEmissionTime = 0.15f;
    sparks->GetDesc()->bGravity = 1;
    sparks->GetDesc()->fGravity = 9;
    object->AddPart(PART_PARTICLES, "SPARKS", sparks);
    return object;
}

std::unique_ptr<CComplexObject> BuildGliderFire() {
    auto object = EffectOnly(Particles(1, 200, 70, 0.2f, 6, 0.35f, 0.4f, 0.05f, "TEX_FX_FIRE", SHADER_PARTICLE_ADD));
    object->AddPart(PART_HIDDEN_MODEL, "FX", MarkerModel(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, -1, 0), D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 1)), 0);
    return object;
}

std::unique_ptr<CComplexObject> BuildForceField() {
    CParticleViewer* p = Particles(2, 300, 50, 2 * kPi, 1.2f, 0.8f, 0.5f, 0.9f, "TEX_FX_SHIELD", SHADER_PARTICLE_ADD);
    SParticleDesc& d = *p->GetDesc();
    d.bModifiers = 1;
    d.iModifiers = 1;
    d.Modifiers[0].bOn = 1;
    d.Modifiers[0].iKind = 2;
    d.Modifiers[0].vRates[2] = 3.0f;  // the shell swirls about the vertical
    return EffectOnly(p);
}

std::unique_ptr<CComplexObject> BuildRocketFire() {
    CParticleViewer* p = Particles(1, 300, 140, 0.12f, 10, 0.25f, 0.25f, 0.08f, "TEX_FX_FIRE", SHADER_PARTICLE_ADD);
    p->GetDesc()->bFollow = 1;
    return EffectOnly(p);
}

// A glider's effects: the engine's exhaust, the wreck's burning, the critical smoke from a fire
// mount, and the bubbles of a glider under water.
std::unique_ptr<CComplexObject> BuildEngineFx() {
    CParticleViewer* p = Particles(1, 200, 90, 0.1f, 14, 0.2f, 0.3f, 0.05f, "TEX_FX_FIRE", SHADER_PARTICLE_ADD);
    p->GetDesc()->bFollow = 1;
    return EffectOnly(p);
}

// The flame of a complete engine-tuning family: longer, faster and white-blue.
std::unique_ptr<CComplexObject> BuildVacuumEngineFx() {
    CParticleViewer* p = Particles(1, 200, 120, 0.06f, 22, 0.25f, 0.35f, 0.04f, "TEX_FX_SPARK", SHADER_PARTICLE_ADD);
    p->GetDesc()->bFollow = 1;
    return EffectOnly(p);
}

std::unique_ptr<CComplexObject> BuildBurnFx() {
    return EffectOnly(Particles(1, 300, 60, 0.6f, 5, 0.9f, 1.2f, 2.5f, "TEX_FX_FIRE", SHADER_PARTICLE_ADD));
}

std::unique_ptr<CComplexObject> BuildSmokeFx() {
    return EffectOnly(Particles(1, 300, 25, 0.4f, 4, 2.5f, 0.8f, 4.0f, "TEX_FX_SMOKE"));
}

std::unique_ptr<CComplexObject> BuildBubbleFx() {
    return EffectOnly(Particles(1, 120, 20, 0.8f, 3, 1.5f, 0.2f, 0.4f, "TEX_FX_PICKUP"));
}

std::unique_ptr<CComplexObject> BuildPickup() {
    CParticleViewer* p = Particles(0, 200, 120, 2 * kPi, 3, 0.6f, 6, 1, "TEX_FX_PICKUP", SHADER_PARTICLE_ADD);
    p->GetDesc()->fEmitterLife = 0.5f;
    return EffectOnly(p);
}

// Ground cover: a tuft of grass blades and a flat stone, drawn tinted by the ground's colour
// (render kind 31) with their ground's texture.
std::unique_ptr<CComplexObject> DetailPart(SGeometry& g, float r, float gr, float b, const char* texture) {
    auto object = std::make_unique<CComplexObject>();
    CModel* m = SolidModel(g, r, gr, b, 31);
    object->AddPart(PART_MODEL, "DETAIL", m);
    object->PartRecord(0).Textures[0] = SNameID(texture);
    return object;
}

std::unique_ptr<CComplexObject> BuildDetailGrass() {
    SGeometry g;
    for (int i = 0; i < 7; ++i) {
        const float a = 2 * kPi * i / 7, x = 0.35f * std::cos(a * 3), y = 0.35f * std::sin(a * 2);
        const D3DXVECTOR3 side(0.08f * std::cos(a), 0.08f * std::sin(a), 0), lean(0.25f * std::sin(a), 0.25f * std::cos(a), 0);
        const D3DXVECTOR3 root(x, y, 0), tip = root + lean + D3DXVECTOR3(0, 0, 1.1f + 0.3f * std::sin(a * 5));
        g.Tri(root - side, root + side, tip);
        g.Tri(root + side, root - side, tip);
    }
    return DetailPart(g, 0.45f, 0.75f, 0.35f, "TEX_TERRAIN_GRASS");
}

std::unique_ptr<CComplexObject> BuildDetailStone() {
    SGeometry g;
    g.Sphere(D3DXVECTOR3(0, 0, 0.1f), 0.5f, 4, 7);
    for (std::size_t i = 2; i < g.v.size(); i += 8) g.v[i] *= 0.55f;  // flattened
    return DetailPart(g, 0.6f, 0.58f, 0.55f, "TEX_TERRAIN_ROCK");
}

// The shield's hit flash: a square facing along y, its texture a 4 x 4 atlas of 16 frames of
// 0.03 s each (the shield view reads both from the model).
std::unique_ptr<CComplexObject> BuildShieldHit() {
    SGeometry g;
    g.Quad(D3DXVECTOR3(-1, 0, -1), D3DXVECTOR3(1, 0, -1), D3DXVECTOR3(1, 0, 1), D3DXVECTOR3(-1, 0, 1));
    g.Quad(D3DXVECTOR3(-1, 0, 1), D3DXVECTOR3(1, 0, 1), D3DXVECTOR3(1, 0, -1), D3DXVECTOR3(-1, 0, -1));
    g.MapUV(0.5f, 0.5f, 0.5f);
    CModel* m = SolidModel(g, 1, 1, 1, SHADER_ALPHA_EFFECT_FACTOR);
    m->m_iFrames = 4;
    m->m_fFrameTime = 0.03f;
    auto object = std::make_unique<CComplexObject>();
    AddSkinned(*object, "FLASH", m, "TEX_FX_SHIELD_HIT");
    return object;
}

// A gun's muzzle flash: a bright star that faces the camera, drawn at the gun's "FX" part.
std::unique_ptr<CComplexObject> BuildMuzzleFlash() {
    SGeometry g;
    g.Quad(D3DXVECTOR3(-0.9f, 0, -0.9f), D3DXVECTOR3(0.9f, 0, -0.9f), D3DXVECTOR3(0.9f, 0, 0.9f), D3DXVECTOR3(-0.9f, 0, 0.9f));
    g.MapUV(1 / 1.8f, 0.5f, 0.5f);
    CModel* m = SolidModel(g, 1.0f, 0.9f, 0.6f, SHADER_ALPHA_EFFECT_NOLIGHT);
    m->m_Material.Emissive = {1.0f, 0.9f, 0.6f, 1.0f};
    auto object = std::make_unique<CComplexObject>();
    AddSkinned(*object, "FLASH", m, "TEX_FX_SPARK", 1, 1);
    return object;
}

// The upgrade offer's five parts, one colour each, about a unit across: the offer's view turns
// them about the vertical (z).
std::unique_ptr<CComplexObject> UpgradePart(const char* name, const SGeometry& g, float r, float gr, float b) {
    auto object = std::make_unique<CComplexObject>();
    object->AddPart(PART_MODEL, name, SolidModel(g, r, gr, b));
    return object;
}

// Strength: an upright shield plate with a boss on its face.
std::unique_ptr<CComplexObject> BuildUpgradeShield() {
    SGeometry g;
    auto at = [](float x, float z) { return D3DXVECTOR3(x, 0, z); };
    g.Prism({at(-0.75f, 0.8f), at(0.75f, 0.8f), at(0.75f, 0.0f), at(0.0f, -0.9f), at(-0.75f, 0.0f)},
            D3DXVECTOR3(0, 0.16f, 0));
    g.Prism({at(0, 0.45f), at(0.3f, 0.05f), at(0, -0.35f), at(-0.3f, 0.05f)}, D3DXVECTOR3(0, -0.14f, 0));
    return UpgradePart("SHIELD", g, 0.25f, 0.5f, 0.95f);
}

// Acceleration: an engine nozzle, narrow throat and wide bell, lying along y.
std::unique_ptr<CComplexObject> BuildUpgradeNozzle() {
    SGeometry g;
    g.Tube(0, 0, -0.9f, -0.5f, 0.3f, 0.3f, 16, true);
    g.Tube(0, 0, -0.5f, 0.9f, 0.3f, 0.75f, 16, true);
    g.Tube(0, 0, -0.75f, -0.6f, 0.42f, 0.42f, 16, true);  // the flange
    return UpgradePart("NOZZLE", g, 1.0f, 0.55f, 0.15f);
}

// Top speed: a flat arrowhead pointing along y, notched at the back (two convex halves).
std::unique_ptr<CComplexObject> BuildUpgradeArrow() {
    SGeometry g;
    const D3DXVECTOR3 depth(0, 0, 0.2f), lift(0, 0, -0.1f);
    for (float side : {-1.0f, 1.0f})
        g.Prism({D3DXVECTOR3(0, 1.0f, 0) + lift, D3DXVECTOR3(0.8f * side, -0.7f, 0) + lift, D3DXVECTOR3(0, -0.25f, 0) + lift},
                depth);
    return UpgradePart("ARROW", g, 0.95f, 0.85f, 0.2f);
}

// Handling: two swept fins crossed in an X, seen from the front.
std::unique_ptr<CComplexObject> BuildUpgradeFins() {
    SGeometry g;
    constexpr float k = 0.70710678f;
    for (float side : {-1.0f, 1.0f}) {
        const D3DXVECTOR3 u(k * side, 0, k), normal(-k, 0, k * side), y(0, 1, 0);
        auto at = [&](float s, float t) { return s * u + t * y - 0.05f * normal; };
        g.Prism({at(-0.9f, -0.6f), at(0.9f, -0.6f), at(0.5f, 0.7f), at(-0.5f, 0.7f)}, 0.1f * normal);
    }
    return UpgradePart("FINS", g, 0.3f, 0.85f, 0.4f);
}

// Firepower: a gun, breech and barrel along y.
std::unique_ptr<CComplexObject> BuildUpgradeGun() {
    SGeometry g;
    g.Box(D3DXVECTOR3(-0.3f, -0.9f, -0.25f), D3DXVECTOR3(0.3f, 0.1f, 0.25f));
    g.Tube(0, 0.05f, 0.1f, 1.0f, 0.1f, 0.1f, 12, true);
    g.Tube(0, 0.05f, 0.85f, 1.0f, 0.16f, 0.16f, 12, true);  // the muzzle ring
    return UpgradePart("GUN", g, 0.85f, 0.25f, 0.25f);
}

// The cockpit's course arrow: a flat, thick arrow pointing along y, standing upright (its
// width along z). The cockpit sees it from behind, turned by the angle to the road ahead: on
// course only its back shows, a thin bar, and the further the road turns away the more of its
// side shows, up to the whole arrow across the screen. It draws it unlit in its own colour (faint
// yellow on course, red when the road turns away), so the faces carry their shade in the
// texture: the broad faces its bright half, the edges its dark half.
std::unique_ptr<CComplexObject> BuildCoursePointer() {
    SGeometry g;
    const D3DXVECTOR3 depth(0.24f, 0, 0);
    auto at = [&](float w, float y) { return D3DXVECTOR3(0, y, w) - 0.5f * depth; };
    g.Prism({at(0, 1.0f), at(-0.62f, 0.2f), at(0.62f, 0.2f)}, depth);  // the head
    g.Prism({at(-0.2f, 0.2f), at(-0.2f, -0.95f), at(0.2f, -0.95f), at(0.2f, 0.2f)}, depth);  // the shaft
    for (std::size_t t = 0; t + 2 < g.idx.size(); t += 3) {
        const bool broad = std::fabs(g.v[static_cast<std::size_t>(g.idx[t]) * 8 + 3]) > 0.9f;
        for (int k = 0; k < 3; ++k) {
            float* p = &g.v[static_cast<std::size_t>(g.idx[t + k]) * 8];
            p[6] = broad ? 0.25f : 0.75f;
            p[7] = 0.5f;
        }
    }
    auto object = std::make_unique<CComplexObject>();
    AddSkinned(*object, "POINTER", SolidModel(g, 1, 1, 1, SHADER_ALPHA_EFFECT_FACTOR), "TEX_MOD_POINTER");
    return object;
}

const SSampleModel kModels[] = {
    {"MOD_GLIDER_SAMPLE", "Data\\Models\\glider_sample.mod", BuildGlider},
    {"MOD_GLIDER_SCOUT", "Data\\Models\\glider_scout.mod", BuildScout},
    {"MOD_GLIDER_RACER", "Data\\Models\\glider_racer.mod", BuildRacer},
    {"MOD_GLIDER_GUNSHIP", "Data\\Models\\glider_gunship.mod", BuildGunship},
    {"MOD_GLIDER_VIPER", "Data\\Models\\glider_viper.mod", BuildViper},
    {"MOD_GLIDER_MANTA", "Data\\Models\\glider_manta.mod", BuildManta},
    {"MOD_GUN_SAMPLE", "Data\\Models\\gun_sample.mod", BuildGun},
    {"MOD_GUN_CORBEL", "Data\\Models\\gun_corbel.mod", BuildGunCorbel},
    {"MOD_MISSILE_SAMPLE", "Data\\Models\\missile_sample.mod", BuildMissile},
    {"MOD_ROCKET_SAMPLE", "Data\\Models\\rocket_sample.mod", BuildRocket},
    {"MOD_BOMB_SAMPLE", "Data\\Models\\bomb_sample.mod", BuildBomb},
    {"MOD_MINE_SAMPLE", "Data\\Models\\mine_sample.mod", BuildMine},
    {"MOD_BONUS_SAMPLE", "Data\\Models\\bonus_sample.mod", BuildBonus},
    {"MOD_LAMP_SAMPLE", "Data\\Models\\lamp_sample.mod", BuildLamp},
    {"MOD_FX_EXPLOSION", "Data\\Models\\fx_explosion.mod", BuildExplosion},
    {"MOD_GL_FIRE", "Data\\Models\\gl_fire.mod", BuildGliderFire},
    {"MOD_FX_FORCE_3", "Data\\Models\\fx_force_3.mod", BuildForceField},
    {"MOD_FX_ROCKET_FIRE", "Data\\Models\\fx_rocket_fire.mod", BuildRocketFire},
    {"MOD_FX_PODBOR", "Data\\Models\\fx_podbor.mod", BuildPickup},
    {"MOD_FX_ENGINE_FIRE", "Data\\Models\\fx_engine.mod", BuildEngineFx},
    {"MOD_FX_ENGINE_FIRE_VACUM", "Data\\Models\\fx_engine_vacum.mod", BuildVacuumEngineFx},
    {"MOD_FX_GLIDER_BURN", "Data\\Models\\fx_burn.mod", BuildBurnFx},
    {"MOD_FX_ENGINE_DAMAGED", "Data\\Models\\fx_smoke.mod", BuildSmokeFx},
    {"MOD_FX_FORCE_FULL", "Data\\Models\\fx_bubble.mod", BuildBubbleFx},
    {"MOD_DETAIL_GRASS", "Data\\Models\\detail_grass.mod", BuildDetailGrass},
    {"MOD_DETAIL_STONE", "Data\\Models\\detail_stone.mod", BuildDetailStone},
    {"MOD_FX_SHIELD_HIT", "Data\\Models\\fx_shield_hit.mod", BuildShieldHit},
    {"MOD_TUNNEL_SAMPLE", "Data\\Models\\tunnel_sample.mod", BuildTunnel},
    {"MOD_FX_MUZZLE", "Data\\Models\\fx_muzzle.mod", BuildMuzzleFlash},
    {"MOD_EQP_MDF_SHF", "Data\\Models\\mdf_shield.mod", BuildUpgradeShield},
    {"MOD_EQP_MDF_ENG", "Data\\Models\\mdf_engine.mod", BuildUpgradeNozzle},
    {"MOD_EQP_MDF_GLR", "Data\\Models\\mdf_speed.mod", BuildUpgradeArrow},
    {"MOD_EQP_MDF_RCR", "Data\\Models\\mdf_handling.mod", BuildUpgradeFins},
    {"MOD_EQP_MDF_GUN", "Data\\Models\\mdf_gun.mod", BuildUpgradeGun},
    {"MOD_MISC_COCKPIT_ARROW", "Data\\Models\\pointer.mod", BuildCoursePointer},
};

const char* KindName(int type) {
    switch (type) {
    case PART_MODEL: return "model";
    case PART_HIDDEN_MODEL: return "hidden";
    case PART_EMPTY:
    case PART_EMPTY2: return "empty";
    case PART_PARTICLES: return "particles";
    case PART_SHAPE: return "shape";
    default: return "unknown";
    }
}

}  // namespace

const SSampleModel* GetSampleModels(int* count) {
    if (count) *count = static_cast<int>(std::size(kModels));
    return kModels;
}

std::unique_ptr<CComplexObject> BuildSampleModel(const char* id) {
    for (const SSampleModel& m : kModels)
        if (std::strcmp(m.szID, id) == 0) return m.pfnBuild();
    return nullptr;
}

bool WriteSampleModels(const fs::path& base) {
    std::error_code ec;
    fs::create_directories(base / "Data/Models", ec);
    if (ec) return false;
    std::vector<float> radii;
    for (const SSampleModel& m : kModels) {
        std::unique_ptr<CComplexObject> object = m.pfnBuild();
        std::string bytes;
        if (!object || !object->SaveToBytes(bytes)) return false;
        std::string file = m.szFile;
        for (char& c : file)
            if (c == '\\') c = '/';
        std::ofstream out(base / file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return false;
        radii.push_back(object->GetRadius());
    }
    CSampleDB db(base);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    if (!s.SelectTable("Models")) return false;
    for (size_t i = 0; i < std::size(kModels); ++i)
        if (!(s.Append(kModels[i].szID) && s.SetField("FileName", kModels[i].szFile) && s.SetField("Radius", radii[i]) &&
              s.Post()))
            return false;
    return db.Close();
}

bool DumpModel(const char* path, std::ostream& out, std::string* error) {
    std::string bytes;
    if (!platform::ReadFileLimited(path, 256u << 20, &bytes, error)) return false;
    CComplexObject object;
    if (!LoadComplexObjectBytes(object, bytes.data(), static_cast<int>(bytes.size()))) {
        if (error) *error = std::string(path) + " is damaged or truncated (see the log)";
        return false;
    }
    char line[160];
    std::snprintf(line, sizeof(line), "version %d\n", object.m_iVersion);
    out << line;
    for (int i = 0; i < object.GetPartCount(); ++i) {
        const SComplexPart& p = object.PartRecord(i);
        std::snprintf(line, sizeof(line), "%d %s %s", i, p.szName[0] ? p.szName : "-", KindName(p.iType));
        out << line;
        if (CModel* m = object.GetModel(i)) {
            std::snprintf(line, sizeof(line), " vertices %d indices %d", m->m_Mesh ? m->m_Mesh->m_iVertexCount : 0,
                          m->m_Mesh ? m->m_Mesh->m_iIndexCount : 0);
            out << line;
        }
        out << '\n';
    }
    std::snprintf(line, sizeof(line), "radius %.3f\n", object.GetRadius());
    out << line;
    return true;
}

}  // namespace sampledata
