#pragma once
// CRoadEngine2: the road of the current track, an array of owned sectors that form one path
// from a start sector to a finish sector, with forks (two next sectors) and twins (parallel
// sectors between the same two junctions). Editing changes sectors only; InitRoadData
// recomputes lengths, start and finish and the road stretch of every sector.
//
// Roads from files may break the shape rules: indexes are checked at load (an invalid one
// becomes -1), and every walk along next sectors stops after as many steps as there are
// sectors, which IsCorrect reports as a road that is not correct.
#include "engine/XArray.h"
#include "track/IRoadEngine.h"
#include "track/RoadSector.h"

class CRoadEngine2 : public IRoadEngine {
public:
    static constexpr std::int32_t kVersion = 2;

    CRoadEngine2();
    ~CRoadEngine2() override;
    CRoadEngine2(const CRoadEngine2&) = delete;
    CRoadEngine2& operator=(const CRoadEngine2&) = delete;

    SNameID GetGUID() override;
    int GetObjectSize() override { return sizeof(*this); }

    bool IsCorrect() override;
    float GetLength() override { return m_fLength; }
    D3DXVECTOR3 GetStartPoint() override;
    D3DXVECTOR3 GetFinishPoint() override;
    int GetSectorCount() override { return m_aSectors.GetCount(); }
    float GetLengthSector(int sector) override;
    bool GetNextSectors(int sector, int& first, int& second) override;
    int GetStartSector() override { return m_nStartSector; }
    int GetFinishSector() override { return m_nFinishSector; }
    float GetKeyPointPosition(int key, int sector) override;
    float GetGlobalPosition(int sector, float u) override;
    float GetPositionFromCoord(const D3DXVECTOR3& point, int& sector, float roadPosition, bool search) override;
    D3DXVECTOR3 GetNearPointFromCoord(D3DXVECTOR3& out, const D3DXVECTOR3& point, int sector, float hint) override;
    D3DXVECTOR3 GetCoordFromPosition(D3DXVECTOR3& out, float position, int sector, bool fromRoad) override;
    D3DXVECTOR3 GetDirectionFromPosition(D3DXVECTOR3& out, float u, int sector) override;
    int GetKeyPointFromPosition(float u, int sector) override;
    int GetNearKeyPoint(const D3DXVECTOR3& point, int& sector, bool search, bool allSectors) override;
    int GetKeyPointCount(int sector) override;
    D3DXVECTOR3 GetKeyPointCoord(D3DXVECTOR3& out, int key, int sector) override;
    float GetKeyPointWidth(int key, int sector) override;
    bool GetKeyPointSplineData(int key, int sector, float* out12) override;
    float GetKeyPointLength(int key, int sector) override;
    void SaveToStream(CMemoryStream& stream) override;
    bool LoadFromStream(CMemoryStream& stream) override;
    bool FindKeyPoint(const D3DXVECTOR3& point, int& sector, int& key) override;
    void SetStartPoint(const D3DXVECTOR3& point) override;
    void SetFinishPoint(const D3DXVECTOR3& point) override;
    void Reserved30() override {}
    void Reserved31() override {}
    int CreateNewSector(const D3DXVECTOR3& point) override;
    void AddPointInSector(const D3DXVECTOR3& point, float width, int sector) override;
    void AddPointInSector(const D3DXVECTOR3& point, int sector) override;
    void InverseSector(int sector) override;
    void SetLinkNextSector(int sector, int next) override;
    void SetAdjacentSector(int a, int b) override;
    int GetAdjacentSector(int sector) override;
    void DeleteKeyPoint(int key, int sector) override;
    void DeleteAllSectors() override;
    void DeleteSector(int sector) override;
    int GetCountKeyPointInSector(int sector) override;
    int IsKeyPointInSector(const D3DXVECTOR3& point, int sector) override;
    bool IsRoadSegment(const D3DXVECTOR3& a, const D3DXVECTOR3& b) override;
    bool IsRoadKeyPoint(const D3DXVECTOR3& point) override;
    D3DXVECTOR3 GetSectorKeyPointCoord(D3DXVECTOR3& out, int key, int sector) override;
    void GetNearSegmentInSector(const D3DXVECTOR3& point, int sector, int& first, int& second,
                                float position) override;
    void SetStartSector(int sector) override;
    void SetFinishSector(int sector) override;
    void ClearStartSectors() override;
    void ClearFinishSectors() override;
    void InitRoadData() override;
    CRoadSector* GetSector(int sector) override;

private:
    bool IsValid(int sector) const { return sector >= 0 && sector < m_aSectors.GetCount(); }
    CRoadSector* Sector(int sector) const { return IsValid(sector) ? m_aSectors[sector] : nullptr; }
    float GetLocalFromGlobalPos(int sector, float position);
    void UpdateStartFinish();
    void InitLength();
    void InitSectorPos();
    // The step of the road walks: the next sector and the length it adds; -1 at the end.
    int WalkStep(int sector, float& add);
    bool LoadVersion1(CMemoryStream& stream);
    void ValidateLinks();

    CXArray<CRoadSector*> m_aSectors;
    float m_fLength;
    int m_nStartSector;
    int m_nFinishSector;
};

IInterface* CreateRoadEngine();
