/*
 * Keeps the links between track nodes as lists of pointers, and rebuilds them from a stream.
 * Loading creates the nodes first and then turns saved indices into pointers, while Link toggles
 * links one at a time. Because the lists hold pointers, two flags ask for deletion notices, and a
 * deleted node is taken out of the lists that name it.
 */
#include "objects/track/LinkNode.h"

#include <algorithm>
#include <cstring>

#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "track/RoadUtils.h"

void CLinkNodeObj::UpdateLinkFlags(bool keep) {
    const bool linked = keep || !apLinks.empty();
    watchesDeletions = linked || owner || lastDamager;
    notifyOnDelete = linked;
}

// One-way and without a duplicate check, unlike Link. The target must announce its deletion, or
// this list would keep a dangling pointer.
void CLinkNodeObj::AddLoadedLink(CLinkNodeObj* other) {
    if (!other) return;
    apLinks.push_back(other);
    watchesDeletions = true;
    other->notifyOnDelete = true;
}

void CLinkNodeObj::Link(CLinkNodeObj* other, bool bothWays) {
    XTRY
    if (!other) return;
    if (std::strncmp(other->managerId.szID, managerId.szID, sizeof(managerId.szID)) != 0) {
        g_Log.Error("CLinkNodeObj::Link - link differnt type LinkNodeObjects");
        return;
    }
    auto it = std::find(apLinks.begin(), apLinks.end(), other);
    // A second call with the same node removes the link.
    if (it != apLinks.end()) apLinks.erase(it);
    else apLinks.push_back(other);
    UpdateLinkFlags();
    // Passing false stops the two nodes from calling each other endlessly.
    if (bothWays) other->Link(this, false);
    XCATCH("CLinkNodeObj::Link")
}

bool CLinkNodeObj::RemoveDeletedLink(IGameObj* deleted) {
    XTRY
    CGameObj::ProcessDelete(deleted);
    // Every deletion is announced, link node or not: only a link node can be a link.
    auto it = std::find(apLinks.begin(), apLinks.end(), dynamic_cast<CLinkNodeObj*>(deleted));
    const bool removed = deleted && it != apLinks.end();
    if (removed) apLinks.erase(it);
    // A node that is itself being deleted keeps both flags on, even with no links left.
    UpdateLinkFlags(deleted == static_cast<IGameObj*>(this));
    return removed;
    XCATCH("CLinkNodeObj::ProcessDelete")
}

void CLinkNodeObj::ProcessDelete(IGameObj* deleted) { RemoveDeletedLink(deleted); }

void CLinkNodeManager::LoadObjects(CMemoryStream& stream, const int* version) {
    XTRY
    m_Loaded.clear();
    if (!version) return;
    std::vector<NRoadUtils::SLinkNode> nodes;
    NRoadUtils::LoadLinkNodes(stream, *version, nodes, [this](const SObjectPlacement& p) {
        SObjectPlacement entry = p;
        CLinkNodeObj* node = dynamic_cast<CLinkNodeObj*>(
            static_cast<CGameObj*>(dynamic_cast<CGameObj*>(CreateObject(entry.recordId, entry.matrix, nullptr, &entry.name))));
        if (node) m_Loaded.push_back(node);
        return node != nullptr;
    });
    // The reader drops the entries that made nothing, so its nodes match m_Loaded one to one.
    const std::size_t n = std::min(nodes.size(), m_Loaded.size());
    // Runs after all nodes exist, since a link may point forward, as from node 0 to node 5;
    // indices out of range are skipped.
    for (std::size_t i = 0; i < n; ++i)
        for (int link : nodes[i].links)
            if (link >= 0 && static_cast<std::size_t>(link) < n) m_Loaded[i]->AddLoadedLink(m_Loaded[static_cast<std::size_t>(link)]);
    XCATCH("CLinkNodeManager::LoadObjects")
}
