#pragma once
// CShieldView: the flashes on a glider's energy shield where it was hit. A plain member of
// the glider: set up with its shield item, told of each hit, advanced every frame, and asked
// to queue its flashes among the scene's transparent effects (draw code 513 + slot, which the
// glider's DrawEffect hands back to RenderHit).
#include "engine/NameID.h"
#include "platform/d3dx8/D3DXMath.h"

class CGameObj;
class CComplexObject;

// What the shield view reads of a shield item of the equipment table.
struct SShieldItem {
    int iType = 0;       // 2: an energy shield
    SNameID idFXModel;   // the flash model of kind-4 hits
    float fValue1 = 0;   // the hit strength that gives an opaque flash
};

// The flash of hits other than kind 4, and the one put in place of an FXModel the model
// manager does not know.
extern const char* const kShieldFlashModel;
extern const char* const kShieldFallbackFlashModel;

class CShieldView {
public:
    static constexpr int kSlots = 20;
    static constexpr int kDrawCodeBase = 513;

    struct SHit {
        D3DXMATRIX matrix;  // the hit's orientation relative to the glider
        float timeLeft;
        float value;
        int kind;
    };

    CShieldView();
    // Enabled when the glider and the item exist and the item is an energy shield.
    bool Init(CGameObj* glider, const SShieldItem* item);
    void AddHit(float strength, int kind, const D3DXMATRIX& hit, bool firstSlotOnly);
    void Run(float dt);
    void MakeEffects();
    void RenderHit(int slot);

    // The slot's world matrix; withShell false leaves out the shell's scale.
    void SlotMatrix(int slot, D3DXMATRIX& out, bool withShell) const;
    // The flash's opacity for a slot (0..1).
    float SlotAlpha(int slot) const;

    bool active = false;
    bool enabled = false;
    SHit hits[kSlots];
    CGameObj* glider = nullptr;
    D3DXVECTOR3 shellSize{0, 0, 0};
    SNameID kind4Model;
    float strengthRef = 0.0f;

private:
    CComplexObject* FlashModel(int kind);
    SNameID m_DefaultModel;
};
