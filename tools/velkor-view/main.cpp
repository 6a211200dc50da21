// velkor-view: draws a location as the race shows it, from one camera, into a BMP file.
//
//   velkor-view [--base FOLDER] [--location FILE] [--track ARCHIVE] --camera X Y Z --look X Y Z
//               [--hour H] [--weather NAME] [--size WxH] [--reflection 0|1 [--reflection-out R.bmp]]
//               --out OUT.bmp
//
// --track names a track archive of Data\Locs ("track02.xqo"; a path counts by its file name):
// its objects stand on its landscape (the default location becomes the track's) and draw with
// it: posts and walls, tunnels, lamps with their lights, bonuses with their glow. One line per
// object follows the stats: "object NAME CATEGORY X Y Z".
//
// --reflection draws through the race's effect render manager with that "Reflection" option:
// water shows the mirrored scene (1) or its own texture (0), and the detail objects that fade
// or are not of kind 0 go through the transparent queue; a second line prints the
// reflections made, the entries queued and the detail objects the queue drew in the last frame.
// --reflection-out writes the last frame's reflection target (256 x 256, as the water samples
// it) too; with no reflection made the tool fails.
// Defaults: the base folder is the current folder, the location the builder's
// "Data\Locs\track02.xqp", noon, the location's first weather (its first night weather for
// hours before 5:00 and after 21:00), 1024 x 768. It prints one
// stats line: cells drawn full and coarse, quads per level, mesh pool use, shared-group draws
// and the number of overflow messages. Exit codes: 0 drawn, 1 the location or the device
// could not be used, 2 bad usage.
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/EffectRandom.h"
#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "game/RegisterInterfaces.h"
#include "resources/ModelManager.h"
#include "engine/Options.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"
#include "graphics/Graphic.h"
#include "graphics/TexShaderManager.h"
#include "graphics/Texture.h"
#include "world/TerrainSurfaceManager.h"
#include "platform/PathResolver.h"
#include "platform/d3d8/D3DDeviceControl.h"
#include "presentation/EffectScene.h"
#include "scene/EffectRenderManager.h"
#include "scene/RenderCamera.h"
#include "objects/GameObj.h"
#include "scene/EffectRenderManager.h"
#include "scene/LightWare.h"
#include "tools/lib/BmpWriter.h"
#include "tools/lib/ObjectScene.h"
#include "world/Environment.h"
#include "world/Location.h"
#include "scene/ViewUtils.h"

namespace {

struct SArgs {
    std::filesystem::path base = std::filesystem::current_path();
    std::string location = "Data\\Locs\\track02.xqp";
    bool hasLocation = false;
    std::string track;  // the archive's file name; empty: no objects
    D3DXVECTOR3 camera{0, 0, 0}, look{0, 0, 0};
    bool hasCamera = false, hasLook = false;
    float hour = 12.0f;
    std::string weather;  // empty: the location's first
    int width = 1024, height = 768;
    int reflection = -1;  // -1: no effect manager
    std::string reflectionOut;
    std::string out;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: velkor-view [--base FOLDER] [--location FILE] [--track ARCHIVE] --camera X Y Z --look X Y Z\n"
                 "                   [--hour H] [--weather NAME] [--size WxH] [--reflection 0|1 [--reflection-out R.bmp]]\n"
                 "                   --out OUT.bmp\n");
    return 2;
}

bool ParseFloat(const char* s, float* out) {
    char* end = nullptr;
    const float v = std::strtof(s, &end);
    if (!end || *end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool Parse(int argc, char** argv, SArgs* a) {
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        auto need = [&](int n) { return i + n < argc; };
        if (k == "--base" && need(1)) a->base = argv[++i];
        else if (k == "--location" && need(1)) {
            a->location = argv[++i];
            a->hasLocation = true;
        } else if (k == "--track" && need(1)) {
            std::string path = argv[++i];
            for (char& c : path)
                if (c == '\\') c = '/';
            a->track = std::filesystem::path(path).filename().string();
            if (a->track.size() < 2) return false;
        }
        else if ((k == "--camera" || k == "--look") && need(3)) {
            D3DXVECTOR3& v = k == "--camera" ? a->camera : a->look;
            if (!ParseFloat(argv[i + 1], &v.x) || !ParseFloat(argv[i + 2], &v.y) || !ParseFloat(argv[i + 3], &v.z)) return false;
            (k == "--camera" ? a->hasCamera : a->hasLook) = true;
            i += 3;
        } else if (k == "--hour" && need(1)) {
            if (!ParseFloat(argv[++i], &a->hour) || a->hour < 0.0f || a->hour >= 24.0f) return false;
        } else if (k == "--weather" && need(1)) a->weather = argv[++i];
        else if (k == "--size" && need(1)) {
            if (std::sscanf(argv[++i], "%dx%d", &a->width, &a->height) != 2 || a->width < 16 || a->height < 16 ||
                a->width > 4096 || a->height > 4096)
                return false;
        } else if (k == "--reflection" && need(1)) {
            const std::string v = argv[++i];
            if (v != "0" && v != "1") return false;
            a->reflection = v == "1" ? 1 : 0;
        } else if (k == "--reflection-out" && need(1)) a->reflectionOut = argv[++i];
        else if (k == "--out" && need(1)) a->out = argv[++i];
        else return false;
    }
    return a->hasCamera && a->hasLook && !a->out.empty() && (a->reflectionOut.empty() || a->reflection >= 0);
}

// The first reflection target's pixels into a BMP file: copied into a surface of the CPU's (a
// target in the device's pool cannot be locked), then read.
bool WriteReflection(const std::string& path) {
    CTexture* t = g_EffectRenderManager.m_iReflectionsUsed > 0 ? g_EffectRenderManager.GetReflectionTexture(0) : nullptr;
    if (!t || !t->m_lpTexture) {
        std::fprintf(stderr, "velkor-view: no reflection was made for --reflection-out\n");
        return false;
    }
    IDirect3DDevice8* d = graph.m_lpDevice;
    D3DSURFACE_DESC desc{};
    IDirect3DSurface8* target = nullptr;
    IDirect3DSurface8* image = nullptr;
    D3DLOCKED_RECT locked{};
    bool ok = SUCCEEDED(t->m_lpTexture->GetLevelDesc(0, &desc)) && desc.Format == D3DFMT_A8R8G8B8 &&
              SUCCEEDED(t->m_lpTexture->GetSurfaceLevel(0, &target)) &&
              SUCCEEDED(d->CreateImageSurface(desc.Width, desc.Height, desc.Format, &image)) &&
              SUCCEEDED(d->CopyRects(target, nullptr, 0, image, nullptr)) &&
              SUCCEEDED(image->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    std::vector<std::uint32_t> pixels;
    if (ok) {
        pixels.resize(static_cast<std::size_t>(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&pixels[static_cast<std::size_t>(y) * desc.Width],
                        static_cast<const std::uint8_t*>(locked.pBits) + static_cast<std::size_t>(y) * locked.Pitch, desc.Width * 4);
        image->UnlockRect();
    }
    if (image) image->Release();
    if (target) target->Release();
    if (!ok) {
        std::fprintf(stderr, "velkor-view: can`t read the reflection target\n");
        return false;
    }
    if (!sampledata::WriteBmp24(path, pixels.data(), static_cast<int>(desc.Width), static_cast<int>(desc.Height))) {
        std::fprintf(stderr, "velkor-view: can`t write %s\n", path.c_str());
        return false;
    }
    return true;
}

SDL_Window* g_Window = nullptr;
SDL_Window* ToolWindow(HWND) { return g_Window; }

// The weather the picture is drawn in: the asked one by name, else the location's first of
// the hour's kind (a day weather would move a night hour to 14:00), else its first.
bool PickWeather(const SEnvironmentData& env, const std::string& name, float hour, std::string* chosen) {
    if (env.weathers.empty()) {
        *chosen = "";
        return name.empty();
    }
    if (name.empty()) {
        const bool night = hour < 5.0f || hour > 21.0f;
        const SWeatherRecord& first = env.weathers.front();
        *chosen = std::string(first.szName, strnlen(first.szName, sizeof(first.szName)));
        for (const SWeatherRecord& w : env.weathers)
            if ((w.bNight != 0) == night) {
                *chosen = std::string(w.szName, strnlen(w.szName, sizeof(w.szName)));
                break;
            }
        return true;
    }
    for (const SWeatherRecord& w : env.weathers)
        if (name == w.szName) {
            *chosen = name;
            return true;
        }
    return false;
}

// Tests of holes in the ground set VELKOR_VIEW_NO_SKY: the sky is left out and the picture
// cleared to kHoleColor, so that any hole shows that exact colour.
constexpr std::uint32_t kHoleColor = 0xFF7FA7CFu;

// Detail objects the last frame's transparent queue drew; the frame's detail entries before and
// after the water pass (its reflections draw detail objects of their own).
int g_iQueueDetailDraws = 0, g_iEntriesBeforeWater = 0, g_iEntriesAfterWater = 0;

// Without the race's effect scene (no --reflection), the track's objects draw their
// transparent passes through the queue with this one.
class CViewEffectScene : public CObjectEffectScene {
public:
    CViewEffectScene() : CObjectEffectScene(0) {}
    D3DCOLOR GetClearColour() override { return g_Environment.m_uClearColor; }
};

void DrawFrame(const CRenderCamera& camera, bool sky, bool effects, CObjectSceneRunner* objects) {
    IDirect3DDevice8* d = graph.m_lpDevice;
    g_Location.Stats().Clear();
    if (effects) g_EffectRenderManager.NewFrame();
    g_RenderCamera = camera;
    g_RenderCamera.Apply(true);
    g_Environment.Run(0.0f);
    // Lamps and flashes light the landscape and the objects of this frame.
    g_LightWare.DisableLights();
    g_LightWare.ClearLights();
    if (objects) objects->PreDrawObjects();
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, sky ? g_Environment.m_uClearColor : kHoleColor, 1.0f, 0);
    d->BeginScene();
    if (sky) g_Environment.RenderEnv();
    g_Environment.SetFog(true);
    g_Location.SetView(g_RenderCamera);
    g_Location.PreRender();
    g_Location.CycleRender();
    g_Location.RenderDetails();
    g_Location.RenderDetailObjects();
    g_iEntriesBeforeWater = g_Location.GetNoiseCount();
    g_Location.CycleRenderWater();
    g_iEntriesAfterWater = g_Location.GetNoiseCount();
    if (objects && !effects) {
        g_EffectRenderManager.NewFrame();
        g_EffectRenderManager.m_bQueueEffects = true;
    }
    if (objects) objects->DrawObjects();
    if (effects || objects) {
        const int before = g_Location.GetStats().iDetailObjects;
        g_EffectRenderManager.RenderEffects();
        g_iQueueDetailDraws = g_Location.GetStats().iDetailObjects - before;
    }
    g_Environment.RenderFX(false);
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
}

// A relative path ("Data\Locs\track02.xqp"), as opposed to a rooted one.
bool IsGamePath(const std::string& path) {
    return !path.empty() && path[0] != '/' && path[0] != '\\' && !(path.size() > 1 && path[1] == ':');
}

}  // namespace

int main(int argc, char** argv) {
    // An empty argument names no file, folder, number or address: a mistake, never a default.
    for (int i = 1; i < argc; ++i)
        if (!argv[i][0]) return Usage();
    SArgs a;
    if (!Parse(argc, argv, &a)) return Usage();
    std::error_code ec;
    const std::filesystem::path outPath = std::filesystem::absolute(a.out, ec);
    const std::string base = platform::ToWinPath(std::filesystem::absolute(a.base, ec).string()) + "\\";
    std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", base.c_str());
    g_Log.SetFolder(base.c_str());
    // The track's landscape unless another is asked for.
    if (!a.track.empty() && !a.hasLocation) a.location = "Data\\Locs\\" + a.track.substr(0, a.track.size() - 1) + "p";
    // A game path names a file below the base folder, whatever folder the tool runs in.
    if (IsGamePath(a.location)) a.location = MakeBasePath(a.location.c_str());
    RegisterGameInterfaces();
    // The same picture every run: the effect streams (the level-1 tiles, the detail objects) start
    // from a fixed seed, not from the generator the clock seeded.
    SeedEffectRandom(1);

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGTERM and SIGINT end the tool
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "velkor-view: no display: %s\n", SDL_GetError());
        return 1;
    }
    g_Window = SDL_CreateWindow("velkor-view", 0, 0, a.width, a.height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!g_Window) {
        std::fprintf(stderr, "velkor-view: can`t create a window: %s\n", SDL_GetError());
        return 1;
    }
    platform::d3d8::SetWindowResolver(&ToolWindow);
    platform::d3d8::SetBackend(platform::d3d8::EBackend::GL);
    graph.m_lpD3D = Direct3DCreate8(D3D_SDK_VERSION);
    const SGraphicMode mode{0, a.width, a.height, 32, D3DFMT_X8R8G8B8, 0, 0, 1, D3DMULTISAMPLE_NONE, 1, 1,
                            D3DPRESENT_INTERVAL_ONE, false};
    if (!graph.m_lpD3D || !graph.CreateDevice(mode, reinterpret_cast<HWND>(1))) {
        std::fprintf(stderr, "velkor-view: can`t create the device\n");
        return 1;
    }
    g_EngineOptions.iScreenWidth = a.width;
    g_EngineOptions.iScreenHeight = a.height;
    if (!g_ResourceEngine.GlobalInit(true)) {
        std::fprintf(stderr, "velkor-view: can`t open the record database below %s\n", a.base.string().c_str());
        return 1;
    }
    CTerrainSurfaceManager surfaces;
    if (!surfaces.Init(SNameID("Surfaces"))) std::fprintf(stderr, "velkor-view: no surface table; the ground is untextured\n");
    g_Location.SetSurfaceManager(&surfaces);
    if (!g_Location.LoadLocation(a.location.c_str())) {
        std::fprintf(stderr, "velkor-view: can`t load location %s (damaged or missing; see error.log)\n", a.location.c_str());
        return 1;
    }
    g_Location.PreLoadMap();
    std::string weather;
    if (!PickWeather(g_Location.GetEnvironmentData(), a.weather, a.hour, &weather)) {
        std::fprintf(stderr, "velkor-view: the location has no weather named %s\n", a.weather.c_str());
        return 2;
    }
    g_Location.Init();
    g_Environment.Clear();
    g_Environment.Load(g_Location.GetEnvironmentData(), g_Location.GetHorizonModel());
    g_Environment.BuildSky();
    g_Environment.SetWeatherByName(weather.c_str());
    g_Environment.SetTime(a.hour);
    g_Environment.m_fMoonHour = std::fmod(a.hour + 12.0f, 24.0f);
    g_Location.SetEnvironment(GetTerrainEnvironment());

    CRenderCamera camera;
    SetViewFOV(camera, 54.0f);
    D3DXVECTOR3 dir = a.look - a.camera;
    const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (len <= 0.0f) return Usage();
    camera.SetDirection(dir / len);
    camera.SetPosition(a.camera);

    const bool effects = a.reflection >= 0;
    if (effects) {
        g_OptionsManager.SetInt("Reflection", a.reflection, "CONFIG");
        g_EffectRenderManager.Init(1);
        ConnectEffectScene(g_EffectRenderManager);
    }
    // The track's objects on a race world of their own, stepped a few frames so that what
    // they run (switch animations, bonus particles) has begun.
    std::unique_ptr<CObjectSceneRunner> objects;
    CViewEffectScene effectScene;
    if (!a.track.empty()) {
        SObjectScene scene;
        scene.track = a.track;
        scene.camera = a.camera;
        scene.frames = 0;
        SObjectSceneOptions options;
        options.externalDevice = true;
        objects = std::make_unique<CObjectSceneRunner>();
        std::string error;
        if (!objects->Build(scene, std::filesystem::absolute(a.base, ec), options, error)) {
            std::fprintf(stderr, "velkor-view: can`t place the objects of %s: %s\n", a.track.c_str(), error.c_str());
            return 1;
        }
        for (int i = 0; i < 10; ++i) objects->Step();
        if (!effects) g_EffectRenderManager.SetScene(&effectScene);
    }

    const bool sky = std::getenv("VELKOR_VIEW_NO_SKY") == nullptr;
    // Textures and models load on their managers' threads: draw, wait for what the frame
    // asked for, and draw again until nothing new was asked.
    for (int frame = 0; frame < 4; ++frame) {
        g_ResourceEngine.AddTime(1.0f / 30.0f);
        DrawFrame(camera, sky, effects, objects.get());
        if (g_pTextureManager) g_pTextureManager->WaitLoad();
        if (g_pModelManager) g_pModelManager->WaitLoad();
    }
    DrawFrame(camera, sky, effects, objects.get());

    std::vector<std::uint32_t> pixels;
    UINT w = 0, h = 0;
    if (!platform::d3d8::GetPresentedPixels(graph.m_lpDevice, &pixels, &w, &h) ||
        !sampledata::WriteBmp24(outPath.string(), pixels.data(), static_cast<int>(w), static_cast<int>(h))) {
        std::fprintf(stderr, "velkor-view: can`t write %s\n", outPath.string().c_str());
        return 1;
    }
    const STerrainStats& s = g_Location.GetStats();
    int used[terrain::kPoolCount];
    for (int p = 0; p < terrain::kPoolCount; ++p) used[p] = g_Location.GetPoolSlotsInUse(p);
    const float ground = g_Location.GetExactHeight(a.camera, true, false, nullptr);
    std::printf("ground under the camera %.1f\n", ground);
    std::printf("hour %.2f weather %s: cells full %d coarse %d; quads level1 %d level2 %d level3 %d; pools %d/%d %d/%d %d/%d "
                "%d/%d %d/%d; device draws %d shared-group draws %d; water draws %d detail batches %d detail objects %d; "
                "triangles %d; overflow messages %d\n",
                a.hour, weather.empty() ? "-" : weather.c_str(), s.iCellsFull, s.iCellsCoarse, s.aQuads[0], s.aQuads[1],
                s.aQuads[2], used[0], g_Location.GetPoolSlotCount(0), used[1], g_Location.GetPoolSlotCount(1), used[2],
                g_Location.GetPoolSlotCount(2), used[3], g_Location.GetPoolSlotCount(3), used[4], g_Location.GetPoolSlotCount(4),
                s.iDeviceDraws, s.iSharedDraws, s.iWaterDraws, s.iDetailBatches, s.iDetailObjects, s.iTriangles,
                g_Location.GetOverflowCount());
    if (objects) {
        std::printf("%s", objects->ObjectLines().c_str());
        if (!effects) g_EffectRenderManager.SetScene(nullptr);
        objects.reset();
    }
    if (!a.reflectionOut.empty() && !WriteReflection(a.reflectionOut)) return 1;
    if (effects) {
        std::printf("effects: reflections %d queued %d; detail objects drawn by the queue %d; detail entries %d before "
                    "the water, %d after\n",
                    g_EffectRenderManager.m_iReflectionsUsed, g_EffectRenderManager.m_iEffectCount, g_iQueueDetailDraws,
                    g_iEntriesBeforeWater, g_iEntriesAfterWater);
        DisconnectEffectScene(g_EffectRenderManager);
        g_EffectRenderManager.InvalidateResources();
    }
    g_Location.FreeMeshPools();
    g_Location.Clear();
    CResourceEngine::Release();
    graph.Release();
    SDL_DestroyWindow(g_Window);
    return 0;
}
