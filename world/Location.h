#pragma once
// CLocation: the landscape of a race. A height field on a grid of 10-unit steps, cut into
// cells of 64 x 64 steps, read from a ".xqp" file: the header, water table and environment
// are read at once (Map::Load), the cells' data blocks on demand into two pools reused by
// least recent use (full blocks of 65 x 65 vertices, coarse blocks of 33 x 33). Every ground
// query reads the grid vertex a point maps to; heights are not interpolated.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/NameID.h"
#include "engine/XList.h"
#include "engine/XSimpleArray.h"
#include "platform/d3dx8/D3DXMath.h"
#include "world/CellOccupant.h"
#include "world/EnvironmentData.h"
#include "physics/IMap.h"
#include "world/LocationFormat.h"
#include "world/LocationSource.h"
#include "world/LocationMesh.h"

class CRenderCamera;
class CTerrainSurfaceManager;
class CTexture;
struct SMeshBuffer;
struct SMapMeshSlot;   // terrain mesh pools (drawing)
struct SDetailObjectSet;

// Bounding box {min x, y, z, max x, y, z} with the sphere around it.
struct SMapBounds {
    float fMin[3];
    float fMax[3];
    D3DXVECTOR3 vCenter;
    float fRadius;

    // Centre of the box; radius from the centre to the minimum corner.
    void UpdateSphere();
};

struct MapCell;

// What drawing the terrain asks of the environment (sky, sun, fog) and of the scene lights.
// Without one the terrain is unshaded, unlit and without fog.
class ITerrainEnvironment {
public:
    virtual ~ITerrainEnvironment() = default;
    // Shade 0 (lit) .. 1 (dark) of a vertex's packed light levels at the current hour.
    virtual float GetLight(std::uint32_t packed) = 0;
    // Sets the environment's fog on the device, its density scaled by the factor.
    virtual void ApplyFog(float scale) = 0;
    // The fog density and colour the last ApplyFog set (the water reads them).
    virtual float GetFogDensity() = 0;
    virtual std::uint32_t GetFogColor() = 0;
    virtual D3DXVECTOR3 GetSunDirection() = 0;
    virtual float GetSunIntensity() = 0;
    // Switches on the lights nearest to a sphere; false when the scene has none (the terrain
    // then draws with lighting off).
    virtual bool SelectLights(const D3DXVECTOR3& centre, float radius) = 0;
};

// Counts of the last frame, for tools and tests.
struct STerrainStats {
    int iCellsFull = 0;
    int iCellsCoarse = 0;
    int aQuads[3] = {0, 0, 0};   // quads drawn at levels 1, 2, 3
    int iDeviceDraws = 0;        // draws from the pools' own device buffers
    int iSharedDraws = 0;        // draws through the shared render buffer groups
    int iTriangles = 0;
    int iWaterDraws = 0;
    int iDetailBatches = 0;
    int iDetailObjects = 0;

    void Clear() { *this = STerrainStats(); }
};

// The camera the terrain is drawn for: position, forward axis, view, projection and their
// product (row vectors, p' = p * M).
struct STerrainView {
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 forward{0, 1, 0};
    D3DXMATRIX view;
    D3DXMATRIX projection;
    D3DXMATRIX viewProjection;
};

// A quarter of a full cell: 32 x 32 steps.
struct MapQuad {
    virtual ~MapQuad() = default;

    bool bVisible = false;
    bool bSeedSaved = false;
    std::int32_t aSavedSeed[2] = {0, 0};
    std::int32_t iLevel = 0;
    SMapBounds bounds{};
    MapCell* pCell = nullptr;
    SMapMeshSlot* pMesh[3] = {nullptr, nullptr, nullptr};
    SMapMeshSlot* pWaterMesh = nullptr;
    std::int32_t iQuad = 0;
    float fLastUse = 0.0f;
    bool bDetailsGenerated = false;
    SDetailObjectSet* pDetails = nullptr;

    void ReleaseMeshes(double engineTime);
};

// A full block: the five planes of a cell.
struct MapCell {
    bool bLoaded = false;
    bool bVisible = false;
    float fLastUse = 0.0f;
    float fMeshStamp = 0.0f;
    std::int32_t iX = 0;
    std::int32_t iY = 0;
    SMapBounds bounds{};
    SMapVertex aVertices[loc::kFullPlaneInts] = {};
    std::int32_t iQuadsPerSide = 0;
    MapQuad aQuads[4];                    // row * 2 + column, row 0 at low y
    bool bStitched[4] = {};               // sides: 0 low x, 1 low y, 2 high x, 3 high y
    float aBorder[4][32] = {};            // odd border heights as loaded, per side

    const SMapVertex& At(int row, int column) const { return aVertices[row * loc::kCellVerts + column]; }
    SMapVertex& At(int row, int column) { return aVertices[row * loc::kCellVerts + column]; }
    // The height as loaded. Drawing bends the odd vertices of a side that meets a coarse
    // neighbour (the stitch); the ground queries the race reads take the loaded height, so
    // what is drawn never changes the race.
    float LoadedHeight(int row, int column) const {
        const int side = (column == 0 && (row & 1)) ? 0 : (row == 0 && (column & 1)) ? 1
                         : (column == 64 && (row & 1)) ? 2 : (row == 64 && (column & 1)) ? 3 : -1;
        if (side >= 0 && bStitched[side]) return aBorder[side][((side & 1) ? column : row) >> 1];
        return At(row, column).fHeight;
    }
    void ReleaseMeshes(double engineTime);
};

// A coarse block: every second vertex of a cell.
struct MapCell4 {
    bool bLoaded = false;
    SMapBounds bounds{};
    float fLastUse = 0.0f;
    float fMeshStamp = 0.0f;
    std::int32_t iX = 0;
    std::int32_t iY = 0;
    std::int32_t iViewSector = -1;
    SMapMeshSlot* pMesh = nullptr;
    SMapMeshSlot* pWaterMesh = nullptr;
    SMapVertex4 aVertices[loc::kCoarsePlaneInts] = {};

    const SMapVertex4& At(int row, int column) const { return aVertices[row * loc::kCoarseVerts + column]; }
};

constexpr std::int32_t kCellStateFull = 0;
constexpr std::int32_t kCellStateCoarse = 4;

// One entry of the 64 x 64 cell table.
struct MapCellInfo {
    std::int32_t iOffset = 0;
    MapCell* pFull = nullptr;
    MapCell4* pCoarse = nullptr;
    MapWater* pWater = nullptr;
    SMapBounds bounds{};
    std::int32_t iState = kCellStateFull;
    std::int32_t iPrevState = kCellStateFull;
};

// The file part of the location: what Map::Load reads.
class Map {
public:
    Map();
    virtual ~Map() = default;

    // Reads the header, the chunks and the cell directory. A damaged file (a count or an
    // offset outside its limit or outside the file) is refused with a log line; the caller
    // then clears the location.
    bool Load(ILocationSource& source);

    std::int32_t GetWidth() const { return m_iWidth; }
    std::int32_t GetHeight() const { return m_iHeight; }
    std::int32_t GetCellsX() const { return m_iCellsX; }
    std::int32_t GetCellsY() const { return m_iCellsY; }
    // The grid a track's objects register in while it loads: the world load has cleared the
    // location and the landscape, which sets its own, comes after the objects.
    void SetCellGrid(int x, int y) {
        m_iCellsX = x < 0 ? 0 : x > loc::kMaxCells ? loc::kMaxCells : x;
        m_iCellsY = y < 0 ? 0 : y > loc::kMaxCells ? loc::kMaxCells : y;
    }
    int GetWaterCount() const { return m_Water.GetCount(); }
    const MapWater* GetWater(int index) const { return m_Water.ElementAt(index); }
    MapWater* GetWater(int index) { return m_Water.ElementAt(index); }
    const SNameID& GetHorizonModel() const { return m_HorizonModel; }
    const SEnvironmentData& GetEnvironmentData() const { return m_Environment; }
    // Null outside the used part of the table.
    MapCellInfo* GetCellInfo(int x, int y);
    const MapCellInfo* GetCellInfo(int x, int y) const;

protected:
    bool ReadWaterChunk(ILocationSource& source, std::int32_t version, std::int32_t size);
    void ResetCellTable();

    std::int32_t m_iWidth;
    std::int32_t m_iHeight;
    std::int32_t m_iCellsX;
    std::int32_t m_iCellsY;
    SNameID m_HorizonModel;
    CXSimpleArray<MapWater> m_Water;
    SEnvironmentData m_Environment;
    MapCellInfo m_aCells[loc::kMaxCells][loc::kMaxCells];  // [y][x]
};

class CLocation : public Map, public IMap {
public:
    CLocation();
    ~CLocation() override;

    SNameID GetGUID() override;
    int GetObjectSize() override { return sizeof(*this); }

    // ---- Loading ----
    // The track loader's step for the landscape: clears, opens the file (logs "File not found
    // %s" when it is missing), reads it, and opens the second handle that cell loading keeps
    // for the race. False, with the location left empty, when any step fails.
    bool LoadLocation(const char* winPath);
    // Sizes both block pools to the cell count and loads every cell in both forms.
    void PreLoadMap();
    bool IsLoaded() const { return m_bLoaded; }
    void Clear();
    void ResetMeshes();
    // The handle cell blocks are read through (tests give their own).
    void SetCellSource(std::unique_ptr<ILocationSource> source) { m_pCellSource = std::move(source); }
    // Number of blocks in each pool (as PreLoadMap sets them; tests use smaller pools).
    void SetPoolSizes(int fullBlocks, int coarseBlocks);

    void LoadCell(int x, int y, bool force);
    MapCell* GetFreeCell();
    MapCell4* GetFreeCell4();
    void UpdateBorder(int x, int y);
    void StitchCellBorders(int x, int y);
    void UpdateBorder4(int x, int y);
    // Stamped with the engine clock; null when the cell has no such block.
    MapCell* GetCellData(int x, int y);
    MapCell4* GetCoarseCell(int x, int y);

    // ---- Cell object lists ----
    // Registers an object in its home cell (once) and, when spread is asked and the object is
    // neither hidden nor a moving body, in every other cell its bounding square touches.
    void AddCellObject(const D3DXVECTOR3& position, CCellOccupant* object, bool spread);
    // Moves the home registration when the home cell changes; spread entries stay.
    void MoveCellObject(const D3DXVECTOR3& newPosition, const D3DXVECTOR3& oldPosition, CCellOccupant* object);
    // Removes every entry made for the object (the cells it was entered in, as recorded).
    void DeleteCellObject(const D3DXVECTOR3& position, CCellOccupant* object);
    // Empties every cell list (a new location); the objects forget their entries.
    void ClearCellObjects();
    // The object list of a cell; null outside the table.
    CXList<CCellOccupant>* GetCellObjects(int x, int y);
    // Home cell of a position; false when it has none.
    bool GetHomeCell(const D3DXVECTOR3& position, int* x, int* y) const;

    // ---- Terrain meshes ----
    void SetView(const STerrainView& view) { m_View = view; }
    // The render camera's position, forward axis and matrices (after its Apply).
    void SetView(const CRenderCamera& camera);
    const STerrainView& GetView() const { return m_View; }
    // Sizes the five mesh pools and their device buffers from the visible radius and the
    // finest-level switch; device buffers are made only when a device exists.
    void InitMeshPools(int visibleRadius, bool finestLevel);
    void FreeMeshPools();
    // The slot to draw for a quad at its level, or the coarse mesh (quad 4 or a coarse cell).
    SMapMeshSlot* GetQuadObject(int x, int y, int quad);
    SMapMeshSlot* GetQuadWater(int x, int y, int quad);
    SMapMeshSlot* GenerateLod1(int x, int y, int quad);
    SMapMeshSlot* GenerateLod2(int x, int y, int quad);
    SMapMeshSlot* GenerateLod3(int x, int y, int quad);
    SMapMeshSlot* GenerateLOD4B(int sector, int x, int y);
    SMapMeshSlot* GenerateWater(const MapWater& water, int x, int y, int quad);
    SMapMeshSlot* GenerateWater4(const MapWater& water, int x, int y);
    SMapMeshSlot* GetFreeMeshSlot(int pool);
    // Sector 0..31 of the direction from the camera to a coarse cell, -1 for none.
    int GetViewSector(int x, int y);
    // Device loss: device buffers released, slots detached; then made again.
    void InvalidateResources();
    void ResetResources();
    int GetPoolSlotCount(int pool) const { return pool >= 0 && pool < terrain::kPoolCount ? m_aSlotCount[pool] : 0; }
    int GetPoolBufferCount(int pool) const { return pool >= 0 && pool < terrain::kPoolCount ? m_aBufferCount[pool] : 0; }
    SMapMeshSlot* GetPoolSlot(int pool, int i) { return &m_aSlots[pool][i]; }
    SMapDeviceBuffer* GetPoolBuffer(int pool, int i) { return &m_aBuffers[pool][i]; }
    int GetPoolSlotsInUse(int pool) const;
    bool GetFinestLevel() const { return m_bFinestLevel; }
    // The shade (0 lit .. 1 dark) of a packed vertex light value; the environment's by
    // default once it is there, else 0.
    void SetShadeSource(float (*shade)(std::uint32_t packed)) { m_pfnShade = shade; }

    // ---- Drawing ----
    // Render buffer groups, detail batches and sets, mesh pools and device buffers.
    void Init();
    void SetEnvironment(ITerrainEnvironment* environment) { m_pEnvironment = environment; }
    ITerrainEnvironment* GetEnvironment() const { return m_pEnvironment; }
    // The effect renderer's reflection pass: renders a reflection texture for a water level
    // and answers its index (-1 none). Without one no reflection is made.
    void SetReflectionRenderer(int (*render)(float level)) { m_pfnReflection = render; }
    // Whether that pass would draw the terrain (RenderForWater) if it were asked now.
    void SetReflectionTerrainCheck(bool (*drawsTerrain)()) { m_pfnReflectionDrawsTerrain = drawsTerrain; }
    // The reflection texture of an index the reflection pass answered, null while the
    // renderer's reflection switch is off. Without one the water shows its own texture.
    void SetReflectionTextureSource(CTexture* (*texture)(int index)) { m_pfnReflectionTexture = texture; }
    // Where a detail object that is not drawn at once goes: the effect queue, drawn back to
    // front with the scene's other transparent draws.
    enum class EDetailQueue { Queued, Off, DrawNow };
    void SetDetailQueue(EDetailQueue (*queue)(float key, int index)) { m_pfnDetailQueue = queue; }
    void PreRender();
    void CycleSetVisibility();
    void CycleMakeWater();
    void CycleRender();
    void CycleRenderWater();
    void RenderForWater();
    // RenderForWater's choice of cell states, quad levels and quad meshes, without drawing.
    void ChooseForWater();
    // Whether any visible cell's surface of the water can come into the view (a box test).
    bool WaterMayShow(const MapWater& water) const;
    void RenderCell(int x, int y);
    void RenderCell4(int x, int y);
    void RenderWater(MapWater& water, int x, int y, bool coarse);
    void TestQuads(MapCell& cell);
    bool IsSphereVisible(const D3DXVECTOR3& centre, float radius) const;
    // The camera mirrored in the plane z = level.
    static STerrainView MirrorView(const STerrainView& view, float level);
    struct SVisibleCell {
        float fDistance;  // squared, in cells
        std::int32_t iX;
        std::int32_t iY;
    };
    static constexpr int kVisibleCapacity = 1000;
    int GetVisibleCount() const { return m_iVisibleCount; }
    const SVisibleCell& GetVisible(int i) const { return m_aVisible[i]; }
    // The visible cells as given (the object list's tests and benchmark choose them).
    void SetVisibleCells(const SVisibleCell* cells, int count) {
        m_iVisibleCount = count < 0 ? 0 : (count > kVisibleCapacity ? kVisibleCapacity : count);
        for (int i = 0; i < m_iVisibleCount; ++i) m_aVisible[i] = cells[i];
    }
    const STerrainStats& GetStats() const { return m_Stats; }
    STerrainStats& Stats() { return m_Stats; }
    int GetRenderGroup(int i) const { return m_aGroups[i]; }

    // ---- Details ----
    void InitDetails();
    void ResetDetailSets();
    void GenerateDetailMesh(const D3DXVECTOR3& camera, float r);
    void RenderDetails();
    void RenderDetailObjects();
    void DrawDetailObject(int index);
    bool GenerateDetails(int x, int y, int quad);
    void RenderQuadDetails(int x, int y, int quad);
    const SDetailBatch& GetDetailBatch(int i) const { return m_aDetailBatches[i]; }
    int GetNoiseCount() const { return m_iNoiseCount; }
    const SNoiseObject& GetNoise(int i) const { return m_aNoise[i]; }
    SDetailObjectSet* GetDetailSet(int i) { return &m_aDetailSets[i]; }
    // The terrain kinds double vertex colours: meshes carry halved colours.
    void SetColorDoubling(bool doubling) { m_bColorDoubling = doubling; }
    bool GetColorDoubling() const { return m_bColorDoubling; }
    // Meshes that stopped at their capacity since the pools were made (one message each).
    int GetOverflowCount() const { return m_iOverflows; }

    // ---- Ground queries ----
    float GetExactHeight(const D3DXVECTOR3& point, bool useWater, bool loadIfMissing, bool* outIsWater);
    float GetRoughHeight(const D3DXVECTOR3& point, bool useWater);
    // The vertex record of a grid point in the full layout (a coarse vertex is widened to it);
    // all zero outside the map or without data.
    SMapVertex GetGridPoint(int gx, int gy);
    std::uint32_t GetColorAt(float x, float y);
    std::uint32_t GetVertexColorAt(float x, float y);
    // The brightness factor that lights models at a point: (63 + 192 (1 - shade)) / 255 for the
    // shade of the nearest grid point at the current hour; 1 off the map.
    float GetGroundLight(const D3DXVECTOR3& point);
    SNameID GetSurfaceAt(const D3DXVECTOR3& point);
    bool GetRayIntersection(const D3DXVECTOR3& direction, const D3DXVECTOR3& start, float length,
                            D3DXVECTOR3* outHit, bool useWater);
    bool RefineRayIntersection(D3DXVECTOR3* outHit, const D3DXVECTOR3& below, const D3DXVECTOR3& above,
                               bool useWater);
    bool GetRoughRayIntersection(D3DXVECTOR3* outPoint, const D3DXVECTOR3& direction, const D3DXVECTOR3& start,
                                 float length);
    bool GetMapShape(const SMapBox& box, SMapShapeBuffer* buffer) override;
    // Terrain under a square for decals; `unused` is passed by callers and not read.
    bool GetMapMesh(float x, float y, float unused, float radius, SMeshBuffer* mesh);
    // Ground normal from the four grid heights around the point; (0, 0, 1) outside the map,
    // without data or over water (waterTest); flattened to (0, 0, n.z) above n.z 0.75.
    void GetGroundNormal(D3DXVECTOR3* normal, const D3DXVECTOR3& point, bool flatten, bool waterTest) override;
    // The physics engine's ground queries: the exact height (the rough one where that gives
    // 0), the landscape ray, and the water area under a point with its level.
    float GetGroundHeight(const D3DXVECTOR3& point, bool useWater) override;
    bool GetGroundRay(const D3DXVECTOR3& dir, const D3DXVECTOR3& start, float length, D3DXVECTOR3* hit,
                      bool useWater) override;
    const MapWater* GetWaterAt(const D3DXVECTOR3& point, float* level) override;

    // ---- Services ----
    void SetSurfaceManager(const CTerrainSurfaceManager* surfaces) { m_pSurfaces = surfaces; }
    const CTerrainSurfaceManager* GetSurfaceManager() const { return m_pSurfaces; }
    // The engine clock (seconds, the sum of frame times) that lookups stamp cells with; the
    // resource engine's by default.
    void SetEngineClock(const double* clock) { m_pEngineClock = clock ? clock : &m_dNoEngineClock; }
    // The real-time clock that loads stamp blocks with; the application clock by default.
    void SetRealTimeClock(double (*clock)()) { m_pfnRealTime = clock ? clock : &DefaultRealTime; }
    // The average colour of a texture (ARGB, alpha a blend weight), 0 when unknown.
    void SetTextureColorSource(std::uint32_t (*source)(const SNameID&)) { m_pfnTextureColor = source; }

    int GetFullPoolSize() const { return m_FullPool.GetCount(); }
    int GetCoarsePoolSize() const { return m_CoarsePool.GetCount(); }
    MapCell* GetFullBlock(int i) { return m_FullPool.ElementAt(i); }
    MapCell4* GetCoarseBlock(int i) { return m_CoarsePool.ElementAt(i); }

    static double DefaultRealTime();

private:
    double EngineTime() const { return *m_pEngineClock; }
    double RealTime() const { return m_pfnRealTime(); }
    bool ReadPlanes(int planes, int planeInts, void* dest, int stride);
    bool ReadWaterIndex(int x, int y, MapCellInfo& cell);
    void LoadCoarsePart(int x, int y, MapCellInfo& cell);
    void LoadFullPart(int x, int y, MapCellInfo& cell);
    void SetupFullBlock(MapCell& block, const MapCellInfo& cell);
    void BendSide(MapCell& block, int side, const MapCell4& neighbour);
    void DetachFull(MapCell& block);
    void DetachCoarse(MapCell4& block);
    int LookupSurfaceRecord(int surfaceId) const;
    // The vertex the colour queries read: the rounded grid point, the map's last row and column
    // in its last cell. False outside the map; else the coarse record when the cell has a coarse
    // block, or else the full one, both null without data.
    bool ColorVertexAt(float x, float y, const SMapVertex4** coarse, const SMapVertex** full);
    void CollectQuadTriangles(const MapCell& cell, const MapQuad& quad, const SMapBox& box, SMapShapeBuffer* buffer);

    void CellObjectShape(const D3DXVECTOR3& position, const CCellOccupant* object, D3DXVECTOR3* centre, float* radius) const;
    bool MaySpread(const CCellOccupant* object) const;
    void SpreadRect(const D3DXVECTOR3& centre, float radius, int rect[4]) const;

    float Shade(std::uint32_t packed) const {
        return m_pfnShade ? m_pfnShade(packed) : m_pEnvironment ? m_pEnvironment->GetLight(packed) : 0.0f;
    }
    std::uint32_t ScaleByLight(std::uint32_t color, std::uint32_t packedLight) const;
    SMapMeshSlot* TakeSlot(int pool, int x, int y, int quad, SMapMeshSlot** owner);
    SMapMeshSlot* GenerateLevel(int level, int x, int y, int quad);
    void FreeDeviceBuffer(SMapDeviceBuffer* buffer);
    bool CreateDeviceBuffer(int pool, SMapDeviceBuffer& buffer);
    void ReleaseDeviceBuffer(SMapDeviceBuffer& buffer);

    bool m_bLoaded;
    char m_szFileName[260];
    std::unique_ptr<SMapMeshSlot[]> m_aSlots[terrain::kPoolCount];
    int m_aSlotCount[terrain::kPoolCount] = {};
    std::unique_ptr<SMapDeviceBuffer[]> m_aBuffers[terrain::kPoolCount];
    int m_aBufferCount[terrain::kPoolCount] = {};
    int m_aLastBuffer[terrain::kPoolCount] = {};
    STerrainView m_View;
    bool m_bFinestLevel = true;
    bool m_bColorDoubling = false;
    int m_iVisibleRadius = 256;
    int m_iOverflows = 0;
    float (*m_pfnShade)(std::uint32_t) = nullptr;
    ITerrainEnvironment* m_pEnvironment = nullptr;
    int (*m_pfnReflection)(float) = nullptr;
    bool (*m_pfnReflectionDrawsTerrain)() = nullptr;
    // Set while ChooseForWater walks the cells: they choose and build, and draw nothing.
    bool m_bChooseOnly = false;
    // Set while a reflection of the water pass draws: its detail entries go after the frame's.
    bool m_bInReflection = false;
    CTexture* (*m_pfnReflectionTexture)(int) = nullptr;
    EDetailQueue (*m_pfnDetailQueue)(float, int) = nullptr;
    SVisibleCell m_aVisible[kVisibleCapacity];
    int m_iVisibleCount = 0;
    STerrainStats m_Stats;
    int m_aGroups[4] = {-1, -1, -1, -1};  // "MAP1", "MAPDETAILS", "MAP3", "MAP4"
    bool m_bIdentitySet = false;
    bool m_bLighting = false;
    int m_iLastWaterKind = -1;
    const MapWater* m_pLastWater = nullptr;
    void DrawSlot(SMapMeshSlot* slot, int pool, int group, int kind, bool layered, int level);
    void* LayerTexture(int surface, int level);
    void* DefaultTexture();
    SNameID& SurfaceTextureID(int surface, int which, const SNameID& name);
    int TextureIndex(const SNameID& name);
    SDetailBatch m_aDetailBatches[terrain::kDetailBatches];
    std::unique_ptr<terrain::SVertexDetail[]> m_pDetailVertices;
    std::unique_ptr<std::uint16_t[]> m_pDetailIndices;
    std::unique_ptr<SDetailObjectSet[]> m_aDetailSets;
    std::unique_ptr<SNoiseObject[]> m_aNoise;
    int m_iNoiseCount = 0;
    std::vector<SNameID> m_SurfaceTextureIDs;  // per surface record: Texture, TextureFull, TextureDetail, TextureBump
    bool BindDeviceBuffer(SMapMeshSlot* slot, int pool, bool fromLast);
    void AddVisible(float d2, int x, int y);
    CXList<CCellOccupant> m_CellObjects[loc::kMaxCells][loc::kMaxCells];  // [y][x], not owning
    std::unique_ptr<ILocationSource> m_pCellSource;
    CXSimpleArray<MapCell> m_FullPool;
    CXSimpleArray<MapCell4> m_CoarsePool;
    std::uint32_t m_aPlaneScratch[loc::kFullPlaneInts];

    const CTerrainSurfaceManager* m_pSurfaces;
    double m_dNoEngineClock;
    const double* m_pEngineClock;
    double (*m_pfnRealTime)();
    std::uint32_t (*m_pfnTextureColor)(const SNameID&);
};

// The one landscape of the program.
extern CLocation g_Location;

// Triangle record helpers kept with the terrain code.
void CalcTriangleData(SCollisionTriangle& tri);
// Per channel (a * b + 127) >> 8 on the three colour bytes.
std::uint32_t ModulateColor(std::uint32_t a, std::uint32_t b);
// Per channel (k * c) >> 8 on the three colour bytes.
std::uint32_t ScaleColor(std::uint32_t color, int k);
// Model detail level from a squared distance: 0..3, or -1 (not drawn).
int GetModelLOD(float x, float modelQuality);
