/*
 * Answers what the display adapter, device types and a capability profile allow, and creates
 * devices after checking the request against the same profile. The queries and CreateDevice read
 * the one profile held by the object, so a later change of the global setting does not alter its
 * answers. The queries may be called in any order, and none is required before CreateDevice.
 */
#pragma once
// The Direct3D object: adapters, modes, format checks, capabilities and device creation.
#include <atomic>

#include "platform/d3d8/D3D8.h"
#include "platform/d3d8/D3DDeviceControl.h"

namespace platform::d3d8 {

class CDirect3D8 final : public IDirect3D8 {
public:
    CDirect3D8();

    ULONG AddRef() override;
    ULONG Release() override;
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) override;
    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSample) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) override;

private:
    // Private, so that code outside cannot delete the object or place it on the stack; it ends
    // through Release.
    ~CDirect3D8() override = default;
    // Starts at 1, the reference handed to whoever created the object.
    std::atomic<ULONG> m_uRefs{1};
    ECapsProfile m_eProfile;  // fixed when the object is created
};

}  // namespace platform::d3d8
