#pragma once
// Small roads shared by the road tests: an oval circuit and a fork that meets again (twins),
// both built from nodes, and a fork of four sectors made through the engine's own editing.
#include <cmath>
#include <vector>

#include "track/RoadEngine2.h"
#include "track/RoadUtils.h"

namespace roadfix {

inline NRoadUtils::SLinkNode Node(const char* name, float x, float y, float z, std::vector<int> links) {
    NRoadUtils::SLinkNode n;
    n.placement = MakeObjectPlacement(name, "ROAD_NODE", x, y, z);
    n.links = std::move(links);
    return n;
}

// 12 nodes round an ellipse of radii 400 and 250; START links forward first; FINISH on START.
inline std::vector<NRoadUtils::SLinkNode> OvalNodes() {
    std::vector<NRoadUtils::SLinkNode> nodes;
    const int n = 12;
    for (int i = 0; i < n; ++i) {
        const float a = 6.28318531f * static_cast<float>(i) / n;
        nodes.push_back(Node(i == 0 ? "START" : "NODE", 400.0f * std::cos(a), 250.0f * std::sin(a), 10.0f,
                             {(i + 1) % n, (i + n - 1) % n}));
    }
    NRoadUtils::SLinkNode finish = nodes[0];
    finish.placement.name = MakeNameID("FINISH");
    finish.links.clear();
    nodes.push_back(finish);
    return nodes;
}

// START - n1 - J1 <(U above, D below)> J2 - n4 - FINISH along x; the two branches are twins.
inline std::vector<NRoadUtils::SLinkNode> TwinNodes() {
    return {
        Node("START", 0, 0, 0, {1}),         // 0
        Node("N1", 100, 0, 0, {0, 2}),       // 1
        Node("J1", 200, 0, 0, {1, 3, 4}),    // 2
        Node("U", 300, 80, 0, {2, 5}),       // 3
        Node("D", 300, -80, 0, {2, 5}),      // 4
        Node("J2", 400, 0, 0, {3, 4, 6}),    // 5
        Node("N4", 500, 0, 0, {5, 7}),       // 6
        Node("FINISH", 600, 0, 0, {6}),      // 7
    };
}

// Sector 0 forks into 1 and 2 (different ends), which both continue into 3, the finish.
inline void BuildFork(CRoadEngine2& road) {
    const float pts[4][3][2] = {
        {{0, 0}, {100, 0}, {200, 0}},
        {{200, 0}, {300, 100}, {400, 0}},
        {{200, 0}, {300, -120}, {420, -40}},
        {{400, 0}, {500, 0}, {600, 20}},
    };
    for (const auto& s : pts) {
        const int i = road.CreateNewSector(D3DXVECTOR3(s[0][0], s[0][1], 0));
        for (int k = 1; k < 3; ++k) road.AddPointInSector(D3DXVECTOR3(s[k][0], s[k][1], 0), i);
    }
    road.SetLinkNextSector(0, 1);
    road.SetLinkNextSector(0, 2);
    road.SetLinkNextSector(1, 3);
    road.SetLinkNextSector(2, 3);
    road.SetStartSector(0);
    road.SetFinishSector(3);
    road.InitRoadData();
}

}  // namespace roadfix
