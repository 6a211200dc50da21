/*
 * Declares the calls by which other code queries, edits, saves and loads a road without knowing
 * the class behind them. World points are turned into a sector and a position along it, and
 * positions back into points and directions. A key is given together with the sector it belongs
 * to.
 */
#pragma once
// IRoadEngine: the road of the current track. A road position is a fraction of the road's
// length from the start (0) to the finish (1); a sector position is a fraction of one
// sector's curve. Sectors are named by their index; an invalid index gives a neutral answer
// (zero vector, 0, -1, or 1.0 for a position).
#include "engine/IInterface.h"
#include "platform/d3dx8/D3DXMath.h"

// Declaring these names is enough for references and pointers; code that uses the objects
// themselves must include their headers.
class CMemoryStream;
class CRoadSector;

// Callers reach these methods by their place in the virtual table, so after a reorder, insertion
// or removal all users of this header must be rebuilt together.
class IRoadEngine : public IInterface {
public:
    virtual bool IsCorrect() = 0;
    virtual float GetLength() = 0;
    virtual D3DXVECTOR3 GetStartPoint() = 0;
    virtual D3DXVECTOR3 GetFinishPoint() = 0;
    virtual int GetSectorCount() = 0;
    virtual float GetLengthSector(int sector) = 0;
    virtual bool GetNextSectors(int sector, int& first, int& second) = 0;
    virtual int GetStartSector() = 0;
    virtual int GetFinishSector() = 0;
    virtual float GetKeyPointPosition(int key, int sector) = 0;
    // Here the sector comes before the fraction; GetDirectionFromPosition and
    // GetKeyPointFromPosition take them the other way round. Swapped arguments still compile: 0.5
    // passed as the sector becomes 0.
    virtual float GetGlobalPosition(int sector, float u) = 0;
    // The sector is a non-const reference, so the call can overwrite the caller's variable; pass a
    // copy if the old value is still needed.
    virtual float GetPositionFromCoord(const D3DXVECTOR3& point, int& sector, float roadPosition, bool search) = 0;
    virtual D3DXVECTOR3 GetNearPointFromCoord(D3DXVECTOR3& out, const D3DXVECTOR3& point, int sector, float hint) = 0;
    virtual D3DXVECTOR3 GetCoordFromPosition(D3DXVECTOR3& out, float position, int sector, bool fromRoad) = 0;
    virtual D3DXVECTOR3 GetDirectionFromPosition(D3DXVECTOR3& out, float u, int sector) = 0;
    virtual int GetKeyPointFromPosition(float u, int sector) = 0;
    virtual int GetNearKeyPoint(const D3DXVECTOR3& point, int& sector, bool search, bool allSectors) = 0;
    virtual int GetKeyPointCount(int sector) = 0;
    virtual D3DXVECTOR3 GetKeyPointCoord(D3DXVECTOR3& out, int key, int sector) = 0;
    virtual float GetKeyPointWidth(int key, int sector) = 0;
    // The pointer carries no size, so the compiler can't catch a buffer that is too short.
    virtual bool GetKeyPointSplineData(int key, int sector, float* out12) = 0;
    virtual float GetKeyPointLength(int key, int sector) = 0;
    virtual void SaveToStream(CMemoryStream& stream) = 0;
    virtual bool LoadFromStream(CMemoryStream& stream) = 0;
    virtual bool FindKeyPoint(const D3DXVECTOR3& point, int& sector, int& key) = 0;
    virtual void SetStartPoint(const D3DXVECTOR3& point) = 0;
    virtual void SetFinishPoint(const D3DXVECTOR3& point) = 0;
    virtual void Reserved30() = 0;
    virtual void Reserved31() = 0;
    virtual int CreateNewSector(const D3DXVECTOR3& point) = 0;
    virtual void AddPointInSector(const D3DXVECTOR3& point, float width, int sector) = 0;
    // Chosen by argument count alone: a call with a point and 7.5f lands here and means sector 7,
    // not a width.
    virtual void AddPointInSector(const D3DXVECTOR3& point, int sector) = 0;
    virtual void InverseSector(int sector) = 0;
    virtual void SetLinkNextSector(int sector, int next) = 0;
    virtual void SetAdjacentSector(int a, int b) = 0;
    virtual int GetAdjacentSector(int sector) = 0;
    virtual void DeleteKeyPoint(int key, int sector) = 0;
    virtual void DeleteAllSectors() = 0;
    virtual void DeleteSector(int sector) = 0;
    virtual int GetCountKeyPointInSector(int sector) = 0;
    // Returns an int, unlike IsRoadKeyPoint: used as a condition, 0 counts as false and -1 as
    // true.
    virtual int IsKeyPointInSector(const D3DXVECTOR3& point, int sector) = 0;
    virtual bool IsRoadSegment(const D3DXVECTOR3& a, const D3DXVECTOR3& b) = 0;
    virtual bool IsRoadKeyPoint(const D3DXVECTOR3& point) = 0;
    virtual D3DXVECTOR3 GetSectorKeyPointCoord(D3DXVECTOR3& out, int key, int sector) = 0;
    virtual void GetNearSegmentInSector(const D3DXVECTOR3& point, int sector, int& first, int& second,
                                        float position) = 0;
    virtual void SetStartSector(int sector) = 0;
    virtual void SetFinishSector(int sector) = 0;
    virtual void ClearStartSectors() = 0;
    virtual void ClearFinishSectors() = 0;
    virtual void InitRoadData() = 0;
    virtual CRoadSector* GetSector(int sector) = 0;
};
