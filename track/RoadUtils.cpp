/*
 * Reads and writes link-node blocks and turns the nodes into sectors of a road engine. InitRoads
 * drives the build: BuildSector walks the chains and calls itself at junctions, then LinkSectors
 * joins the finished sectors by comparing their end points exactly. The walk copies node positions
 * unchanged into the sectors, and both the joining and the search for inverse sectors depend on
 * that. One SBuild is shared by all walks of a build, so its budget limits them together.
 */
#include "track/RoadUtils.h"

#include <cstring>

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "track/IRoadEngine.h"
#include "track/RoadSector.h"

namespace NRoadUtils {

namespace {

constexpr float kNodeWidth = 5.0f;

bool IsNode(const std::vector<SLinkNode>& nodes, int index) {
    return index >= 0 && index < static_cast<int>(nodes.size());
}

// Sector building stops after as many sectors as there are links: node lists from files can
// hold links that lead the walk round in circles.
struct SBuild {
    IRoadEngine& engine;
    const std::vector<SLinkNode>& nodes;
    // Sectors that may still be created, counted down over every recursive call of one build.
    int iBudget;
    // Keeps the error to one line, since every branch still open runs into the empty budget.
    bool bReported;
};

// Lays one sector from `from` through `to`, then calls itself for each way out of the junction it
// reaches. `stop` is handed down unchanged, so branches also end at the node where the whole walk
// began. Indexes outside the list end the call before a sector is created.
void BuildSector(SBuild& b, int from, int to, int stop) {
    if (!IsNode(b.nodes, from) || !IsNode(b.nodes, to) || !IsNode(b.nodes, stop)) return;
    const D3DXVECTOR3 fromPos = b.nodes[from].Position();
    // Road that already exists is not laid again; this is also what ends the recursion on ordinary
    // closed tracks.
    if (b.engine.IsRoadSegment(fromPos, b.nodes[to].Position())) return;
    if (b.iBudget <= 0) {
        if (!b.bReported) g_Log.Error("NRoadUtils::CreateSector - the road nodes never close their chains");
        b.bReported = true;
        return;
    }
    --b.iBudget;
    const int sector = b.engine.CreateNewSector(fromPos);
    int prev = from, node = to;
    for (std::size_t step = 0; step <= b.nodes.size(); ++step) {
        // The point is added before the end tests, so the sector's last key point is exactly the
        // position of the node it ends at.
        b.engine.AddPointInSector(b.nodes[node].Position(), kNodeWidth, sector);
        if (node == from || node == stop) return;
        const std::vector<int>& links = b.nodes[node].links;
        if (links.size() >= 3) {
            for (int link : links) {
                // The way the walk came from is already covered by this sector.
                if (link == prev) continue;
                BuildSector(b, node, link, stop);
                // A branch can lead back and lay a sector between the same ends the other way
                // round. LinkSectors pairs only sectors that run the same way, so this one is
                // turned.
                if (IsInverseSector(b.engine, sector)) b.engine.InverseSector(sector);
            }
            return;
        }
        int next = -1;
        for (int link : links)
            if (link != prev) {
                next = link;
                break;
            }
        // At the end of a chain the only link is prev, next stays -1 and the sector is complete.
        if (!IsNode(b.nodes, next)) return;
        prev = node;
        node = next;
    }
}

// One more than the number of links, held within int: nodes with 1, 2 and 1 links give 5.
int LinkBudget(const std::vector<SLinkNode>& nodes) {
    std::size_t links = 1;
    for (const SLinkNode& n : nodes) links += n.links.size();
    return links > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(links);
}

}  // namespace

bool LoadLinkNodes(CMemoryStream& stream, int version, std::vector<SLinkNode>& nodes,
                   const std::function<bool(const SObjectPlacement&)>& canCreate) {
    XTRY
    nodes.clear();
    const bool old = version == kOldObjectBlockVersion;
    if (!old && version < kObjectBlockMinVersion) return true;  // no header and no entries
    // The old block has no format field, so format stays 0 and its links are read as ids.
    std::int32_t format = 0, length = 0, count = 0;
    if (!old && !stream.ReadChecked(format)) {
        g_Log.Error("CLinkNodeManager::LoadObjects - the block header is damaged");
        return false;
    }
    const std::int32_t entrySize = old ? kOldPlacementSize : static_cast<std::int32_t>(sizeof(SObjectPlacement));
    // An entry takes at least its placement and the 4 bytes of its link count.
    if (!stream.ReadChecked(length) || !stream.ReadCount(count, entrySize + 4)) {
        g_Log.Error("CLinkNodeManager::LoadObjects - the block header is damaged");
        return false;
    }
    const bool ids = format < 2;
    // Entry positions whose object could not be created, in order.
    std::vector<int> failed;
    std::vector<SLinkNode> read;
    std::vector<std::int32_t> ownIds;
    for (std::int32_t i = 0; i < count; ++i) {
        SLinkNode node;
        std::int32_t k = 0;
        const bool entry = old ? ReadOldObjectPlacement(stream, node.placement) : ReadObjectPlacement(stream, node.placement);
        if (!entry || !stream.ReadCount(k, 4)) {
            g_Log.Error("CLinkNodeManager::LoadObjects - entry %d is cut short", static_cast<int>(i));
            return false;
        }
        std::int32_t ownId = -1;
        for (std::int32_t j = 0; j < k; ++j) {
            std::int32_t v = 0;
            if (!stream.ReadChecked(v)) return false;
            if (j == 0 && ids) ownId = v;
            if (j == 0 && format <= 2) continue;  // the node's own id or position
            node.links.push_back(v);
        }
        if (canCreate && !canCreate(node.placement)) {
            // The entry's links have been read by now, so the stream stands at the next entry.
            failed.push_back(static_cast<int>(i));
            continue;
        }
        read.push_back(std::move(node));
        ownIds.push_back(ownId);
    }
    const int created = static_cast<int>(read.size());
    // Links are resolved only after all entries are read, because a link may name a later node.
    for (SLinkNode& node : read) {
        std::vector<int> links;
        for (int v : node.links) {
            if (ids) {
                // The first node (in creation order) that carries the id.
                for (int n = 0; n < created; ++n)
                    if (ownIds[static_cast<std::size_t>(n)] == v) {
                        links.push_back(n);
                        break;
                    }
                continue;
            }
            // Positions in the file count the failed entries too. With entry 2 failed, link 5
            // becomes 4, link 1 stays 1 and link 2 is dropped.
            int below = 0;
            bool gone = false;
            for (int f : failed) {
                if (f == v) gone = true;
                if (f < v) ++below;
            }
            if (gone) continue;
            v -= below;
            if (v < 0 || v >= created) continue;
            links.push_back(v);
        }
        node.links = std::move(links);
    }
    // The caller's list was cleared at the start and is filled only here, so a damaged block
    // leaves it empty.
    nodes = std::move(read);
    return true;
    XCATCH("CLinkNodeManager::LoadObjects")
}

void SaveLinkNodes(CMemoryStream& stream, int version, int format, const std::vector<SLinkNode>& nodes) {
    XTRY
    const bool old = version == kOldObjectBlockVersion;
    if (old) format = 0;
    // Id formats name each node by an id of its own; these start at 100, apart from positions.
    const bool ids = format < 2;
    const bool own = format <= 2;
    const std::int32_t entrySize = old ? kOldPlacementSize : static_cast<std::int32_t>(sizeof(SObjectPlacement));
    std::int32_t length = 0;
    for (const SLinkNode& n : nodes)
        length += entrySize + 4 + 4 * static_cast<std::int32_t>(n.links.size() + (own ? 1 : 0));
    if (!old) stream.WriteValue(static_cast<std::int32_t>(format));
    stream.WriteValue(length);
    stream.WriteValue(static_cast<std::int32_t>(nodes.size()));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (old) WriteOldObjectPlacement(stream, nodes[i].placement);
        else WriteObjectPlacement(stream, nodes[i].placement);
        stream.WriteValue(static_cast<std::int32_t>(nodes[i].links.size() + (own ? 1 : 0)));
        // The own value counts as one of the entry's links, and LoadLinkNodes skips it when it
        // fills them. In id formats node 3 writes 103, and links to it are written as 103 too.
        if (own) stream.WriteValue(static_cast<std::int32_t>(ids ? 100 + i : i));
        for (int link : nodes[i].links) stream.WriteValue(static_cast<std::int32_t>(ids ? 100 + link : link));
    }
    XCATCH("CLinkNodeManager::SaveObjects")
}

void CreateSector(IRoadEngine& engine, const std::vector<SLinkNode>& nodes, int from, int to, int stop) {
    XTRY
    SBuild b{engine, nodes, LinkBudget(nodes), false};
    BuildSector(b, from, to, stop);
    XCATCH("NRoadUtils::CreateSector")
}

bool IsInverseSector(IRoadEngine& engine, int sector) {
    XTRY
    CRoadSector* a = engine.GetSector(sector);
    if (!a) return false;
    // Key points are compared exactly, which works because sectors meeting at a node hold the same
    // copied position.
    const D3DXVECTOR3 first = a->GetKeyPoint(0), last = a->GetKeyPoint(a->GetKeyPointCount() - 1);
    for (int i = 0; i < engine.GetSectorCount(); ++i) {
        const CRoadSector* s = engine.GetSector(i);
        if (s->GetKeyPoint(s->GetKeyPointCount() - 1) == first && s->GetKeyPoint(0) == last) return true;
    }
    return false;
    XCATCH("NRoadUtils::IsInverseSector()")
}

void LinkSectors(IRoadEngine& engine) {
    XTRY
    const int count = engine.GetSectorCount();
    for (int i = 0; i < count; ++i) {
        const CRoadSector* a = engine.GetSector(i);
        if (a->GetKeyPointCount() < 1) continue;
        const D3DXVECTOR3 aFirst = a->GetKeyPoint(0), aLast = a->GetKeyPoint(a->GetKeyPointCount() - 1);
        for (int j = 0; j < count; ++j) {
            const CRoadSector* b = engine.GetSector(j);
            if (b->GetKeyPointCount() < 1 || i == j) continue;
            const D3DXVECTOR3 bFirst = b->GetKeyPoint(0), bLast = b->GetKeyPoint(b->GetKeyPointCount() - 1);
            // Both orders of a pair come up in the loops, so each twin is told about the other.
            if (bFirst == aFirst && bLast == aLast) engine.SetAdjacentSector(i, j);
            // No link leads into a start sector, so the chain of next sectors does not run on past
            // the start. A sector that ends where it begins gets no next sector.
            if (bFirst == aLast && !b->IsStart() && aFirst != bFirst) engine.SetLinkNextSector(i, j);
        }
    }
    XCATCH("NRoadUtils::LinkSectors")
}

void InitRoads(IRoadEngine& engine, const std::vector<SLinkNode>& nodes) {
    XTRY
    if (engine.GetSectorCount() > 0) engine.DeleteAllSectors();
    int start = -1, finish = -1;
    // The first node with each name counts; the search ends once both are found.
    for (std::size_t i = 0; i < nodes.size() && (start < 0 || finish < 0); ++i) {
        const char* name = nodes[i].placement.name.GetText();
        if (start < 0 && std::strcmp(name, "START") == 0) start = static_cast<int>(i);
        if (finish < 0 && std::strcmp(name, "FINISH") == 0) finish = static_cast<int>(i);
    }
    SBuild b{engine, nodes, LinkBudget(nodes), false};
    // The walk from START comes first, so the main road runs away from the start. Later walks only
    // add what it did not reach.
    if (start >= 0 && !nodes[start].links.empty()) BuildSector(b, start, nodes[start].links[0], start);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].links.empty() || engine.IsRoadKeyPoint(nodes[i].Position())) continue;
        for (int link : nodes[i].links) BuildSector(b, static_cast<int>(i), link, static_cast<int>(i));
    }
    if (start >= 0) engine.SetStartPoint(nodes[start].Position());
    if (finish >= 0) engine.SetFinishPoint(nodes[finish].Position());
    // LinkSectors asks each sector whether it is a start, so the start point is handed over before
    // it.
    LinkSectors(engine);
    engine.InitRoadData();
    if (!engine.IsCorrect()) g_Log.Error("NRoadUtils::InitRoads - Trace is not correct");
    XCATCH("NRoadUtils::InitRoads()")
}

}  // namespace NRoadUtils
