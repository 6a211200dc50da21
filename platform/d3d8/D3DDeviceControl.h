#pragma once
// Switches of the graphics device layer that the program's Direct3D calls do not reach:
// which back end devices run on, which capabilities the Direct3D object reports, the
// device-loss simulator, and the statistics and call log that tests read.
#include <string>
#include <vector>

#include "platform/d3d8/D3D8.h"

struct SDL_Window;

namespace platform::d3d8 {

// Back end of devices created from now on.
//  Auto:      OpenGL when the device window has an SDL window, headless otherwise.
//  GL:        OpenGL on the device window's SDL window (creation fails without one).
//  Headless:  no GL; resources and state are kept, draws are counted.
//  Recording: headless, and every state change and draw is logged (GetRecordedCalls).
enum class EBackend { Auto, GL, Headless, Recording };
void SetBackend(EBackend backend);
EBackend GetBackend();

// What the Direct3D object reports: adapters, modes, formats and device capabilities.
//  Full:          a hardware device with transform and lighting, 8 stages, pixel shaders 1.4,
//                 vertex shaders 1.1, DXT, bump mapping, anisotropy 16.
//  PixelShader11: as Full with pixel shaders 1.1 only.
//  FixedFunction: no shaders, 4 stages and textures, no bump mapping, no TEMP argument.
//  Minimal:       2 stages and textures, no DXT, no anisotropy, no hardware transform and
//                 lighting, no dynamic textures, no border addressing.
//  NoHardware:    the hardware device offers no depth format, so only the reference device
//                 can be created (with the Full capabilities).
// Profiles that take one thing away from Full, for the fallbacks of the render-state kinds:
//  NoPixelShaders: no pixel shaders (vertex shaders stay).
//  TwoStages:      2 texture blend stages and 2 simultaneous textures.
//  NoBump:         no BUMPENVMAP operations and no bump-map formats.
//  NoPointSprites: point size 1 at most, no per-vertex point size (POINTSPRITEENABLE fails
//                  ValidateDevice).
//  NoDynamicTextures: no dynamic textures (DXT stays), for the system-memory copy paths.
//  OneStage:       one texture blend stage and one texture: a card the required render-state
//                  kinds cannot be built on.
enum class ECapsProfile {
    Full, PixelShader11, FixedFunction, Minimal, NoHardware, NoPixelShaders, TwoStages, NoBump, NoPointSprites,
    OneStage, NoDynamicTextures
};
void SetCapsProfile(ECapsProfile profile);
ECapsProfile GetCapsProfile();

// Device-loss simulator. After SimulateDeviceLoss(n, r), every live device answers
// TestCooperativeLevel with D3DERR_DEVICELOST for n calls and then with
// D3DERR_DEVICENOTRESET until a Reset succeeds; Present answers D3DERR_DEVICELOST and draws
// do nothing meanwhile. Reset during the lost phase fails with D3DERR_DEVICELOST, and the
// next r Resets fail with D3DERR_INVALIDCALL. As on the real interface, Reset also fails with
// D3DERR_INVALIDCALL while any D3DPOOL_DEFAULT resource, render target or depth surface
// created by the program is alive, or while the program holds a reference to the back
// buffer or the automatic depth surface.
void SimulateDeviceLoss(int lostTests, int failingResets = 0);
// Ends a simulated loss at once (the device is usable without Reset).
void ClearDeviceLossSimulation();

struct SDeviceStats {
    int iDrawCalls = 0;            // draws that reached the back end
    int iPrimitives = 0;           // primitives of those draws
    int iPresents = 0;             // successful presents
    int iClears = 0;
    int iResets = 0;               // successful resets
    int iFailedResets = 0;
    int iDefaultPoolResources = 0; // live DEFAULT-pool resources (render targets included)
    int iLiveResources = 0;        // all live resources of the device
    int iProgramsBuilt = 0;        // generated GL programs (GL back end)
    int iDiscardRequests = 0;      // ResourceManagerDiscardBytes calls
    int iReadBacks = 0;            // surfaces copied from the back end into their CPU copies
    int iUploads = 0;              // surfaces and texture levels copied from the CPU to the back end
    int iGpuCopies = 0;            // CopyRects rectangles copied inside the back end
    int iSelfSampleCopies = 0;     // draws that sampled their own target and got a copy of it
    // GL back end: calls that may make the driver finish queued draws before it returns (an
    // update of an object a draw since the last present used, a copy or read of a target, a
    // wait, a draw sampling a target drawn since the last such finish, the present), by kind
    // (EBusyCall), with the wall time spent inside them.
    int iBusyCalls[7] = {};
    double fBusyMs[7] = {};
};
enum EBusyCall {
    kBusyTextureUpload,
    kBusyBufferUpload,
    kBusyTargetCopy,
    kBusyReadBack,
    kBusyFinish,
    kBusySampledTarget,
    // The picture's blit to the window waits for every queued draw; the swap then copies it out.
    kBusyPresent,
    kBusyKinds
};
static_assert(kBusyKinds == sizeof(SDeviceStats::iBusyCalls) / sizeof(int));
SDeviceStats GetDeviceStats(IDirect3DDevice8* device);
// Beyond Direct3D 8: the device's draws touch only pixels inside `rect` (target pixels, within
// the viewport too); null lifts it. Clears ignore it and a new render target drops it. It moves
// no vertex, so what a draw writes inside it is what it wrote without. Refused (INVALIDCALL)
// for a rectangle inside out or left or above the target, and while a state block records.
HRESULT SetScissorRect(IDirect3DDevice8* device, const RECT* rect);
// Waits until the back end has carried out every call made so far (GL: glFinish), so that a
// timing taken after it covers the work and not only its submission. Nothing on headless.
void FinishDeviceWork(IDirect3DDevice8* device);
void ResetDeviceStats(IDirect3DDevice8* device);

// The call log of a recording device: one line per call, such as "SetRenderState 27 1",
// "SetTextureStageState 0 1 4", "SetTexture 0 tex#3", "DrawIndexedPrimitive 4 0 4 0 2".
std::vector<std::string> GetRecordedCalls(IDirect3DDevice8* device);
void ClearRecordedCalls(IDirect3DDevice8* device);

// The SDL window behind a window handle. By default platform::GetSDLWindow; tests that make
// their own SDL window install a resolver (null restores the default). The window must have
// been created with SDL_WINDOW_OPENGL.
using WindowResolver = SDL_Window* (*)(HWND window);
void SetWindowResolver(WindowResolver resolver);

// The picture the last Present showed, after the device's gamma ramp (0xAARRGGBB words, row 0
// at the top); false on back ends that show nothing or before the first Present.
bool GetPresentedPixels(IDirect3DDevice8* device, std::vector<std::uint32_t>* pixels, UINT* width, UINT* height);

// Size of the client area used for windowed devices on windows without SDL (headless).
void SetHeadlessClientSize(int width, int height);

// Shader programs written as GLSL instead of token streams. The handles are those of
// CreateVertexShader / CreatePixelShader: SetVertexShader / SetPixelShader, the constant
// registers, Delete*, state blocks and the call log treat them alike, and the same capability
// checks apply (no pixel programs on a device without them). A body is the statements of the
// program's main function, in the register model of the token programs:
//
//  Vertex bodies read  vec4 v0 .. v15     the input registers the declaration binds (an
//                                         unbound register reads (0, 0, 0, 1))
//                      vec4 c[0 .. 95]    the constant registers
//                write vec4 oPos          clip-space position (Direct3D clip space: depth 0..w)
//                      vec4 oD0, oD1      diffuse and specular colour (clamped to 0..1)
//                      vec4 oT0 .. oT7    texture coordinates
//                      float oFog         fog factor (1 no fog, 0 all fog colour; default 1)
//                      float oPts         point size in pixels (default the POINTSIZE state)
//  User clip planes of a shader draw are in clip space and apply to oPos.
//
//  Pixel bodies read   vec4 v0, v1        diffuse and specular colour
//                      vec4 t0 .. t7      texture coordinates of the stages
//                      sampler2D s0 .. s7 the textures of the stages; sample with
//                                         tex2D(s0, t0.xy) or texture(s0, t0.xy)
//                      vec4 c[0 .. 7]     the constant registers
//               write  vec4 r0            the output colour (clamped to 0..1); fog and the
//                                         alpha test of the render states follow it
//
// The body may declare its own locals; identifiers starting with u, a or v followed by a
// capital letter are the layer's own. A body that does not compile fails the draws that use
// it (with an error line), as an untranslatable token program does.
HRESULT CreateGLSLVertexShader(IDirect3DDevice8* device, const DWORD* declaration, const char* body, DWORD* handle);
HRESULT CreateGLSLPixelShader(IDirect3DDevice8* device, const char* body, DWORD* handle);

}  // namespace platform::d3d8
