#pragma once
// CRadar: the small map in the top right corner of the race screen. It keeps an 8 x 8 tile
// window (512 x 512 map pixels, one DXT5 texture addressed with wrapping) of the track's map
// image around the player and reloads only the tiles the window gains; draws it turned so the
// heading points up, the gliders near the player as arrows and missiles as dots; keeps the
// explored-area map, the current waypoint with a ring of queued ones, and two mark lists.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/NameID.h"
#include "engine/XArray.h"
#include "platform/WinTypes.h"
#include "platform/d3d8/D3D8.h"
#include "platform/d3dx8/D3DXMath.h"
#include "presentation/RadarMapFile.h"

class CTexture;
class CWorld;

// Float to int rounding halves away from zero; values beyond the int range are clamped.
std::int32_t RoundToInt(float x);

class CRadar {
public:
    static constexpr int kWindowTiles = 8;
    static constexpr int kEmptySlot = -10;
    static constexpr int kRingCapacity = 10;
    // The explored map's largest size in bytes; a larger image keeps no explored map.
    static constexpr std::int64_t kMaxExploredBytes = 16 << 20;

    CRadar();
    virtual ~CRadar();
    CRadar(const CRadar&) = delete;
    CRadar& operator=(const CRadar&) = delete;

    void Init();
    void InvalidateResources();
    void ResetResources();
    // The map image; the explored map is sized to it (8 x 8 map pixels a byte) and cleared.
    void LoadMap(const char* path);
    void Reset();
    void Update(bool advanceWaypoints, const D3DXVECTOR3& position, float radius);
    void RenderMap(const RECT& rect);
    void CreateLayer0(const RECT& rect);
    void RenderObjects(const RECT& rect);
    void SetWaypoint(const D3DXVECTOR3* point, bool ringMode, bool reveal);
    void AddWaypoint(const D3DXVECTOR3& point);
    void ClearWaypoints();
    void RemoveMark(const SNameID& name);

    // The world whose player the radar follows (null: no player, nothing drawn).
    void SetWorld(CWorld* world) { m_pWorld = world; }
    // The player's position and heading atan2(F.x, F.y); false without a player. The world's
    // player glider unless a source is set (replays and tests place the view themselves).
    bool GetPlayerPose(D3DXVECTOR3& position, float& heading);
    std::function<bool(D3DXVECTOR3& position, float& heading)> m_PoseSource;

    // The window's origin tile on one axis for a map pixel o: toward zero, minus 1 when o is
    // negative (-64 gives -2, as the window always was).
    static int OriginTile(int o);
    // A glider's radar offset (H, V) from the player's, map pixels; whether it is drawn.
    static bool ArrowOffset(const D3DXVECTOR3& player, const D3DXVECTOR3& other, float heading, float& h, float& v);
    // Where the layer texture is written: dynamic lock, system copy and UpdateTexture, none.
    enum ELayerPath { kLayerNone, kLayerDynamic, kLayerCopy };
    ELayerPath GetLayerPath() const;
    int GetWaypointCount() const;

    CXArray<SNameID> m_MarksA;
    CXArray<SNameID> m_MarksB;
    D3DXVECTOR3 m_LastUpdate;
    D3DXVECTOR3 m_ExploredMin;
    D3DXVECTOR3 m_ExploredMax;
    std::int32_t m_iExploredWidth = 0;
    std::int32_t m_iExploredHeight = 0;
    std::vector<std::uint8_t> m_Explored;
    CTexture* m_pLayer = nullptr;
    CTexture* m_pLayerCopy = nullptr;
    IDirect3DSurface8* m_pLayerSurface = nullptr;
    IDirect3DSurface8* m_pCopySurface = nullptr;
    IDirect3DSurface8* m_pStaging = nullptr;
    std::int32_t m_Slots[kWindowTiles][kWindowTiles][2];
    std::int32_t m_iOriginX = 0, m_iOriginY = 0;
    float m_fOffsetX = 0.0f, m_fOffsetY = 0.0f;
    bool m_bRingMode = false;
    D3DXVECTOR3 m_Waypoint;
    SNameID m_ArrowTexture;
    D3DXVECTOR3 m_Ring[kRingCapacity];
    std::int32_t m_iRingRead = 0, m_iRingWrite = 0;
    CRadarMapFile m_MapFile;
    // Tiles read from the map since start (what the window's moves cost).
    int m_iTileReads = 0;

    // The big map: the whole map image unturned, one screen pixel showing 10 / zoom world
    // units, centred on a view point, with the waypoints and the gliders on it. Its tiles are
    // textures of their own, kept while they are in view.
    static constexpr float kBigMapMinZoom = 0.5f;
    static constexpr float kBigMapMaxZoom = 2.0f;
    static constexpr int kBigMapMaxSide = 8192;
    void InitBigMap(int width, int height);
    void DoneBigMap();
    void SetBMVector(const D3DXVECTOR3& centre);
    void RenderBigMap(int left, int top, float alpha);
    // Where a world point lies on a big map whose top-left corner is (left, top).
    D3DXVECTOR2 BigMapPoint(int left, int top, const D3DXVECTOR3& world) const;
    // The first and last tile of the map image in view on each axis (first above last: none).
    void BigMapTileRange(int& x0, int& y0, int& x1, int& y1) const;
    int GetBigMapTileCount() const { return static_cast<int>(m_BigMapTiles.size()); }

    float m_fBigMapZoom = 1.0f;
    std::int32_t m_iBigMapWidth = 0, m_iBigMapHeight = 0;
    D3DXVECTOR3 m_BigMapCentre;

private:
    struct SBigMapTile {
        int tx, ty;
        CTexture* texture;
    };
    CTexture* MakeBigMapTile(int tx, int ty);
    void ReleaseBigMapTiles();
    void RenderBigMapMarks(int left, int top);
    std::vector<SBigMapTile> m_BigMapTiles;

    void EmptyTileCache();
    bool LoadTile(int tx, int ty, int sx, int sy);
    void Explore(const D3DXVECTOR3& position, float radius);

    CWorld* m_pWorld = nullptr;
};

// Draws a screen quad whose four vertices the caller has placed (x, y, u, v each).
void DrawRadarQuad(const float (&verts)[4][4], int kind, CTexture* texture);

// The one radar of the program (created at start-up with the race objects).
CRadar* GetRadar();
void SetRadar(CRadar* radar);
