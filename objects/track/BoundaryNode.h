#pragma once
// Boundary nodes: posts at the edge of the track, each drawing a translucent wall band from
// itself halfway to every node it is linked to, so that two linked posts show one wall.
#include <cstdint>
#include <vector>

#include "objects/track/LinkNode.h"

struct SBoundaryNodeRecord : SGameObjRecord {
    SNameID PostModel;  // read from the table, not used by the node
};

// Position, diffuse colour, two texture coordinate sets (format 0x242).
struct SBorderVertex {
    D3DXVECTOR3 pos;
    std::uint32_t colour;
    float u, v;
    float u2, v2;
};
static_assert(sizeof(SBorderVertex) == 32, "the effect ring's stride");

class CBoundaryNodeObj : public CLinkNodeObj {
public:
    static constexpr float kMaxLinkDistance = 2000.0f;

    void Init(const SNameID& managerId, const SNameID& recordId, const float* matrix, const SNameID* nameId) override;
    void Link(CLinkNodeObj* other, bool bothWays) override;
    void SetPosition(const D3DXVECTOR3& position) override;
    void ProcessDelete(IGameObj* deleted) override;
    void Draw() override;
    void DrawEffect(int pass) override;
    // Rebuilds the wall band from the links: 2 + 2n vertices, 6n indices (sized by the link
    // count, so a node with more than three links keeps all its quads).
    void UpdateBorderMesh();

    std::vector<SBorderVertex> vertices;
    std::vector<std::uint16_t> indices;
    std::int32_t nQuads = 0;
    float fMaxHalf = 0.0f;
};

class CBoundaryNodeManager : public CCategoryManager<SBoundaryNodeRecord, CLinkNodeManager> {
public:
    CBoundaryNodeManager();
    SNameID GetGUID() override { return MakeGUID("IBoundaryManager"); }
    // The link nodes; links longer than 2000 units are dropped, then each wall is built.
    void LoadObjects(CMemoryStream& stream, const int* version) override;
};

IInterface* CreateBoundaryNodeManager();
IInterface* CreateBoundaryNodeObj();
