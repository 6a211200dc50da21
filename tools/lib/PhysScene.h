#pragma once
// Physics scenes as ini text: a [scene] section (frames, dt, location, water) and one
// section per body (shape, size, mass, pos, rot, vel, angvel, bounce, friction, combine,
// gravity, damping, levity). velkor-phys, the physics tests and the benchmark run them.
//
// Shapes sit at the body's centre: a sphere of radius size, a box of half extents size, a
// capsule of radius size[0] whose axis runs along x from -size[1] to +size[1]. Mass 0 makes a
// static body. rot turns the body by degrees about the world x, then y, then z axis.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx8/D3DXMath.h"

class CPhysEngine;
class CLocation;
class IPhysObject;

struct SPhysSceneBody {
    std::string name;
    int line = 0;             // of the section header
    std::string shape;        // sphere, box, capsule
    std::vector<float> size;
    float mass = 1.0f;
    D3DXVECTOR3 pos{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 rot{0.0f, 0.0f, 0.0f};  // degrees
    D3DXVECTOR3 vel{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 angvel{0.0f, 0.0f, 0.0f};
    float bounce = 0.1f;
    float friction = 0.3f;
    int combine = 2;
    float gravity = 1.0f;
    float damping = 0.0f;
    bool levity = false;
};

struct SPhysScene {
    int frames = 60;
    float dt = 1.0f / 60.0f;
    std::string location;  // relative to the base folder; empty: no landscape
    bool water = true;
    std::vector<SPhysSceneBody> bodies;
};

// Parses the text; false with "line N: ..." in error for an unknown section key, a malformed
// value, a duplicate section or a body whose size does not fit its shape.
bool ParsePhysScene(const std::string& text, SPhysScene& scene, std::string& error);

// FNV-1a 64 steps: bytes, and one body's state as the scene hash takes it (pose, velocities,
// momentum of a movable body, sleep and disabled marks).
void MixHash(std::uint64_t& h, const void* data, size_t n);
void MixBodyState(std::uint64_t& h, IPhysObject* body);

// An engine holding a scene's bodies (in scene order).
class CPhysSceneRunner {
public:
    CPhysSceneRunner();
    ~CPhysSceneRunner();
    // Creates the engine, loads the location below base when the scene names one, and the bodies.
    bool Build(const SPhysScene& scene, const std::filesystem::path& base, std::string& error);
    // Runs the scene's frames.
    void Run();
    // One line per body "NAME x y z vx vy vz" (%.4f), then "hash XXXXXXXXXXXXXXXX".
    std::string Report() const;
    // FNV-1a over every body's pose, velocities, momentum and sleep state.
    std::uint64_t Hash() const;

    CPhysEngine* Engine() { return m_pEngine.get(); }
    IPhysObject* Body(int index) { return m_Bodies[index]; }
    const SPhysScene& Scene() const { return m_Scene; }

private:
    SPhysScene m_Scene;
    std::unique_ptr<CLocation> m_pLocation;
    std::unique_ptr<CPhysEngine> m_pEngine;
    std::vector<IPhysObject*> m_Bodies;
};
