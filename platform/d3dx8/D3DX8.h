#pragma once
// The utility library: math, images and textures, meshes.
#include "platform/d3dx8/D3DXMath.h"
#include "platform/d3dx8/D3DXMesh.h"
#include "platform/d3dx8/D3DXTex.h"
