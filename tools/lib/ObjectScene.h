#pragma once
// Track-object scenes as ini text, run headless on a race world: a [scene] section (frames,
// dt, seed, camera, track), one section per object (category, record, pos, yaw, scale; Gliders
// take config) and [explode NAME] sections (record, pos, frame). velkor-objects and the tests
// run them; the runner can draw between the steps (the recording device) and run a sound
// device, neither of which may change what the simulation does.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx8/D3DXMath.h"

struct SObjectSceneItem {
    std::string name;
    int line = 0;
    std::string category;
    std::string record;
    std::string config;
    D3DXVECTOR3 pos{0.0f, 0.0f, 0.0f};
    float yaw = 0.0f;  // degrees about z
    float scale = 1.0f;
};

struct SObjectSceneBlast {
    std::string name;
    int line = 0;
    std::string record;
    D3DXVECTOR3 pos{0.0f, 0.0f, 0.0f};
    int frame = 0;
};

struct SObjectScene {
    int frames = 60;
    float dt = 1.0f / 60.0f;
    std::uint32_t seed = 1;
    D3DXVECTOR3 camera{0.0f, 0.0f, 0.0f};
    std::string track;  // "track02.xqp": its objects and its landscape; empty: none
    std::vector<SObjectSceneItem> objects;
    std::vector<SObjectSceneBlast> blasts;
};

// Parses the text; false with "line N: ..." in error for an unknown key or section, a
// malformed value, a duplicate section or an object without category or record.
bool ParseObjectScene(const std::string& text, SObjectScene& scene, std::string& error);

struct SObjectSceneOptions {
    bool draw = false;   // the recording device draws every object between the steps
    bool sound = false;  // a sound device (loopback output) runs the sounds
    // The caller made the device and the resource managers (velkor-view): the runner makes
    // neither and draws only through PreDrawObjects and DrawObjects.
    bool externalDevice = false;
};

class CObjectSceneRunner {
public:
    CObjectSceneRunner();
    ~CObjectSceneRunner();
    // Opens the base folder's database, makes the world and its managers, loads the track and
    // places the scene's objects.
    bool Build(const SObjectScene& scene, const std::filesystem::path& base, const SObjectSceneOptions& options,
               std::string& error);
    // Runs the frames; the events go to the report.
    void Run();
    // One more frame, past the scene's count too (benchmarks step it themselves).
    void Step();
    // A blast of the record at once, as a scene's [explode] section makes it.
    void Explode(const SObjectSceneBlast& blast);
    // Live objects of a category.
    int Count(const char* category) const;
    // The event lines, then "NAME X Y Z" per object (%.2f), then "hash H" (16 hex digits).
    std::string Report() const;
    // FNV-1a over the world time, every object's manager, name, record and transform, the
    // game's generator and the C runtime generator.
    std::uint64_t Hash() const;

    // "object NAME CATEGORY X Y Z" (%.2f) per live object, one a line.
    std::string ObjectLines() const;
    // Lamps and flashes add their lights to the scene's light array (before the landscape).
    void PreDrawObjects();
    // Every object draws once; transparent passes go to the effect queue.
    void DrawObjects();

    // Draws that reached the recording device (0 without --draw).
    int DrawCalls() const;

    struct SState;

private:
    std::unique_ptr<SState> m;
};
