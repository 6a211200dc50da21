#pragma once
// Road nodes: the link nodes the road is built from. Each dresses the road segments that
// leave it: a tunnel model bent along the segment (with its collision body), roadside models
// in rows on both sides, and rows of "Stones" objects created when the road is built.
#include <memory>

#include "objects/track/LinkNode.h"

class CComplexObject;

struct SRoadNodeRecord : SGameObjRecord {
    SNameID Tunnel;
    float Size = 1.0f;
    float Wide = 50.0f;
    float Left = 100.0f;
    float Right = 100.0f;
    SNameID Models;
    SNameID Object;
};

class CRoadNodeObj : public CLinkNodeObj {
public:
    struct SSegment {
        std::int32_t iSector = -1;
        std::int32_t iKey = -1;
        float aCoef[12] = {};
    };
    static constexpr int kMaxSegments = 3;

    ~CRoadNodeObj() override;
    void ProcessDelete(IGameObj* deleted) override;
    void Draw() override;
    void DrawEffect(int segment) override;
    // Finds the node's segments, makes its body and row objects, and its bounds.
    void UpdateRoadMesh();

    const SRoadNodeRecord* RoadRecord();
    int GetSegmentCount() const { return nSegments; }
    const SSegment& GetSegment(int i) const { return aSegments[i]; }
    // The row placements of a filled segment (both sides).
    void GetRowMatrices(int segment, std::vector<D3DXMATRIX>& out);

    SSegment aSegments[kMaxSegments];
    std::int32_t nSegments = 0;
    bool useSphere = false;
    D3DXVECTOR3 sphereCentre{0, 0, 0};

private:
    void CreateBody();
    // One segment's tunnel and roadside models.
    void DrawSegment(int segment);
    float GetGroundBrightness();
};

class CRoadNodeManager : public CCategoryManager<SRoadNodeRecord, CLinkNodeManager> {
public:
    CRoadNodeManager();
    SNameID GetGUID() override { return MakeGUID("IRoadManager"); }
    bool Init(const SNameID& typeId, const char* tableName, int objectFactory) override;
    // The link nodes, the road rebuilt from them, then each node dressed and entered again in
    // the cells its bounds touch.
    void LoadObjects(CMemoryStream& stream, const int* version) override;
};

// The process's cache of bent tunnel models: one copy per tunnel model serves every segment.
struct STunnelModel {
    SNameID key;
    // The largest distance of a vertex from the model's y axis.
    float radius = 0.0f;
    // The copy with blend weights; null for a model of length 0 along y, which is not bent.
    std::unique_ptr<CComplexObject> model;
};
// The cached entry of a tunnel model, made on first use once the model is loaded (null while
// it is not, or when no model manager knows it).
const STunnelModel* GetTunnelModel(const SNameID& key);
// Draws a bent tunnel model (its parts of the layer, -1 all) with three-weight vertex blending
// over the four matrices (world matrices 0..3), switching blending off after.
void DrawBlendedTunnel(CComplexObject& model, D3DXMATRIX matrices[4], float brightness, int layer);
// Empties the cache (tests).
void ClearTunnelModels();

// The road of the world rebuilt from every road node, in the object list's order.
void InitRoadsFromNodes();

IInterface* CreateRoadNodeManager();
IInterface* CreateRoadNodeObj();
