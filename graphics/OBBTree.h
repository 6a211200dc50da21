#pragma once
// COBBTree: builds the oriented-box tree of a collision mesh into a tree handle.
//
// Stand-in until the graphics side's builder arrives: it makes one root leaf holding every
// triangle under an axis-aligned box. That is a valid tree for every walk (the box holds all
// the triangles); the real builder fits boxes along principal axes and splits them.
#include "engine/XSimpleArray.h"
#include "physics/CollisionTriangle.h"
#include "physics/OBBNode.h"

class COBBTree {
public:
    // Deletes the handle's old root and builds a new tree over copies of the triangles;
    // box sizes, centres and radii are multiplied by scale, the triangles keep their units.
    // Afterwards the handle is ready and carries the scale.
    static void BuildTree(COBBTreeHandle* handle, const CXSimpleArray<SCollisionTriangle>& triangles, float scale);
};
