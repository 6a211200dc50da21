#pragma once
// Small drawing helpers shared by the race presentation, the world, the gliders, the track
// objects and the UI: atlas frames through the texture transform, the stage texture cache,
// colour conversions and blends, angle wrapping, a point-in-rectangle test, race-time text,
// an index sort by key, a billboard orientation and a model's centre matrix.
#include <cstddef>
#include <cstdint>

#include "platform/d3d8/D3D8.h"
#include "platform/d3dx8/D3DXMath.h"

class CTexture;
class CModel;

// Stage 0's texture transform shows frame n of a columns x rows atlas (flags: two
// coordinates). Counts below 1 count as 1.
void SetTextureFrame(int frame, int columns, int rows);
// Stage 0's texture transform off.
void DisableTextureTransform();
// Binds the texture at the stage unless the stage cache already holds it; a texture without
// a device texture binds nothing.
void SetTextureCached(int stage, CTexture* texture);

// r, g, b, a from the bytes 16-23, 8-15, 0-7 and 24-31, each / 255.
void ColorValueFromArgb(D3DCOLORVALUE* out, std::uint32_t argb);
// Per channel of R, G, B: trunc((1 - t) a + t b); alpha trunc(((1 - t) a + t b) k).
// Callers keep t and k within 0..1; values outside are clamped to a byte.
std::uint32_t LerpColor(std::uint32_t a, std::uint32_t b, float t, float k);
// One wrap into 0..360 (subtract or add 360 once), then radians.
float DegToRad360(float degrees);
// The half-open rectangle [left, right) x [top, bottom) for ordered corners; a rectangle of
// zero width or height still takes its own edge.
bool IsPointInRect(int x, int y, int left, int top, int right, int bottom);
// "m:ss.ss" (minutes not 0) or "s.ss" padded to 5; a leading "+" when asked and positive.
// The text is cut to size; non-finite times print as 0.
void FormatRaceTime(char* out, std::size_t size, bool showPlus, float seconds);
// out[0..n) = 0..n-1 ordered by ascending keys[i * stride] (Shell sort; equal keys in no
// defined order).
void SortIndicesByKey(const float* keys, int stride, int count, int* out);

// Identity, translated to the centre of the bounding box of the model's current mesh for the
// animation weights; identity for no model.
void GetModelCenterMatrix(CModel* model, D3DXMATRIX& out, float* weights);

// Rows: v x f, v, f, (point, 1), with f the unit direction from the viewer to the point and v
// the world's down made perpendicular to f: a quad in the local x-y plane faces the viewer.
void BuildBillboardMatrix(const D3DXVECTOR3& viewer, const D3DXVECTOR3& point, D3DXMATRIX& out);

// A float turned into an int, with NaN as 0 and values beyond the int range held at its ends.
int SafeTrunc(float value);
