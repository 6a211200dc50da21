#pragma once
// CModelInstance: one placed use of a shared composite object. It keeps its own clones of the
// composite's particle systems (so every placed effect emits and ages on its own), puts each
// clone at its marker part ("FX0".."FX9", else "FX"), and keeps a bounding sphere of the live
// particles. Run advances the clones whether or not the instance was drawn, on the
// ModelAnimation effect stream: what owners read of it (IsFinished, the sphere) depends only on
// the runs, never on drawing.
#include "engine/IInterface.h"
#include "resources/Model.h"
#include "platform/d3dx8/D3DXMath.h"

class CComplexObject;
class CParticleViewer;

class IModelInstance : public IInterface {
public:
    virtual bool Init(const SNameID& id, CComplexObject* object) = 0;
    virtual void Clear() = 0;
    virtual CComplexObject* GetComplexObject() = 0;
    virtual bool Run(float dt) = 0;
    virtual void Stop() = 0;
    virtual void Restart() = 0;
    virtual void SetMatrix(const D3DXMATRIX& matrix) = 0;
    virtual void MoveTo(const D3DXMATRIX& matrix, float dt) = 0;
    virtual bool IsFinished() = 0;
    virtual void UpdatePosition(const D3DXMATRIX& matrix, D3DXVECTOR3& centre, float& size) = 0;
    virtual void SetTransform(const D3DXMATRIX& matrix, const D3DXVECTOR3& a, const D3DXVECTOR3& b) = 0;
    virtual void Render(float* weights, int layer, bool drawObject) = 0;
    virtual void SetEmitterFactors(float emission, float speed) = 0;
    virtual bool IsLoaded() = 0;
};

class CModelInstance : public IModelInstance {
public:
    static constexpr int kMaxEmitters = 12;

    CModelInstance();
    ~CModelInstance() override;
    SNameID GetGUID() override { return MakeGUID("IModelInstance"); }
    int GetObjectSize() override { return sizeof(*this); }

    bool Init(const SNameID& id, CComplexObject* object) override;
    void Clear() override;
    CComplexObject* GetComplexObject() override;
    bool Run(float dt) override;
    void Stop() override;
    void Restart() override;
    void SetMatrix(const D3DXMATRIX& matrix) override;
    void MoveTo(const D3DXMATRIX& matrix, float dt) override;
    bool IsFinished() override;
    void UpdatePosition(const D3DXMATRIX& matrix, D3DXVECTOR3& centre, float& size) override;
    void SetTransform(const D3DXMATRIX& matrix, const D3DXVECTOR3& a, const D3DXVECTOR3& b) override;
    void Render(float* weights, int layer, bool drawObject) override;
    void SetEmitterFactors(float emission, float speed) override;
    bool IsLoaded() override { return m_bHasEmitters; }

    int GetEmitterCount() const { return m_iEmitters; }
    CParticleViewer* GetEmitter(int i) { return i >= 0 && i < m_iEmitters ? m_Emitters[i] : nullptr; }

    D3DXVECTOR3 m_vCenter{0, 0, 0};
    float m_fSize = 0.0f;
    CComplexObject* m_lpObject = nullptr;
    CParticleViewer* m_Emitters[kMaxEmitters] = {};
    int m_iEmitters = 0;
    SNameID m_ObjectID;
    STransData m_TransData;
    bool m_bHasEmitters = false;
    bool m_bEffectOnly = false;
    D3DXVECTOR3 m_vLocalCenter{0, 0, 0};
    float m_fLocalRadius = 0.0f;
};

IInterface* CreateModelInstance();
