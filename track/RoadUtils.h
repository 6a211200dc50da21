#pragma once
// Road building from link nodes. A track lays its road out as road nodes in the "Roads"
// block of its object block: placed objects that each hold links to neighbouring nodes. The
// builder walks the node chains into sectors of the road engine: from the node named "START",
// then from every linked node not yet on the road; sectors end at junctions (three or more
// links), where they came from, or at the end of a chain; sectors whose ends meet are linked.
//
// The nodes are given as a plain list (placement entry and links as list indexes), so the
// road can be built wherever the nodes come from.
#include <cstdint>
#include <functional>
#include <vector>

#include "track/ObjectPlacement.h"
#include "platform/d3dx8/D3DXMath.h"

class CMemoryStream;
class IRoadEngine;

namespace NRoadUtils {

struct SLinkNode {
    SObjectPlacement placement;
    std::vector<int> links;  // indexes into the node list

    D3DXVECTOR3 Position() const { return D3DXVECTOR3(placement.X(), placement.Y(), placement.Z()); }
};

// Link formats of a link-node block: 0 and 1 (and every version-15 block) hold the node's own
// id first and the ids of linked nodes after it; 2 drops the first value and reads the rest as
// entry positions; above 2 every value is a position.
constexpr std::int32_t kLinkFormatPositions = 3;

// Reads one link-node block (the part of the object block behind its category id) of an
// archive of that version (15, or 17 and above; other versions hold nothing) and resolves the
// links. canCreate tells whether an entry's object can be created (empty: every entry); links
// to entries that cannot are dropped and later positions move down. Ids name the first node
// that carries them; ids no node carries are dropped. False with an error line when the block
// is damaged.
bool LoadLinkNodes(CMemoryStream& stream, int version, std::vector<SLinkNode>& nodes,
                   const std::function<bool(const SObjectPlacement&)>& canCreate = {});
// Writes a link-node block of the version in the format (version 15 always uses ids); ids are
// 100 + the node's position.
void SaveLinkNodes(CMemoryStream& stream, int version, int format, const std::vector<SLinkNode>& nodes);

// Rebuilds the engine's road from the nodes; logs an error when the result is not correct.
void InitRoads(IRoadEngine& engine, const std::vector<SLinkNode>& nodes);
// One sector from node `from` towards node `to`, walking on until a junction, `from` or `stop`.
void CreateSector(IRoadEngine& engine, const std::vector<SLinkNode>& nodes, int from, int to, int stop);
// Some sector runs the other way between the same two points.
bool IsInverseSector(IRoadEngine& engine, int sector);
// Links every sector to those that begin where it ends, and pairs twins.
void LinkSectors(IRoadEngine& engine);

}  // namespace NRoadUtils
