#pragma once
// Link nodes: track objects that hold links to other nodes of their own category (road nodes,
// boundary posts). Their manager reads the link lists of the placement block and turns them
// into pointers after every node of the block is made.
#include <vector>

#include "objects/ObjectManager.h"

class CLinkNodeObj : public CGameObj {
public:
    // Toggles the link to a node of the same manager (added when absent, removed when
    // present), on both nodes when bothWays; a node of another manager is refused with an
    // error line.
    virtual void Link(CLinkNodeObj* other, bool bothWays);
    void ProcessDelete(IGameObj* deleted) override;

    int GetLinkCount() const { return static_cast<int>(apLinks.size()); }
    CLinkNodeObj* GetLink(int i) const { return apLinks[static_cast<std::size_t>(i)]; }
    const std::vector<CLinkNodeObj*>& GetLinks() const { return apLinks; }
    // Used by the loader: appends a link without toggling.
    void AddLoadedLink(CLinkNodeObj* other);

protected:
    // The base's deletion bookkeeping, then the deleted node leaves the links; true when a
    // link was removed.
    bool RemoveDeletedLink(IGameObj* deleted);
    // Both reference flags follow whether links remain.
    void UpdateLinkFlags(bool keep = false);

    std::vector<CLinkNodeObj*> apLinks;  // not owned
};

// The manager of a link-node category: reads the link-node form of the placement block.
class CLinkNodeManager : public CObjectManager {
public:
    CLinkNodeManager() { categoryCode = 3; }
    // Creates every entry's node (no record check), then resolves the links in creation
    // order; the created nodes are kept for the subclass's after-load work.
    void LoadObjects(CMemoryStream& stream, const int* version) override;

protected:
    std::vector<CLinkNodeObj*> m_Loaded;
};
