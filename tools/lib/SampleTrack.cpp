/*
 * Turns a track definition into the race's archive and fills the database tables its objects name.
 * BuildRoadNodes is the base of it: samples, cameras, fence posts and placed objects are measured
 * from its nodes, so its numbering (ring, finish, fork) is shared knowledge. WriteSampleTrack
 * builds the nodes, checks the road made from them, serialises road, objects and music into memory
 * streams and then writes these as archive entries. The dump and read functions go the other way,
 * from an object or road block back to nodes or text, and must follow the writers' layout. The
 * replay cameras come from a search over candidate places, scored by the stretch of road each can
 * see.
 */
#include "tools/lib/SampleTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>

#include "engine/Archive.h"
#include "engine/DataBase.h"
#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "engine/math/VectorOps.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleLocation.h"
#include "track/RoadEngine2.h"

namespace sampletrack {

// The order here is the order along the road: AddBonusRun puts entry i 25 * i units past its
// station, so swapping two names swaps the pickups' places.
const char* const kBonusRecords[kBonusTypes] = {"BON_SHIELD",      "BON_HEAL", "BON_DRIVE", "BON_MULTIPLIER",
                                                "BON_ACCELERATOR", "BON_ITEM", "BON_REFILL"};

namespace {

constexpr float kPi = 3.14159265358979f;
// Nodes float this far above the valley floor, and a glider rides this far above a node.
constexpr float kNodeLift = 2.0f;
constexpr float kGliderRide = 4.0f;

// Node i dresses its segment with a tunnel arch.
bool InTunnel(const STrackDef& track, int i) {
    // A tunnel is a first node and a count, half open: {10, 3} covers nodes 10, 11 and 12. The
    // range does not wrap past the last node, so a tunnel over START needs two entries.
    for (const auto& [first, count] : track.tunnels)
        if (i >= first && i < first + count) return true;
    return false;
}

// The landscape has a second way between road nodes forkFirst and forkFirst + forkNodes.
bool HasFork(const sampleloc::SLandDef& land) {
    // With forkNodes at 2 the second way has one node of its own, the least that makes a way. Both
    // junctions lie strictly between START and the end of the ring, so fork code can index them
    // without wrapping, and a forkFirst of 0 means no fork.
    return land.forkFirst > 0 && land.forkNodes >= 2 && land.forkFirst + land.forkNodes < kRoadNodes;
}

// The format must hold exactly one conversion for a double; a result longer than 47 characters is
// cut, not overrun.
std::string Format(const char* format, double value) {
    char text[48];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

}  // namespace

const STrackDef& LakesideTrack() {
    // Built at the first call and shared by later ones, so callers may keep the reference; the
    // track is const and must be complete when the lambda returns.
    static const STrackDef track = [] {
        STrackDef t;
        t.id = sampleloc::kTrackID;
        t.stem = "track02";
        t.land = &sampleloc::LakesideLand();
        t.music = kTrackMusic;
        t.tunnels = {{kTunnelNode, kTunnelNodes}};
        t.ambient = {{"SND_AMB_LAKE", 40.0f, 12.0f, 1, 5, 21}, {"SND_W_WIND", 30.0f, 0.0f, 0, 0, 24}};
        // A row reads category, name, record, station, out, along, up. ROCK_A thus stands at
        // station 3, 70 units to the side of the road and 20 units on towards the next node; a
        // negative out is the other side.
        auto& o = t.objects;
        // A few rocks and a helper marker on the outside of the valley.
        o.push_back({kStonesCategory, "ROCK_A", kStoneRecord, 3, 70.0f, 20.0f, 0.0f});
        o.push_back({kStonesCategory, "ROCK_B", kStoneRecord, 3, 75.0f, 60.0f, 0.0f});
        o.push_back({kStonesCategory, "ROCK_C", kStoneRecord, 11, -70.0f, 40.0f, 0.0f});
        o.push_back({kHelpersCategory, "HELPER_LAKE", kHelperRecord, 15, 90.0f, 0.0f, 0.0f});
        // The gate's marks have no model, so no body: only the gate's judgement acts on the race.
        o.push_back({kHelpersCategory, kCheckpointLeft, kHelperRecord, kCheckpointStation, -kCheckpointHalfWidth, 0.0f,
                     0.0f});
        // Same station and opposite offset put the two marks in one line across the road, so the
        // gate is twice kCheckpointHalfWidth wide. Move both or neither.
        o.push_back({kHelpersCategory, kCheckpointRight, kHelperRecord, kCheckpointStation, kCheckpointHalfWidth, 0.0f,
                     0.0f});
        // Two of each kind along the start straight and the far bend, facing the road.
        const char* lamps[] = {kLampPointRecord, kLampSpotRecord, kLampPulseRecord};
        // i % 3 picks both the kind and the spacing, i < 3 the station: LAMP_4 is a spot at
        // station 10, 60 units along.
        for (int i = 0; i < kLamps; ++i)
            o.push_back({kLampsCategory, "LAMP_" + std::to_string(i), lamps[i % 3], i < 3 ? 0 : 10, -55.0f,
                         60.0f * static_cast<float>(i % 3), 0.0f});
        // The second number is the first name's suffix. The runs start at 1, 8 and 15 because a
        // run uses seven names; a closer start would give two pickups the same name.
        AddBonusRun(t, 5, 1);
        AddBonusRun(t, 10, 8);
        AddBonusRun(t, 15, 15);
        o.push_back({kTrapCategory, "TRAP_0", kTrapRecord, 7, 60.0f, 50.0f, 0.0f});
        o.push_back({kCelestialCategory, "CELESTIAL_0", kCelestialRecord, 8, 0.0f, 80.0f, 0.0f});
        o.push_back({kMoveTrapCategory, "MOVETRAP_SLIDE_0", kMoveTrapSlide, 12, 30.0f, 40.0f, 0.0f});
        o.push_back({kMoveTrapCategory, "MOVETRAP_SWING_0", kMoveTrapSwing, 13, -30.0f, 40.0f, 0.0f});
        o.push_back({kMoveTrapCategory, "MOVETRAP_ROCK_0", kMoveTrapRock, 14, 40.0f, 40.0f, 0.0f});
        o.push_back({kSpeedTrialCategory, "SPEED_PUSH_0", kSpeedPadPush, 2, 0.0f, 100.0f, 0.0f});
        o.push_back({kSpeedTrialCategory, "SPEED_RISE_0", kSpeedPadRise, 9, 20.0f, 60.0f, 0.0f});
        o.push_back({kAnomalyCategory, "ANOMALY_0", kAnomalyRecord, 17, -80.0f, 30.0f, 5.0f});
        // Station -1 takes the three numbers as world coordinates rather than as offsets from the
        // road, which is how the zone gets to the lake's centre.
        o.push_back({kSoundZoneCategory, "SOUNDZONE_LAKE", kSoundZoneRecord, -1, sampleloc::kLakeX, sampleloc::kLakeY,
                     sampleloc::kWaterLevel});
        o.push_back({kCoversCategory, "COVER_0", kCoverRecord, 6, -40.0f, 30.0f, 0.0f});
        // The following cameras are placed by BuildReplayCameras; the finish's view is a row.
        AddFinishCamera(t);
        return t;
    }();
    return track;
}

// The pickups lie on the racing line itself (out is 0), the first at the station's node and the
// seventh 150 units on, all kBonusLift above the ground.
void AddBonusRun(STrackDef& track, int station, int first) {
    for (int i = 0; i < kBonusTypes; ++i)
        track.objects.push_back({kBonusCategory, "BONUS_" + std::to_string(first + i), kBonusRecords[i], station, 0.0f,
                                 25.0f * static_cast<float>(i), kBonusLift});
}

// The last field is the station to look at: the camera stands 150 units past START and looks back
// at the last station's node, so the gliders come towards it. BuildPlacedObjects does the aiming.
void AddFinishCamera(STrackDef& track) {
    track.objects.push_back(
        {kReplayCameraCategory, kFinishCamera, kCameraPostRecord, 0, -60.0f, 150.0f, 20.0f, kStations - 1});
}

// The result's order is relied on elsewhere: indices 0 to kRoadNodes - 1 are the ring in racing
// order, kRoadNodes is FINISH, and the fork's own nodes follow from kRoadNodes + 1. Links are
// indices into this same list, so nothing may be inserted in between.
std::vector<NRoadUtils::SLinkNode> BuildRoadNodes(const STrackDef& track) {
    const sampleloc::SLandDef& land = *track.land;
    std::vector<NRoadUtils::SLinkNode> nodes;
    for (int i = 0; i < kRoadNodes; ++i) {
        float x = 0.0f, y = 0.0f;
        // Dividing the full turn by kRoadNodes leaves the last node one step short of START, which
        // its forward link then closes.
        sampleloc::RoadPoint(land, 2.0f * kPi * static_cast<float>(i) / kRoadNodes, x, y);
        const float z = sampleloc::GroundHeight(land, x, y) + kNodeLift;
        char name[32];
        std::snprintf(name, sizeof(name), "ROAD_%02d", i);
        NRoadUtils::SLinkNode node;
        node.placement = MakeObjectPlacement(i == 0 ? "START" : name, InTunnel(track, i) ? kRoadTunnelRecord : kRoadNodeRecord, x, y, z);
        // The first link of START sets the direction of the race.
        node.links = {(i + 1) % kRoadNodes, (i + kRoadNodes - 1) % kRoadNodes};
        nodes.push_back(node);
    }
    // FINISH shares START's place and record but has no links, so it hangs beside the ring and
    // does not break the loop. It is added before the fork, which shifts the fork's indices by
    // one.
    NRoadUtils::SLinkNode finish;
    finish.placement = nodes[0].placement;
    finish.placement.name = MakeNameID("FINISH");
    nodes.push_back(finish);
    // The fork: a second way from the junction node to the rejoining one, the junctions' third links.
    if (HasFork(land)) {
        const int from = land.forkFirst, to = land.forkFirst + land.forkNodes;
        // Taken before any fork node is added. With forkNodes at 4 there are three new nodes, so
        // last is first + 2.
        const int first = static_cast<int>(nodes.size()), last = first + land.forkNodes - 2;
        for (int k = 1; k < land.forkNodes; ++k) {
            float x = 0.0f, y = 0.0f;
            // Fork points are counted in ring numbers: k runs from 1 because from + 0 and from +
            // forkNodes are the junctions, which the ring already holds.
            sampleloc::ForkPoint(land, from + k, x, y);
            char name[32];
            std::snprintf(name, sizeof(name), "FORK_%02d", k);
            NRoadUtils::SLinkNode node;
            node.placement = MakeObjectPlacement(name, kRoadNodeRecord, x, y, sampleloc::GroundHeight(land, x, y) + kNodeLift);
            const int self = first + k - 1;
            // The ends link to the junctions, the rest to their neighbours. With a single fork
            // node both tests hold, and it links straight to both junctions.
            node.links = {self == last ? to : self + 1, self == first ? from : self - 1};
            nodes.push_back(node);
        }
        // Appended, not inserted: the junctions' first link must stay the next ring node, as that
        // order carries the race's direction.
        nodes[static_cast<size_t>(from)].links.push_back(first);
        nodes[static_cast<size_t>(to)].links.push_back(last);
    }
    return nodes;
}

namespace {

// Placed beside the racing line at a station.
D3DXVECTOR3 Beside(const sampleloc::SLandDef& land, const std::vector<NRoadUtils::SLinkNode>& nodes, int station, float out,
                   float along) {
    // Multiplying before dividing keeps the whole ratio in integer arithmetic. With 50 nodes and
    // 20 stations, station 3 would fall on node 7 (150 / 20, rounded down). The same formula is
    // used wherever a camera is aimed at a station, and they have to agree.
    const int i = station * kRoadNodes / kStations;
    const D3DXVECTOR3 a = nodes[static_cast<size_t>(i)].Position();
    const D3DXVECTOR3 b = nodes[static_cast<size_t>((i + 1) % kRoadNodes)].Position();
    D3DXVECTOR3 d = b - a;
    D3DXVec3Normalize(&d, &d);
    // The road's direction turned by a quarter in the plane: for a road along +x this is (0, -1),
    // so a positive out leads towards -y.
    const D3DXVECTOR3 side(d.y, -d.x, 0.0f);
    D3DXVECTOR3 p = a + d * along + side * out;
    // The height comes from the land at the shifted point, not from the road, so the result is on
    // the ground without the nodes' lift. Callers add their own height on top.
    p.z = sampleloc::GroundHeight(land, p.x, p.y);
    return p;
}

D3DXVECTOR3 Up(float h) { return D3DXVECTOR3(0.0f, 0.0f, h); }

// The name is written as the whole fixed-size SNameID, since the readers fetch exactly that many
// bytes before each block.
void WriteCategory(CMemoryStream& stream, const char* name) {
    const SNameID category = MakeNameID(name);
    stream.Write(&category, static_cast<std::int32_t>(sizeof(category)));
}

}  // namespace

// Rewrites the rotation and leaves elements 3, 7 and 11 alone, which hold the position set by
// MakeObjectPlacement. The axes go in as columns: side, up, forward.
void AimCamera(SObjectPlacement& camera, const D3DXVECTOR3& p, const D3DXVECTOR3& target) {
    D3DXVECTOR3 f = target - p, r, u;
    const D3DXVECTOR3 z(0.0f, 0.0f, 1.0f);
    D3DXVec3Normalize(&f, &f);
    // For a view along +x the cross products give side (0, 1, 0) and up (0, 0, 1). The up axis
    // needs no normalising, being the product of two perpendicular unit vectors.
    D3DXVec3Cross(&r, &z, &f);
    D3DXVec3Normalize(&r, &r);
    D3DXVec3Cross(&u, &f, &r);
    float* m = camera.matrix;
    const D3DXVECTOR3* columns[3] = {&r, &u, &f};
    for (int c = 0; c < 3; ++c) {
        m[c] = columns[c]->x;
        m[4 + c] = columns[c]->y;
        m[8 + c] = columns[c]->z;
    }
}

// Samples the ring, then the fork, at glider height. With a positive spread the points come in
// threes (middle, one side, the other side), and BuildReplayCameras steps through them by that
// count; with a spread of 0 or less only the middle is given.
std::vector<SRoadSample> RoadSamples(const STrackDef& track, float step, float spread) {
    const std::vector<NRoadUtils::SLinkNode> road = BuildRoadNodes(track);
    const sampleloc::SLandDef& land = *track.land;
    std::vector<SRoadSample> out;
    auto walk = [&](const D3DXVECTOR3& a, const D3DXVECTOR3& b, bool tunnel) {
        const D3DXVECTOR3 d = b - a;
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        // Rounded up so that the points are never further apart than step: a chord of 100 units at
        // step 15 gives 7 points about 14.3 apart. The chord's end is left out, as the next chord
        // starts there.
        const int n = std::max(1, static_cast<int>(std::ceil(len / step)));
        // Two nodes in the same spot still give one sample, with no sideways shift instead of a
        // division by zero.
        const D3DXVECTOR3 side = len > 0.0f ? D3DXVECTOR3(d.y / len, -d.x / len, 0.0f) : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        for (int k = 0; k < n; ++k) {
            const D3DXVECTOR3 p = a + d * (static_cast<float>(k) / n) + Up(kGliderRide);
            out.push_back({p, tunnel});
            if (spread <= 0.0f) continue;
            for (const float o : {spread, -spread}) {
                D3DXVECTOR3 q = p + side * o;
                // Where the ground rises beside the road the side point is lifted with it, as a
                // glider there would be; it is not lowered below the middle point where the ground
                // falls.
                q.z = std::max(p.z, sampleloc::GroundHeight(land, q.x, q.y) + kNodeLift + kGliderRide);
                out.push_back({q, tunnel});
            }
        }
    };
    for (int i = 0; i < kRoadNodes; ++i)
        walk(road[static_cast<size_t>(i)].Position(), road[static_cast<size_t>((i + 1) % kRoadNodes)].Position(), InTunnel(track, i));
    if (HasFork(land)) {
        // The fork's way as node indices: junction, the fork's own nodes, rejoining junction. They
        // start at kRoadNodes + 1 because FINISH sits at kRoadNodes.
        std::vector<size_t> way{static_cast<size_t>(land.forkFirst)};
        for (int k = 0; k + 1 < land.forkNodes; ++k) way.push_back(static_cast<size_t>(kRoadNodes + 1 + k));
        way.push_back(static_cast<size_t>(land.forkFirst + land.forkNodes));
        for (size_t k = 0; k + 1 < way.size(); ++k) walk(road[way[k]].Position(), road[way[k + 1]].Position(), false);
    }
    return out;
}

namespace {

// The arches of the track's tunnels, one a tunnel segment, measured from the road's chords.
class CArches {
public:
    // Keeps chords with some horizontal length only, so Inside can divide by len2. The tunnels'
    // node numbers must lie within the ring, as they index the road directly.
    CArches(const STrackDef& track, const std::vector<NRoadUtils::SLinkNode>& road) {
        for (const auto& [first, count] : track.tunnels)
            for (int i = first; i < first + count; ++i) {
                SArch a{road[static_cast<size_t>(i)].Position(), road[static_cast<size_t>((i + 1) % kRoadNodes)].Position()};
                a.dx = a.b.x - a.a.x, a.dy = a.b.y - a.a.y, a.len2 = a.dx * a.dx + a.dy * a.dy;
                if (a.len2 > 0.0f) m_Arches.push_back(a);
            }
    }
    // Inside an arch (or its stone, margin units thick).
    bool Inside(const D3DXVECTOR3& p, float margin) const {
        // A cheap box test comes first, then the point is projected onto the chord in the plane
        // and its distance to it, sideways and in height, is compared with the radius. Points
        // beyond either end (t outside 0 to 1) do not count, which leaves the tunnel's mouths
        // open.
        const float r = kTunnelRadius + margin;
        for (const SArch& a : m_Arches) {
            if (p.x < std::min(a.a.x, a.b.x) - r || p.x > std::max(a.a.x, a.b.x) + r || p.y < std::min(a.a.y, a.b.y) - r ||
                p.y > std::max(a.a.y, a.b.y) + r)
                continue;
            const float t = ((p.x - a.a.x) * a.dx + (p.y - a.a.y) * a.dy) / a.len2;
            if (t < 0.0f || t > 1.0f) continue;
            const float ex = p.x - (a.a.x + t * a.dx), ey = p.y - (a.a.y + t * a.dy);
            const float h = p.z - (a.a.z + t * (a.b.z - a.a.z));
            if (ex * ex + ey * ey + h * h < r * r) return true;
        }
        return false;
    }

private:
    struct SArch {
        D3DXVECTOR3 a, b;
        float dx = 0.0f, dy = 0.0f, len2 = 0.0f;
    };
    std::vector<SArch> m_Arches;
};

// Steps along the sight line and fails at the first point in the ground or in an arch. The ground
// is a parameter so that the camera search can pass its interpolated grid and CameraSees the exact
// height function.
template <typename Ground>
bool Sees(const CArches& arches, const Ground& ground, const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    const D3DXVECTOR3 d = to - from;
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The last stretch is the glider's own air over the road.
    constexpr float kStep = 8.0f, kNear = 15.0f, kClear = 2.0f;
    // At a length of 50 the points tested are at 8, 16, 24 and 32. A target 23 units away or
    // nearer has no point to test and counts as seen, a zero length included, so s / len never
    // divides by zero.
    for (float s = kStep; s < len - kNear; s += kStep) {
        const D3DXVECTOR3 p = from + d * (s / len);
        if (p.z < ground(p.x, p.y) + kClear) return false;
        if (arches.Inside(p, 5.0f)) return false;
    }
    return true;
}

}  // namespace

// Builds the road and the arches anew at each call; for many sight lines against one track build
// them once, as BuildReplayCameras does.
bool CameraSees(const STrackDef& track, const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    auto ground = [&](float x, float y) { return sampleloc::GroundHeight(*track.land, x, y); };
    return Sees(CArches(track, BuildRoadNodes(track)), ground, from, to);
}

// One camera a station. It collects free places around every station, starts from the first of
// each list, then repeatedly gives each camera the road points nearest to it and moves it to the
// place of its own list that sees the most of them. The returned order is the station order.
std::vector<SObjectPlacement> BuildReplayCameras(const STrackDef& track) {
    const std::vector<NRoadUtils::SLinkNode> road = BuildRoadNodes(track);
    const sampleloc::SLandDef& land = *track.land;
    // Low and near the road first, for a view of the gliders rather than of the valley.
    static constexpr float kUps[] = {20.0f, 35.0f, 55.0f, 80.0f, 120.0f};
    // The order matters: the search takes a later place only if it scores strictly better, so
    // among equals the lower height and then the earlier offset wins.
    static constexpr float kOuts[] = {70.0f, -70.0f, 100.0f, -100.0f, 45.0f, -45.0f, 140.0f, -140.0f, 200.0f, -200.0f};
    // Not just behind a boundary post, a lamp, a rock or a trap, which would stand in the
    // picture as a bar or a glare.
    std::vector<std::pair<D3DXVECTOR3, float>> things;
    // The number is the clearance kept in the plane, whatever the height: 15 units from a post, 40
    // from the larger things.
    for (const NRoadUtils::SLinkNode& post : BuildBoundaryPosts(track)) things.emplace_back(post.Position(), 15.0f);
    // The replay camera category must stay out of this list: BuildPlacedObjects calls this
    // function for it, and the two would call each other without end.
    for (const char* category : {kLampsCategory, kStonesCategory, kTrapCategory, kMoveTrapCategory})
        for (const SObjectPlacement& o : BuildPlacedObjects(track, category))
            things.emplace_back(D3DXVECTOR3(o.X(), o.Y(), o.Z()), 40.0f);
    auto nearThing = [&](const D3DXVECTOR3& p) {
        for (const auto& [q, clear] : things)
            if (std::hypot(p.x - q.x, p.y - q.y) < clear) return true;
        return false;
    };
    const CArches arches(track, road);
    std::vector<std::vector<D3DXVECTOR3>> candidates(kStations);
    for (int s = 0; s < kStations; ++s) {
        std::vector<D3DXVECTOR3>& places = candidates[static_cast<size_t>(s)];
        for (float up : kUps)
            for (float out : kOuts) {
                const D3DXVECTOR3 p = Beside(land, road, s, out, 0.0f) + Up(up);
                // Places within 60 units of the land's border are dropped. One side length serves
                // x and y, so the land is taken to be square.
                constexpr float kEdge = 60.0f, kSide = 640.0f * sampleloc::kCellsX;
                if (p.x < kEdge || p.y < kEdge || p.x > kSide - kEdge || p.y > kSide - kEdge) continue;
                if (!arches.Inside(p, 15.0f) && !nearThing(p)) places.push_back(p);
            }
        // A station with no free place at all still gets its camera, high over the road.
        if (places.empty()) places.push_back(Beside(land, road, s, 0.0f, 0.0f) + Up(kTunnelRadius + 60.0f));
    }
    // The gliders take the bends' inside lines, off the road's middle.
    const std::vector<SRoadSample> samples = RoadSamples(track, 15.0f, 40.0f);
    // The sight lines read the heights of the file's own grid, between its vertices.
    const sampleloc::CSampleLandscape landscape(land);
    // Blends the four vertices around the point, 10 units apart: x = 37 gives column 3 and a
    // weight of 0.7 for column 4. The clamp stops just short of the last vertex so that gx + 1 and
    // gy + 1 stay in the grid.
    auto grid = [&](float x, float y) {
        const float fx = std::clamp(x / 10.0f, 0.0f, sampleloc::kWidth - 1.001f);
        const float fy = std::clamp(y / 10.0f, 0.0f, sampleloc::kHeight - 1.001f);
        const int gx = static_cast<int>(fx), gy = static_cast<int>(fy);
        const float u = fx - gx, v = fy - gy;
        return (landscape.Height(gx, gy) * (1 - u) + landscape.Height(gx + 1, gy) * u) * (1 - v) +
               (landscape.Height(gx, gy + 1) * (1 - u) + landscape.Height(gx + 1, gy + 1) * u) * v;
    };
    // Per station, the index of its current place in candidates. Ownership is worked out through
    // at(), so a change here takes effect in the next round's sharing out of points.
    std::vector<size_t> choice(kStations, 0);
    auto at = [&](int s) { return candidates[static_cast<size_t>(s)][choice[static_cast<size_t>(s)]]; };
    auto dist2 = [](const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return Vec3LengthSq(a - b); };
    // The cut holds a camera at least 2 s, in which a glider covers some 460 units: the road
    // past the camera's own stretch should stay in its view too (samples come in threes).
    constexpr int kHoldSamples = 32 * 3;
    // The 32 threes above, at most 15 units apart, span up to 480 units, just over what a glider
    // covers during a hold. This reach limits which of those points count as seen.
    constexpr float kHoldReach = 700.0f;
    // Each camera is moved to a place that sees the points it is now the nearest to (and the
    // most of those it holds on to); moving it changes which those are, so the rounds go on
    // until no camera moves.
    for (int round = 0; round < 12; ++round) {
        // Samples in a tunnel keep the owner -1: no camera outside could see them, and counting
        // them would keep a station from ever reaching its full score.
        std::vector<int> owner(samples.size(), -1);
        std::vector<std::vector<D3DXVECTOR3>> mine(kStations), held(kStations);
        for (size_t i = 0; i < samples.size(); ++i) {
            if (samples[i].tunnel) continue;
            int best = 0;
            // The strict comparison gives a point at equal distance to the lower station, so the
            // sharing out is the same in every run.
            for (int s = 1; s < kStations; ++s)
                if (dist2(at(s), samples[i].p) < dist2(at(best), samples[i].p)) best = s;
            owner[i] = best;
            mine[static_cast<size_t>(best)].push_back(samples[i].p);
        }
        // Finds the places where the nearest camera changes, looking at the middle samples only
        // (every third). The camera that is left there gets the next 31 middle samples that belong
        // to others as points to hold on to. A tunnel's start counts as such a change too, since
        // its owner is -1.
        for (size_t i = 0; i + 3 < samples.size(); i += 3)
            if (owner[i] >= 0 && owner[i + 3] != owner[i])
                for (size_t k = i + 3; k < std::min(samples.size(), i + kHoldSamples); k += 3)
                    if (owner[k] >= 0 && owner[k] != owner[i]) held[static_cast<size_t>(owner[i])].push_back(samples[k].p);
        bool moved = false;
        for (int s = 0; s < kStations; ++s) {
            const std::vector<D3DXVECTOR3>& points = mine[static_cast<size_t>(s)];
            const std::vector<D3DXVECTOR3>& later = held[static_cast<size_t>(s)];
            // An own point weighs 10000 and a held one 1, so held points decide only between
            // places that see equally many own points, as long as there are fewer than 10000 of
            // them. 40 own and 25 held points make a full score of 400025.
            const long all = static_cast<long>(points.size()) * 10000 + static_cast<long>(later.size());
            // A place that cannot beat the best so far is not looked at further.
            auto score = [&](const D3DXVECTOR3& c, long beat) {
                long n = 0;
                for (const D3DXVECTOR3& q : points)
                    if (dist2(c, q) < kCameraReach * kCameraReach && Sees(arches, grid, c, q)) n += 10000;
                // Even with all held points seen this place could not pass beat, so the costly
                // sight lines are skipped. The partial count returned is itself no more than beat
                // and loses the comparison.
                if (n + static_cast<long>(later.size()) <= beat) return n;
                for (const D3DXVECTOR3& q : later)
                    if (dist2(c, q) < kHoldReach * kHoldReach && Sees(arches, grid, c, q)) ++n;
                return n;
            };
            // A beat of -1 can't trigger the early return, so the current place gets its complete
            // score.
            long most = score(at(s), -1);
            // Also ends the work for a camera that owns and holds no points: both numbers are 0
            // and it stays where it is.
            if (most == all) continue;
            size_t pick = choice[static_cast<size_t>(s)];
            const std::vector<D3DXVECTOR3>& places = candidates[static_cast<size_t>(s)];
            for (size_t k = 0; k < places.size() && most < all; ++k) {
                // Strictly better only: an equal place does not move the camera, or two equal
                // places could keep the rounds going.
                const long n = score(places[k], most);
                if (n > most) most = n, pick = k;
            }
            if (pick != choice[static_cast<size_t>(s)]) choice[static_cast<size_t>(s)] = pick, moved = true;
        }
        if (!moved) break;
    }
    std::vector<SObjectPlacement> out;
    for (int s = 0; s < kStations; ++s) {
        char name[32];
        std::snprintf(name, sizeof(name), "CAMERA_%02d", s);
        const D3DXVECTOR3 p = at(s);
        out.push_back(MakeObjectPlacement(name, kCameraFollowRecord, p.x, p.y, p.z));
        // The camera is turned to its own station's node, wherever the search has put it.
        AimCamera(out.back(), p, road[static_cast<size_t>(s * kRoadNodes / kStations)].Position());
    }
    return out;
}

std::vector<SObjectPlacement> BuildPlacedObjects(const char* category) {
    return BuildPlacedObjects(LakesideTrack(), category);
}

// Computed cameras come first, then the track's rows of this category in their listed order, so
// the finish camera follows the stations' cameras. The road is rebuilt for each call, and for the
// camera category the whole search runs again.
std::vector<SObjectPlacement> BuildPlacedObjects(const STrackDef& track, const char* category) {
    const std::vector<NRoadUtils::SLinkNode> road = BuildRoadNodes(track);
    std::vector<SObjectPlacement> out;
    if (std::strcmp(category, kReplayCameraCategory) == 0) out = BuildReplayCameras(track);
    for (const SPlaceRow& row : track.objects) {
        if (std::strcmp(row.category, category) != 0) continue;
        // Without a station these are world coordinates and stay as they are; with one, they are
        // replaced by a point beside the road and up counts from the ground there.
        D3DXVECTOR3 p(row.out, row.along, row.up);
        if (row.station >= 0) {
            p = Beside(*track.land, road, row.station, row.out, row.along);
            if (row.up != 0.0f) p = p + Up(row.up);
        }
        out.push_back(MakeObjectPlacement(row.name.c_str(), row.record, p.x, p.y, p.z));
        // Scales the 3 by 3 part and skips elements 3, 7 and 11: they hold the position, and
        // scaling them would move the pickup across the map.
        if (std::strcmp(category, kBonusCategory) == 0)
            for (int i = 0; i < 12; ++i)
                if (i % 4 != 3) out.back().matrix[i] *= kBonusScale;
        // The target station is read for camera rows only; in other categories its value has no
        // effect.
        if (std::strcmp(category, kReplayCameraCategory) == 0)
            AimCamera(out.back(), p, road[static_cast<size_t>(row.target * kRoadNodes / kStations)].Position());
    }
    return out;
}

// Returns separate chains of posts in one list, the links being indices into it. The station's
// short fence comes first, then for each run of bend nodes a chain on either side of the road.
std::vector<NRoadUtils::SLinkNode> BuildBoundaryPosts(const STrackDef& track) {
    const sampleloc::SLandDef& land = *track.land;
    const std::vector<NRoadUtils::SLinkNode> road = BuildRoadNodes(track);
    // Wraps around the ring, so the neighbours of the first and last node need no special case. It
    // reaches back one turn at most.
    auto at = [&](int i) { return road[static_cast<size_t>((i + kRoadNodes) % kRoadNodes)].Position(); };
    // A node lies in a bend when the road turns there; the fork's two junctions count as bends.
    std::vector<bool> bend(kRoadNodes, false);
    for (int i = 0; i < kRoadNodes; ++i) {
        const D3DXVECTOR3 a = at(i) - at(i - 1), b = at(i + 1) - at(i);
        // The signed angle in the plane between the way in and the way out, in radians. For a =
        // (1, 0) and b = (1, 1) both products are 1 and the turn is 0.785; the vectors need not be
        // normalised.
        const float turn = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
        bend[static_cast<size_t>(i)] = std::fabs(turn) > kBendTurn;
    }
    const bool fork = HasFork(land);
    // Both junctions are included, so the side the fork leaves on stays open at its mouths as well
    // as between them.
    auto inFork = [&](int i) { return fork && i >= land.forkFirst && i <= land.forkFirst + land.forkNodes; };
    if (fork) bend[static_cast<size_t>(land.forkFirst)] = bend[static_cast<size_t>(land.forkFirst + land.forkNodes)] = true;
    // The posts stand just beyond the road's drawn surface, clear of the rim and the fork's way.
    const float out = std::min(kBoundaryOut * land.valleyWidth, kBoundaryOutMost);
    std::vector<NRoadUtils::SLinkNode> posts;
    // Read by add() at the time of the call: it must be set before a chain is added. Any value but
    // 1 also switches the post to the mark record, and the station's fence below is built while it
    // is still 1.
    float scale = 1.0f;
    auto add = [&](const D3DXVECTOR3& p, int previous) {
        char name[32];
        std::snprintf(name, sizeof(name), "POST_%d", static_cast<int>(posts.size()));
        NRoadUtils::SLinkNode post;
        post.placement = MakeObjectPlacement(name, scale != 1.0f ? kBoundaryMarkRecord : kBoundaryRecord, p.x, p.y, p.z);
        // Grown upwards only: the footprint, and so what a glider off the road meets, stays the
        // plain post's.
        post.placement.matrix[10] = scale;
        // Links go both ways, so the index is taken before the post is stored, when it equals the
        // list's size. A previous of -1 starts a new chain.
        const int index = static_cast<int>(posts.size());
        if (previous >= 0) {
            post.links.push_back(previous);
            posts[static_cast<size_t>(previous)].links.push_back(index);
        }
        posts.push_back(post);
        return index;
    };
    // The track's own short fence at its boundary station.
    for (int i = 0, previous = -1; i < kStationPosts; ++i)
        previous = add(Beside(land, road, track.boundaryStation, 45.0f, 40.0f * static_cast<float>(i)), previous);
    // If the road has no bend this ends at kRoadNodes, which matches no run, and no post is
    // stretched.
    int firstBend = 0;
    while (firstBend < kRoadNodes && !bend[static_cast<size_t>(firstBend)]) ++firstBend;
    for (int first = 0; first < kRoadNodes; ++first) {
        // A run of bend nodes, each side one chain of posts from the node before it to the one after.
        if (!bend[static_cast<size_t>(first)] || (first > 0 && bend[static_cast<size_t>(first - 1)])) continue;
        // With bends at nodes 4, 5 and 6 the run is 4 to 6 and each side gets five posts, at nodes
        // 3 to 7.
        int last = first;
        while (last + 1 < kRoadNodes && bend[static_cast<size_t>(last + 1)]) ++last;
        // The race runs up the node numbers from START, so the first bend node met starts the first bend.
        scale = first == firstBend ? kFirstBendPostScale : 1.0f;
        for (const float side : {1.0f, -1.0f}) {
            // A chain of one post would draw no wall: it is left out.
            std::vector<D3DXVECTOR3> chain;
            auto flush = [&] {
                for (size_t k = 0, previous = 0; chain.size() >= 2 && k < chain.size(); ++k)
                    previous = static_cast<size_t>(add(chain[k], k == 0 ? -1 : static_cast<int>(previous)));
                chain.clear();
            };
            for (int i = first - 1; i <= last + 1; ++i) {
                // Between the fork's junctions its way runs on one side: no posts across it.
                if (inFork(i) && (land.forkOffset > 0.0f) == (side > 0.0f)) {
                    // Ends the chain before the gap. Without it the posts on both sides of the gap
                    // would be linked, and the fence would run across the fork's way.
                    flush();
                    continue;
                }
                // Taken from the node before to the node after, so the post stands square to the
                // road's mean direction in the bend. Dropping z before normalising keeps the full
                // distance out on a slope as well.
                D3DXVECTOR3 d = at(i + 1) - at(i - 1);
                d.z = 0.0f;
                D3DXVec3Normalize(&d, &d);
                D3DXVECTOR3 p = at(i) + D3DXVECTOR3(d.y, -d.x, 0.0f) * (side * out);
                p.z = sampleloc::GroundHeight(land, p.x, p.y);
                chain.push_back(p);
            }
            flush();
        }
        // The loop's own increment then goes on behind the run, which is finished on both sides.
        first = last;
    }
    return posts;
}

// Writes version, a zero and the category count, then each category's name followed by its block.
// ReadRoadNodes and DumpObjects read in exactly this order. The nodes passed in should be those of
// the same track, since the posts and objects are worked out from the track again.
void SaveObjectBlock(CMemoryStream& stream, const std::vector<NRoadUtils::SLinkNode>& nodes, const STrackDef& track) {
    stream.WriteValue(static_cast<std::int32_t>(kArchiveVersion));
    stream.WriteValue(static_cast<std::int32_t>(0));
    stream.WriteValue(static_cast<std::int32_t>(std::size(kBlockCategories)));
    for (const char* category : kBlockCategories) {
        WriteCategory(stream, category);
        if (std::strcmp(category, kRoadsCategory) == 0)
            NRoadUtils::SaveLinkNodes(stream, kArchiveVersion, NRoadUtils::kLinkFormatPositions, nodes);
        else if (std::strcmp(category, kBoundaryCategory) == 0)
            NRoadUtils::SaveLinkNodes(stream, kArchiveVersion, NRoadUtils::kLinkFormatPositions, BuildBoundaryPosts(track));
        else
            WriteObjectBlock(stream, kArchiveVersion, BuildPlacedObjects(track, category));
    }
}

// Reads up to the road block and stops there; later categories are not looked at. A stream that
// ends while skipping an earlier category is reported as having no road block. The error text is
// optional.
bool ReadRoadNodes(CMemoryStream& objects, std::vector<NRoadUtils::SLinkNode>& nodes, std::string* error) {
    std::int32_t version = 0, unused = 0, count = 0;
    if (!objects.ReadChecked(version) || !objects.ReadChecked(unused) || !objects.ReadChecked(count)) {
        if (error) *error = "the object block is cut short";
        return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        SNameID category;
        if (!objects.ReadChecked(category)) break;
        if (std::strcmp(category.GetText(), kRoadsCategory) == 0) {
            if (NRoadUtils::LoadLinkNodes(objects, version, nodes)) return true;
            if (error) *error = "the \"Roads\" block is damaged";
            return false;
        }
        // Another category: skipped by its byte length, as the world loader does.
        std::int32_t head = 0, size = 0, entries = 0;
        // The byte length leaves out the 4 extra bytes that a version 17 block with entries
        // carries after its header, so they are skipped separately; otherwise the next category
        // name would be read 4 bytes early.
        if (!objects.ReadChecked(head) || !objects.ReadChecked(size) || !objects.ReadChecked(entries) ||
            !objects.SkipChecked(version == 17 && entries != 0 ? 4 : 0) || !objects.SkipChecked(size))
            break;
    }
    if (error) *error = "the object block has no \"Roads\" block";
    return false;
}

namespace {

// Must name the same categories that SaveObjectBlock writes as link nodes: the two block layouts
// differ, and a mismatch would make DumpObjects misread the rest of the stream.
bool IsLinkNodeCategory(const char* name) {
    return std::strcmp(name, kRoadsCategory) == 0 || std::strcmp(name, kBoundaryCategory) == 0;
}

std::string EntryLine(const SObjectPlacement& e) {
    char line[160];
    std::snprintf(line, sizeof(line), "%s %s %.2f %.2f %.2f", e.name.GetText(), e.recordId.GetText(), e.X(), e.Y(),
                  e.Z());
    return line;
}

}  // namespace

// Prints the version, then per category a heading with its entry count and a line an entry; link
// nodes add their link indices, or a dash for none. It stops at the first damaged block, and what
// was printed before that stays in out.
bool DumpObjects(const std::string& archivePath, std::ostream& out, std::string* error) {
    CArchive archive;
    CMemoryStream stream;
    const bool read = archive.Open(archivePath.c_str()) && archive.ReadEntry(MakeNameID("XQS_OBJECTS"), stream);
    archive.Close();
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    if (!read) return fail("can't read the entry XQS_OBJECTS of " + archivePath);
    std::int32_t version = 0, unused = 0, count = 0;
    if (!stream.ReadChecked(version) || !stream.ReadChecked(unused) || !stream.ReadChecked(count))
        return fail("the object block is cut short");
    out << "version " << version << "\n";
    if (count < 0) return fail("the object block has a negative category count");
    for (std::int32_t i = 0; i < count; ++i) {
        SNameID category;
        if (!stream.ReadChecked(category)) return fail("the object block is cut short at category " + std::to_string(i));
        // The name's bytes come straight from the file and may lack an end, so one is forced
        // before the text is read as a string.
        category.szID[sizeof(category.szID) - 1] = '\0';
        const std::string name = category.GetText();
        if (IsLinkNodeCategory(name.c_str())) {
            std::vector<NRoadUtils::SLinkNode> nodes;
            if (!NRoadUtils::LoadLinkNodes(stream, version, nodes)) return fail("the block \"" + name + "\" is damaged");
            out << "category " << name << " entries " << nodes.size() << "\n";
            for (const NRoadUtils::SLinkNode& n : nodes) {
                out << EntryLine(n.placement) << " links ";
                if (n.links.empty()) out << "-";
                for (size_t k = 0; k < n.links.size(); ++k) out << (k ? "," : "") << n.links[k];
                out << "\n";
            }
        } else {
            std::vector<SObjectPlacement> entries;
            if (!ReadObjectBlock(stream, version, entries, name.c_str()))
                return fail("the block \"" + name + "\" is damaged");
            out << "category " << name << " entries " << entries.size() << "\n";
            for (const SObjectPlacement& e : entries) out << EntryLine(e) << "\n";
        }
    }
    return true;
}

// Prints a line a sector with its successors, twin, start, end and length, then the road's total
// and whether it is correct. An incorrect road is printed too and still returns true; only an
// unreadable one fails.
bool DumpRoads(const std::string& archivePath, std::ostream& out, std::string* error) {
    CArchive archive;
    CMemoryStream stream;
    const bool read = archive.Open(archivePath.c_str()) && archive.ReadEntry(MakeNameID("XQS_ROADS"), stream);
    archive.Close();
    if (!read) {
        if (error) *error = "can't read the entry XQS_ROADS of " + archivePath;
        return false;
    }
    CRoadEngine2 road;
    if (!road.LoadFromStream(stream)) {
        if (error) *error = "the entry XQS_ROADS of " + archivePath + " is not a readable road";
        return false;
    }
    out << "sectors " << road.GetSectorCount() << "\n";
    for (int i = 0; i < road.GetSectorCount(); ++i) {
        const CRoadSector* s = road.GetSector(i);
        out << i << " next=";
        if (s->GetNextSectorCount() == 0) out << "-";
        for (int k = 0; k < s->GetNextSectorCount(); ++k) out << (k ? "," : "") << s->GetNextSector(k);
        // Nine significant digits tell any two 32-bit floats apart, so two dumps differ as soon as
        // the stored lengths do.
        out << " twin=" << s->GetAdjacent() << " start=" << Format("%.9g", s->GetRoadStart())
            << " end=" << Format("%.9g", s->GetRoadEnd()) << " length=" << Format("%.9g", s->GetLength()) << "\n";
    }
    out << "length " << Format("%.9g", road.GetLength()) << "\n";
    out << "correct " << (road.IsCorrect() ? "yes" : "no") << "\n";
    return true;
}

}  // namespace sampletrack

bool WriteSampleTrack(const std::filesystem::path& baseFolder) {
    return WriteSampleTrack(baseFolder, sampletrack::LakesideTrack());
}

bool WriteSampleTrack(const std::filesystem::path& baseFolder, const sampletrack::STrackDef& track) {
    using namespace sampletrack;
    // The same nodes go into the road and into the object block, which keeps the two entries in
    // step. An incorrect road returns before the archive is created, so no file is touched.
    const std::vector<NRoadUtils::SLinkNode> nodes = BuildRoadNodes(track);
    CRoadEngine2 road;
    NRoadUtils::InitRoads(road, nodes);
    if (!road.IsCorrect()) return false;

    CMemoryStream version, roads, objects, music;
    version.WriteValue(static_cast<std::int32_t>(kArchiveVersion));
    road.SaveToStream(roads);
    SaveObjectBlock(objects, nodes, track);
    // The music record of a version-17 archive (format 257): the track's default music, no
    // second music, empty lists, and the ambient sounds as timed entries (sound, mean interval,
    // mean length, looped, the window of hours).
    music.WriteValue(MakeNameID(track.music));
    music.WriteValue(SNameID());
    for (int list = 0; list < 2; ++list) music.WriteValue(std::int32_t{0});
    music.WriteValue(static_cast<std::int32_t>(track.ambient.size()));
    for (const auto& a : track.ambient) {
        // The padding after the looped flag and the four zeros after the hours are part of every
        // timed entry; leaving them out would shift the entries that follow.
        const std::uint8_t pad[3] = {0, 0, 0};
        const std::int32_t extra[4] = {0, 0, 0, 0};
        music.WriteValue(MakeNameID(a.sound));
        music.WriteValue(a.interval);
        music.WriteValue(a.length);
        music.WriteValue(a.looped);
        music.Write(pad, sizeof(pad));
        music.WriteValue(a.fromHour);
        music.WriteValue(a.toHour);
        music.Write(extra, sizeof(extra));
    }

    const std::string path = (baseFolder / "Data" / "Locs" / (std::string(track.stem) + ".xqo")).string();
    CArchive archive;
    if (!archive.Create(path.c_str())) {
        archive.Close();
        return false;
    }
    // The first failed entry stops the writing, and the function then reports failure although the
    // file has been created.
    bool ok = archive.WriteEntry(MakeNameID("XQS_VERSION"), version) &&
              archive.WriteEntry(MakeNameID("XQS_ROADS"), roads) &&
              archive.WriteEntry(MakeNameID("XQS_OBJECTS"), objects) &&
              archive.WriteEntry(MakeNameID("XQS_MUSIC"), music);
    // Close stands first so that it runs even after a failed entry, and its own failure counts as
    // well.
    return archive.Close() && ok;
}

namespace {

// Once a step fails, ok stays false and the short-circuit skips the remaining ones, so the caller
// gets one result for the whole table.
bool WriteLampTable(DataBase& s) {
    using namespace sampletrack;
    // Every row writes every colour: a column another row fills reads 0 where a row leaves it.
    auto colours = [&](std::uint32_t diffuse) {
        return s.SetField("Ambient", 0x1f1f1f) && s.SetField("Diffuse", static_cast<int>(diffuse)) &&
               s.SetField("Specular", 0x7f7f7f) && s.SetField("Dim", 0.95f) && s.SetField("Attenuation1", 0.009f) &&
               s.SetField("Attenuation2", 0.0002f) && s.SetField("AnimatedTime", 2.0f) && s.SetField("Scale", 1.0f) &&
               s.SetField("Glow", "TEX_FX_PICKUP") && s.SetField("Flare", "TEX_FX_SPARK") &&
               s.SetField("Shadow", "TEX_FX_PICKUP");
    };
    bool ok = s.SelectTable(kLampsCategory);
    ok = ok && s.Append(kLampPointRecord) && s.SetField("Model", "MOD_LAMP_SAMPLE") && s.SetField("Type", 1) &&
         s.SetField("Distance", 120.0f) && colours(0xFFC0A060u) && s.Post();
    ok = ok && s.Append(kLampSpotRecord) && s.SetField("Model", "MOD_LAMP_SAMPLE") && s.SetField("Type", 2) &&
         colours(0x7f7f7f) && s.SetField("Distance", 150.0f) && s.SetField("Rotate", 30.0f) && s.SetField("Theta", 25.0f) &&
         s.SetField("Phi", 40.0f) && s.Post();
    // Dim is set after colours() on purpose of order: the shared value 0.95 is written first and
    // 0.3 replaces it. Calling colours() later would undo it.
    ok = ok && s.Append(kLampPulseRecord) && s.SetField("Model", "MOD_LAMP_SAMPLE") && s.SetField("Type", 1) &&
         s.SetField("Distance", 100.0f) && colours(0xFFFF3020u) && s.SetField("Period", 1.5f) && s.SetField("Dim", 0.3f) &&
         s.Post();
    return ok;
}

// One explosion type: its common fields and its stages as (kind, delay, duration, num, scale, scale2,
// speed) rows.
struct SStageRow {
    int kind;
    float delay, duration;
    int num;
    float scale, scale2, speed;
};

bool WriteExplosion(DataBase& s, const char* key, float damage, float radius, float impulse, std::uint32_t light,
                    std::initializer_list<SStageRow> stages) {
    // Expects the Explosions table to be selected already. A light of 0 means none and also sets
    // its radius to 0; any other colour gets a radius of 80.
    bool ok = s.Append(key) && s.SetField("Damage", damage) && s.SetField("Radius", radius) &&
              s.SetField("Impulse", impulse) && s.SetField("LightRadius", light ? 80.0f : 0.0f) &&
              s.SetField("LightColor", static_cast<int>(light));
    // Stages are stored as numbered columns: the first row fills Type0, Delay0 and so on, the
    // second Type1, Delay1. The format's one %d takes this number.
    int n = 0;
    char field[32];
    for (const SStageRow& st : stages) {
        auto set = [&](const char* format, auto value) {
            std::snprintf(field, sizeof(field), format, n);
            return s.SetField(field, value);
        };
        ok = ok && set("Type%d", st.kind) && set("Delay%d", st.delay) && set("Duration%d", st.duration) &&
             set("Num%d", st.num) && set("Scale%d", st.scale) && set("Scale2%d", st.scale2) && set("Speed%d", st.speed) &&
             set("Texture%d", "TEX_FX_SPARK") && set("NTex%d", 1);
        // Kinds 10 to 13 need a further column: a child explosion, a splinter record or a model.
        // The child is the same for any type with a kind 10 stage, so the tail itself must have
        // none, or it would spawn itself again.
        if (st.kind == 10) ok = ok && set("SubExplo%d", "EXP_BLAST_TAIL");
        if (st.kind == 11) ok = ok && set("Model%d", sampletrack::kSplinterRecord) && set("NModel%d", 1);
        if (st.kind == 12 || st.kind == 13) ok = ok && set("Model%d", "MOD_FX_EXPLOSION") && set("NModel%d", 1);
        ++n;
    }
    return ok && s.Post();
}

bool WriteExplosionTables(DataBase& s) {
    using namespace sampletrack;
    bool ok = s.SelectTable("Explosions");
    ok = ok && WriteExplosion(s, kExploRespawn, 0, 10, 0, 0, {{1, 0, 0.6f, 1, 4, 12, 0}, {7, 0, 0.5f, 12, 1, 1, 30}});
    ok = ok && WriteExplosion(s, kExploPickup, 0, 10, 0, 0xFF60C0FF, {{1, 0, 0.4f, 1, 6, 2, 0}});
    // Eight stages at most: the blast's second half lives in a child type it spawns.
    ok = ok && WriteExplosion(s, kExploBlast, 60, 40, 300, 0xFFFFA040,
                              {{1, 0, 0.8f, 1, 10, 30, 0}, {3, 0, 4, 1, 20, 20, 0}, {5, 0, 1, 3, 2, 4, 25},
                               {6, 0.1f, 1.5f, 12, 8, 8, 10}, {7, 0, 0.6f, 20, 1, 1, 60}, {8, 0, 0.7f, 3, 20, 20, 0},
                               {9, 0, 2, 8, 10, 30, 5}, {10, 0.2f, 0.8f, 2, 10, 10, 0}});
    // Takes the kinds the blast has no room for: 11 to 14, 2 and 4. With the blast's own eight,
    // the two rows show every kind from 1 to 14 once.
    ok = ok && WriteExplosion(s, "EXP_BLAST_TAIL", 0, 10, 0, 0,
                              {{11, 0, 0.5f, 4, 0.5f, 1.5f, 40}, {12, 0, 1, 1, 1, 2, 0}, {13, 0, 0.8f, 1, 1, 3, 0},
                               {14, 0, 1, 1, 15, 15, 0}, {2, 0, 0.5f, 1, 5, 5, 0}, {4, 0, 2, 1, 12, 12, 0}});
    // The types the Materials table names: small dust, chips, sparks and splashes.
    for (const char* key : {"EXP_DUST", "EXP_DUST_SLIP", "EXP_DUST_ROLL", "EXP_ROCK_CHIPS", "EXP_ROCK_SLIP", "EXP_SAND",
                            "EXP_DUST_ROAD", "EXP_SPLASH", "EXP_SPARKS", "EXP_SPARKS_SLIP", "EXP_SPARKS_ROLL",
                            "EXP_SPLINTERS"})
        ok = ok && WriteExplosion(s, key, 0, 5, 0, 0, {{6, 0, 0.6f, 6, 2, 4, 4}});
    // Selecting another table ends the explosion rows: a WriteExplosion call after this would
    // append to Splinter. The record is the one that kind 11 stages name.
    ok = ok && s.SelectTable("Splinter") && s.Append(kSplinterRecord) && s.SetField("Model", "MOD_BONUS_SAMPLE") &&
         s.SetField("LifeTime", 2.0f) && s.SetField("MaxFreq", 1.5f) && s.SetField("Random", 0.5f) && s.Post();
    return ok;
}

}  // namespace

bool WriteSampleRoadTable(const std::filesystem::path& baseFolder) {
    sampledata::CSampleDB db(baseFolder);
    if (!db.IsOpen()) return false;
    DataBase& s = db.Store();
    // Road nodes are invisible markers: no model, a material that touches nothing; a tunnel's
    // node has the stone arch's body, which stops a glider as rock does.
    // Their rows of rocks stand on one side of the valley, starting again in every segment.
    auto node = [&](const char* key, const char* tunnel) {
        // An empty tunnel name makes the plain node and a model name the tunnel node; the material
        // follows from that, so the two can't disagree.
        return s.Append(key) && s.SetField("Material", tunnel[0] ? "MAT_ROCK" : "MAT_GHOST") &&
               s.SetField("Weight", 0.0f) && s.SetField("Strength", 0.0f) && s.SetField("LifeTime", 0.0f) &&
               s.SetField("Object", sampletrack::kStoneRecord) && s.SetField("Left", 200.0f) &&
               s.SetField("Right", 0.0f) && s.SetField("Wide", 60.0f) && s.SetField("Size", 1.0f) &&
               s.SetField("Tunnel", tunnel) && s.Post();
    };
    bool ok = s.SelectTable(sampletrack::kRoadsCategory) && node(sampletrack::kRoadNodeRecord, "") &&
              node(sampletrack::kRoadTunnelRecord, sampletrack::kTunnelModel);
    // This is the record the road nodes name as their Object, and the one the placed rocks use, so
    // a change shows in both.
    ok = ok && s.SelectTable(sampletrack::kStonesCategory) && s.Append(sampletrack::kStoneRecord) &&
         s.SetField("Model", "MOD_BONUS_SAMPLE") && s.SetField("Weight", 0.0f) && s.Post();
    ok = ok && s.SelectTable(sampletrack::kHelpersCategory) && s.Append(sampletrack::kHelperRecord) &&
         s.SetField("Weight", 0.0f) && s.Post();
    // The two records share their models; the mark record adds the ghost material, and
    // BuildBoundaryPosts gives it to the first bend's stretched posts.
    ok = ok && s.SelectTable(sampletrack::kBoundaryCategory) && s.Append(sampletrack::kBoundaryRecord) &&
         s.SetField("Model", "MOD_LAMP_SAMPLE") && s.SetField("PostModel", "MOD_LAMP_SAMPLE") && s.Post() &&
         s.Append(sampletrack::kBoundaryMarkRecord) && s.SetField("Model", "MOD_LAMP_SAMPLE") &&
         s.SetField("PostModel", "MOD_LAMP_SAMPLE") && s.SetField("Material", "MAT_GHOST") && s.Post();
    ok = ok && WriteLampTable(s) && WriteExplosionTables(s) && sampletrack::WriteTrackObjectTables(s);
    // Close comes first here too, so the database is closed even when a table failed.
    return db.Close() && ok;
}
