/*
 * Turns ini text into a small rigid-body scene, steps it in the physics engine and prints where
 * the bodies ended up, with a hash of their exact state. The calls go in order: ParsePhysScene
 * fills the scene, Build copies it and creates the engine, the optional location and the bodies,
 * Run steps, and Report and Hash read the result. The runner's body list runs parallel to the
 * scene's, so an index means the same body in both.
 */
#include "tools/lib/PhysScene.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "engine/InterfaceRegistry.h"
#include "engine/math/MatrixOps.h"
#include "game/RegisterInterfaces.h"
#include "physics/DynamicPhysObject.h"
#include "physics/IShape.h"
#include "physics/LevityEngine.h"
#include "physics/PhysEngine.h"
#include "platform/PathResolver.h"
#include "world/Location.h"
#include "tools/lib/SceneText.h"

namespace {

using scenetext::Numbers;
using scenetext::One;
using scenetext::Trim;
using scenetext::Vector;
using scenetext::Whole;

// False means an unknown key as well as a bad value. ParsePhysScene tells them apart by testing
// the key names first, so a new key has to be added there too.
bool SceneKey(SPhysScene& scene, const std::string& key, const std::string& value) {
    int flag;
    if (key == "frames") return Whole(value, 0, 1000000, scene.frames);
    if (key == "dt") return One(value, scene.dt) && scene.dt >= 0.0f;
    if (key == "location") {
        scene.location = value;
        // A location below the base folder only.
        return !value.empty() && value.find("..") == std::string::npos && value[0] != '/' && value[0] != '\\';
    }
    if (key == "water") {
        if (!Whole(value, 0, 1, flag)) return false;
        scene.water = flag != 0;
        return true;
    }
    return false;
}

// Sets known to false only when no key matched, which lets the caller choose between the
// "malformed value" and "unknown key" messages.
bool BodyKey(SPhysSceneBody& body, const std::string& key, const std::string& value, bool& known) {
    known = true;
    int flag;
    if (key == "shape") {
        body.shape = value;
        return value == "sphere" || value == "box" || value == "capsule";
    }
    if (key == "size") {
        if (!Numbers(value, body.size)) return false;
        // The negated test turns away NaN as well as zero and negative sizes. How many values
        // there must be is left to CheckBody, because the shape key may come after size.
        for (float s : body.size)
            if (!(s > 0.0f)) return false;
        return true;
    }
    if (key == "mass") return One(value, body.mass) && body.mass >= 0.0f;
    if (key == "pos") return Vector(value, body.pos);
    if (key == "rot") return Vector(value, body.rot);
    if (key == "vel") return Vector(value, body.vel);
    if (key == "angvel") return Vector(value, body.angvel);
    if (key == "bounce") return One(value, body.bounce);
    if (key == "friction") return One(value, body.friction) && body.friction >= 0.0f;
    if (key == "combine") return Whole(value, 0, 3, body.combine);
    if (key == "gravity") return One(value, body.gravity);
    if (key == "damping") return One(value, body.damping) && body.damping >= 0.0f;
    if (key == "levity") {
        if (!Whole(value, 0, 1, flag)) return false;
        body.levity = flag != 0;
        return true;
    }
    known = false;
    return false;
}

// Runs once a body's section has ended, since its keys may come in any order. A box with "size = 1
// 2" fails here with "needs 3 size values for a box", reported at the line of the section header.
bool CheckBody(const SPhysSceneBody& body, std::string& error) {
    size_t want = 0;
    if (body.shape == "sphere") want = 1;
    else if (body.shape == "box") want = 3;
    else if (body.shape == "capsule") want = 2;
    if (want == 0) {
        error = "line " + std::to_string(body.line) + ": body '" + body.name + "' has no shape";
        return false;
    }
    if (body.size.size() != want) {
        error = "line " + std::to_string(body.line) + ": body '" + body.name + "' needs " + std::to_string(want) +
                " size values for a " + body.shape;
        return false;
    }
    return true;
}

// FNV-1a step: xor a byte in, then multiply by the 64-bit prime. The result depends on byte order,
// so changing the order of the calls changes every hash.
void Mix(std::uint64_t& h, const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
}

}  // namespace

bool ParsePhysScene(const std::string& text, SPhysScene& scene, std::string& error) {
    scene = SPhysScene{};
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    bool inScene = false, sawScene = false;
    std::set<std::string> names;
    // Points into scene.bodies, which may reallocate on push_back, so it is cleared at each header
    // and taken again after the push.
    SPhysSceneBody* body = nullptr;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = Trim(raw);
        // Only whole lines can be comments; a ';' after a value stays part of that value.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            // The size test rejects "[]". A blank name such as "[ ]" passes it and is caught
            // below, once trimmed to empty.
            if (line.back() != ']' || line.size() < 3) return fail("malformed section header");
            const std::string name = Trim(line.substr(1, line.size() - 2));
            // A new header closes the previous body, so that body is checked before the pointer is
            // dropped.
            if (body && !CheckBody(*body, error)) return false;
            body = nullptr;
            inScene = name == "scene";
            if (inScene) {
                if (sawScene) return fail("second [scene] section");
                sawScene = true;
                continue;
            }
            if (name.empty() || name.find_first_of(" \t") != std::string::npos) return fail("malformed body name");
            if (!names.insert(name).second) return fail("second section '" + name + "'");
            scene.bodies.push_back(SPhysSceneBody{});
            body = &scene.bodies.back();
            body->name = name;
            body->line = lineNo;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return fail("expected key = value");
        const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        if (inScene) {
            if (key != "frames" && key != "dt" && key != "location" && key != "water")
                return fail("unknown key '" + key + "'");
            if (!SceneKey(scene, key, value)) return fail("malformed value of '" + key + "'");
        } else if (body) {
            bool known;
            if (!BodyKey(*body, key, value, known))
                return fail(known ? "malformed value of '" + key + "'" : "unknown key '" + key + "'");
        } else {
            return fail("key outside a section");
        }
    }
    // The last body has no header after it to trigger its check.
    if (body && !CheckBody(*body, error)) return false;
    return true;
}

CPhysSceneRunner::CPhysSceneRunner() = default;

CPhysSceneRunner::~CPhysSceneRunner() {
    m_pEngine.reset();  // the bodies and effectors go first: they may ask the landscape
    m_pLocation.reset();
}

// Call once per runner: m_Bodies is appended to and not cleared, and Report pairs it with the
// scene's bodies by index. On false the engine may already hold part of the scene.
bool CPhysSceneRunner::Build(const SPhysScene& scene, const std::filesystem::path& base, std::string& error) {
    m_Scene = scene;
    RegisterGameInterfaces();
    m_pEngine = std::make_unique<CPhysEngine>();
    if (!scene.location.empty()) {
        m_pLocation = std::make_unique<CLocation>();
        std::string rel = scene.location;
        for (char& c : rel)
            if (c == '/') c = '\\';
        const std::string path = platform::ToWinPath(std::filesystem::absolute(base).string()) + "\\" + rel;
        if (!m_pLocation->LoadLocation(path.c_str())) {
            error = "can`t load location " + scene.location;
            return false;
        }
        m_pLocation->PreLoadMap();
        m_pEngine->SetMap(m_pLocation.get());
    }
    // The scene can only take the engine's own water effector away; with water on, it is left as
    // the engine made it.
    if (!scene.water && m_pEngine->waterEffector) m_pEngine->DeleteEffector(m_pEngine->waterEffector);

    for (const SPhysSceneBody& b : scene.bodies) {
        // Mass 0 makes a static body, for which gravity, damping, vel and angvel are ignored.
        const bool moves = b.mass > 0.0f;
        IPhysObject* body = m_pEngine->CreatePhysObject(moves ? g_iSlot_IDynamicPhysObject : g_iSlot_IStaticPhysObject);
        if (!body) {
            error = "can`t create body " + b.name;
            return false;
        }
        D3DXMATRIX identity;
        MakeIdentityMatrix(identity);
        IShape* shape;
        if (b.shape == "sphere") {
            shape = body->AddSphereShape(b.size[0], D3DXVECTOR3(0.0f, 0.0f, 0.0f));
        } else if (b.shape == "box") {
            // Box sizes in the scene are half extents: "1 2 3" is passed on as 2 4 6.
            shape = body->AddBoxShape(D3DXVECTOR3(b.size[0], b.size[1], b.size[2]) * 2.0f, identity);
        } else {
            // The second size is half the distance between the end points, laid along x before
            // rotation: "0.5 2" puts them at x = -2 and x = 2.
            shape = body->AddCapsuleShape(b.size[0], D3DXVECTOR3(-b.size[1], 0.0f, 0.0f),
                                          D3DXVECTOR3(b.size[1], 0.0f, 0.0f));
        }
        SShapeMaterial material;
        material.Bounce = b.bounce;
        material.Friction = b.friction;
        material.CombineMode = b.combine;
        shape->SetMaterial(material);
        if (moves) {
            // Needs the shape to be attached already, as the inertia is worked out from it.
            body->CalcInertiaFromShapes(b.mass, 0.0f);
            body->SetGravityScale(b.gravity);
            body->SetLinearDamping(b.damping);
        }
        CTransform placement;
        const float toRadians = 3.14159265f / 180.0f;
        D3DXMATRIX rx, ry, rz;
        D3DXMatrixRotationX(&rx, b.rot.x * toRadians);
        D3DXMatrixRotationY(&ry, b.rot.y * toRadians);
        D3DXMatrixRotationZ(&rz, b.rot.z * toRadians);
        // The rotations are combined in the order x, y, z; swapping them changes the pose whenever
        // more than one angle is set. The second call reads and writes the same matrix, so
        // MatrixMultiply has to allow that.
        MatrixMultiply(placement.matrix, rx, ry);
        MatrixMultiply(placement.matrix, placement.matrix, rz);
        // CTransform holds the position twice, in the matrix and on its own; both are set so that
        // they agree.
        SetMatrixPos(placement.matrix, b.pos);
        placement.position = b.pos;
        body->SetScaledTransform(placement);
        if (moves) {
            body->SetVelocity(b.vel);
            body->SetAngularVelocity(b.angvel);
        }
        if (b.levity) {
            auto* levity = static_cast<ILevityEngine*>(m_pEngine->CreateEffector(g_iSlot_ILevityEngine));
            if (levity) levity->Init(body, D3DXVECTOR3(0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 30.0f);
        }
        m_Bodies.push_back(body);
    }
    return true;
}

// Each step uses the same dt, so 120 frames at 0.5 advance 60 time units. With 0 frames the bodies
// stay as Build left them.
void CPhysSceneRunner::Run() {
    for (int i = 0; i < m_Scene.frames; ++i) m_pEngine->Run(m_Scene.dt);
}

// The text is rounded to four decimals while the hash takes the raw bytes, so two runs can print
// equal lines and still differ in the hash.
std::string CPhysSceneRunner::Report() const {
    std::string out;
    char line[512];
    for (size_t i = 0; i < m_Bodies.size(); ++i) {
        auto* b = static_cast<CStaticPhysObject*>(m_Bodies[i]);
        const D3DXVECTOR3 v = b->GetVelocity();
        std::snprintf(line, sizeof(line), "%s %.4f %.4f %.4f %.4f %.4f %.4f\n", m_Scene.bodies[i].name.c_str(),
                      b->pose.position.x, b->pose.position.y, b->pose.position.z, v.x, v.y, v.z);
        out += line;
    }
    std::snprintf(line, sizeof(line), "hash %016llx\n", static_cast<unsigned long long>(Hash()));
    return out + line;
}

// Gives code outside this file access to Mix, which is local to it.
void MixHash(std::uint64_t& h, const void* data, size_t n) { Mix(h, data, n); }

// Hashes the raw float bytes, so even 0.0 and -0.0 count as different. Angular momentum is mixed
// in only for movable bodies, since the cast to CDynamicPhysObject is valid only for them.
void MixBodyState(std::uint64_t& h, IPhysObject* item) {
    auto* b = static_cast<CStaticPhysObject*>(item);
    Mix(h, &b->pose.matrix, sizeof(b->pose.matrix));
    Mix(h, &b->pose.position, sizeof(b->pose.position));
    Mix(h, &b->velocity, sizeof(b->velocity));
    Mix(h, &b->angularVelocity, sizeof(b->angularVelocity));
    if (b->IsMovable()) {
        auto* d = static_cast<CDynamicPhysObject*>(b);
        Mix(h, &d->angularMomentum, sizeof(d->angularMomentum));
    }
    // Packs both flags into one byte: 1 deactivated, 2 disabled, 3 both.
    const unsigned char state = static_cast<unsigned char>((b->deactivated ? 1 : 0) | (b->disabled ? 2 : 0));
    Mix(h, &state, 1);
}

// Starts from the 64-bit FNV offset basis, so a scene without bodies reports "hash
// cbf29ce484222325". Bodies are mixed in scene order, and reordering the sections changes the
// result.
std::uint64_t CPhysSceneRunner::Hash() const {
    std::uint64_t h = 14695981039346656037ull;
    for (IPhysObject* item : m_Bodies) MixBodyState(h, item);
    return h;
}
