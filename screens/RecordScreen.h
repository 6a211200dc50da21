#pragma once
// Records: the championship table and each track's tables (one per record type) of the current
// profile's difficulty, local or global. A worker thread reads the record sets and uploads the
// local records before the global table is shown; it hands its results to the main thread,
// which alone touches the controls, so no lock is held across frames. Leaving (Back, 1006)
// asks the worker to stop between two records and joins it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "objects/RecordSets.h"
#include "ui/toolkit/ScreenUI.h"

class CControlListUI;
class CImageButton;
class CRecordsListUI;
class CDataTable;
class CLabel;
class CProgressBar;
class COptionComboBox;

class CRecordScreen : public CScreenUI {
public:
    // What the worker is asked to do; everything it needs is copied in.
    struct SRequest {
        enum EKind { Championship, Track, Upload } eKind = Championship;
        std::uint32_t uSerial = 0;
        bool bNetwork = false;
        bool bRefresh = false;
        int iDifficulty = 0;
        std::uint8_t guid[16] = {};
        SNameID track;
        int iType = 0;
        bool bTime = false, bInteger = false;
        std::vector<SNameID> tracks;  // upload: every track
    };
    // One list row with a copy of its record, for the detail panel.
    struct SRow {
        std::string sName;
        std::string sValue;
        bool bPlayer = false;
        bool bExtra = false;
        SChampionshipRecord champ{};
        STrackRecord track{};
    };
    struct SResult {
        bool bUpload = false;
        std::uint32_t uSerial = 0;
        bool bChampionship = true;
        std::vector<SRow> rows;
    };

    CRecordScreen();
    ~CRecordScreen() override;
    SNameID GetGUID() override { return MakeGUID("CRecordScreen"); }
    int GetObjectSize() override { return sizeof(*this); }

    void Init(IGraphicInterface* graphic, IInput* input) override;
    void ProcessMessages() override;
    void OnCommand(std::uint32_t code, UICommandParam param) override;

    void FillTable(bool refresh);
    void FillDetail();
    void GlobalLocalSwitch();
    void ShowUploading();
    void HideUploading();
    bool IsUploading() const { return m_bUploading; }
    // Results the worker has handed over and the main thread has applied.
    int AppliedResults() const { return m_iApplied; }
    // Blocks until the worker has taken every request and handed over its results.
    void WaitForWorker();
    // What leaving does first: the worker stops after the record it is reading.
    void RequestStop();

    IRecords* m_pCurrent = nullptr;
    IRecords* m_pLocal = nullptr;
    IRecords* m_pNetwork = nullptr;
    bool m_bPlayerLine = false;
    SNameID m_CurrentTrack;
    int m_iTrackIndex = -1;
    int m_iRecordType = 0;
    bool m_bChampionship = true;
    CControlListUI* m_pCarousel = nullptr;
    CImageButton *m_pSwitch = nullptr, *m_pReload = nullptr, *m_pBack = nullptr, *m_pCancel = nullptr;
    CImageButton* m_pDifficulty = nullptr;
    CRecordsListUI* m_pList = nullptr;
    CDataTable *m_pTrackDetail = nullptr, *m_pChampDetail = nullptr;
    CLabel *m_pGliderLabel = nullptr, *m_pUploadingLabel = nullptr, *m_pLoadingLabel = nullptr;
    CProgressBar* m_pProgress = nullptr;
    COptionComboBox* m_pTypeCombo = nullptr;
    std::vector<SRow> m_Rows;  // the list's rows, as the worker copied them
    bool m_bExtraLine = false;
    bool m_bUploading = false;
    int m_iApplied = 0;

private:
    void Post(SRequest request);
    void Worker();
    void LoadTable(const SRequest& r);
    void Upload(const SRequest& r);
    void Deliver(SResult result);
    void Apply(SResult& result);
    bool Stopping() const { return m_bLeaving.load(); }

    std::vector<SNameID> m_Tracks;
    std::vector<SRecordType> m_LocalTypes, m_NetworkTypes;
    int m_iDifficultyLevel = 0;
    std::string m_sProfileName;
    std::uint8_t m_Guid[16] = {};
    std::uint32_t m_uSerial = 0;
    std::uint32_t m_uShownSerial = 0;
    // The queue exists before the worker starts, so no request is ever lost.
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    bool m_bWorking = false;
    std::deque<SRequest> m_Requests;
    std::deque<SResult> m_Results;
    std::atomic<bool> m_bLeaving{false};
    std::atomic<bool> m_bCancel{false};
    std::atomic<float> m_fProgress{0};
    std::thread m_Worker;
};

// A track record's value as the table shows it: a race time, a whole number, or "%6.2f".
std::string RecordValueText(float value, bool time, bool integer);

IInterface* CreateRecordScreen();
