// The records screen through the real dialog over the local tables in a temporary records.rec
// and a fake online table (accepting, refusing, or holding one call until the test lets it
// go): loads, the player's rows, the global table's ">" row, the upload with its marks and
// Cancel, and leaving while the worker reads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "game/Records.h"
#include "screens/ProfileServices.h"
#include "screens/RecordScreen.h"
#include "screens/ScreenFactories.h"
#include "screens/ScreenServices.h"
#include "tests/game/PlayerFilesFixture.h"
#include "tests/screens/ScreenTestKit.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/ListItems.h"
#include "ui/widgets/OptionControls.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/ScrollList.h"

namespace {

using screentest::ScreenFixture;

std::string g_RecordsPath;
int g_ChampOpens = 0;
const std::uint8_t kMe[16] = {7};

class CountingRecords : public CRecords {
public:
    CountingRecords() { SetFilePath(g_RecordsPath); }
    bool OpenChampionshipRecords(int difficulty, bool reload) override {
        ++g_ChampOpens;
        return CRecords::OpenChampionshipRecords(difficulty, reload);
    }
};

// The online table: what it holds, what it was sent, and one call it may hold.
struct NetStore {
    std::vector<SChampionshipRecord> champ;
    std::vector<std::string> added;
    bool accept = true;
    int holdAdd = -1;  // the Add call (from 0) that waits for Release
    int holdGet = -1;  // the Get call that waits
    int adds = 0, gets = 0;
    std::atomic<int> cancels{0};
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, released = false;

    void Hold() {
        std::unique_lock<std::mutex> lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [this] { return released; });
    }
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(20), [this] { return entered; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m);
        released = true;
        cv.notify_all();
    }
};
NetStore* g_Net = nullptr;

class FakeNetRecords : public IRecords {
public:
    int GetObjectSize() override { return sizeof(*this); }
    bool IsBusy() override { return false; }
    bool OpenChampionshipRecords(int, bool) override { return true; }
    int GetChampionshipRecordCount() override { return static_cast<int>(g_Net->champ.size()); }
    const SChampionshipRecord& GetChampionshipRecord(int index) override {
        if (g_Net->gets++ == g_Net->holdGet) g_Net->Hold();
        return g_Net->champ[static_cast<size_t>(index)];
    }
    bool AddChampionshipRecord(int, const char* profile, const std::uint8_t*, std::uint32_t,
                               const SChampionshipSummary&) override {
        if (g_Net->adds++ == g_Net->holdAdd) g_Net->Hold();
        if (g_Net->accept) g_Net->added.push_back(profile);
        return g_Net->accept;
    }
    bool OpenTrackRecords(int, SNameID&, int, bool) override { return true; }
    int GetTrackRecordCount() override { return 0; }
    const STrackRecord& GetTrackRecord(int) override { return m_Track; }
    bool AddTrackRecord(int, SNameID&, int, const char* profile, const std::uint8_t*, float, const STrackRecord&) override {
        if (g_Net->accept) g_Net->added.push_back(profile);
        return g_Net->accept;
    }
    bool AddRaceRecord(SNameID&, const SMechStat&, const SNameID&, const char*, const std::uint8_t*) override { return false; }
    bool MarkUploadedTrack(int) override { return false; }
    bool MarkUploadedChamp(int) override { return false; }
    int GetRecordTypeCount() override { return 3; }
    const SRecordType& GetRecordType(int) override { return m_Type; }
    // A silent server: the held call ends only when the table is cancelled.
    void CancelRequests() override {
        ++g_Net->cancels;
        g_Net->Release();
    }

private:
    STrackRecord m_Track{};
    SRecordType m_Type{};
};

SChampionshipRecord Champ(const char* name, std::uint32_t rating) {
    SChampionshipRecord r{};
    std::snprintf(r.szName, sizeof(r.szName), "%s", name);
    r.uRating = rating;
    return r;
}

struct RecordsWorld {
    explicit RecordsWorld(bool online) {
        g_RecordsPath = platform::ToWinPath((files.Profiles() / "records.rec").string());
        g_ChampOpens = 0;
        f.slots.Add("IGUID_CRecordScreenUI", CreateRecordScreen);
        f.slots.Add("IGUID_IRecords", [] { return static_cast<IInterface*>(new CountingRecords()); });
        if (online) f.slots.Add("IGUID_CNetRecords", [] { return static_cast<IInterface*>(new FakeNetRecords()); });
        g_Net = &net;
        g_ProfileServices.pfnProfileCount = [] { return 1; };
        g_ProfileServices.pfnCurrentProfile = [] { return 0; };
        g_ProfileServices.pfnGetProfile = [](int, SProfileView& out) {
            out.sName = "Me";
            out.iDifficulty = 1;
            std::memcpy(out.guid, kMe, 16);
            return true;
        };
    }
    ~RecordsWorld() { f.dialog.reset(); }
    CRecordScreen* Screen() { return dynamic_cast<CRecordScreen*>(f.Screen()); }
    // Lets the worker finish what it was asked and the main thread apply it, as often as asked.
    void Settle(int rounds = 3) {
        for (int i = 0; i < rounds; ++i) {
            if (CRecordScreen* s = Screen()) s->WaitForWorker();
            f.Wait(1);
        }
    }
    CRecordListItem* Row(int i) { return dynamic_cast<CRecordListItem*>(Screen()->m_pList->GetItem(i)); }

    CPlayerFilesFixture files;
    ScreenFixture f;
    NetStore net;
};

void AddLocalChamp(const char* name, const std::uint8_t* guid, std::uint32_t rating, int score) {
    CRecords r;
    r.SetFilePath(g_RecordsPath);
    SChampionshipSummary s{};
    s.iRating2 = score;
    ASSERT_TRUE(r.AddChampionshipRecord(1, name, guid, rating, s));
}

std::vector<bool> LocalMarks() {
    CRecords r;
    r.SetFilePath(g_RecordsPath);
    std::vector<bool> marks;
    r.OpenChampionshipRecords(1, true);
    for (int i = 0; i < r.GetChampionshipRecordCount(); ++i) marks.push_back(r.GetChampionshipRecord(i).summary[0] != 0);
    return marks;
}

TEST(RecordValues, TimesIntegersAndTheRest) {
    const struct {
        float value;
        bool time, integer;
        const char* text;
    } rows[] = {{100.0f, true, false, "1:40.00"}, {17.9f, false, true, "17"}, {3.14159f, false, false, "  3.14"}};
    for (const auto& r : rows) EXPECT_EQ(RecordValueText(r.value, r.time, r.integer), r.text);
}

TEST(RecordScreen, OpensOnOneChampionshipLoadAndMarksThePlayersRow) {
    RecordsWorld w(false);
    const std::uint8_t other[16] = {9};
    AddLocalChamp("Other", other, 500, 1);
    AddLocalChamp("Me", kMe, 300, 2);
    g_ChampOpens = 0;
    w.f.Open("IGUID_CRecordScreenUI");
    w.Settle();
    CRecordScreen* s = w.Screen();
    EXPECT_EQ(g_ChampOpens, 1);
    EXPECT_FALSE(s->m_pSwitch->m_bEnabled);  // no online table class yet
    ASSERT_EQ(s->m_pList->GetItemCount(), 2);
    EXPECT_EQ(w.Row(0)->m_iPlace, 1);
    EXPECT_EQ(w.Row(1)->m_iPlace, 2);
    EXPECT_STREQ(w.Row(1)->m_NameText.c_str(), "Me");
    EXPECT_EQ(w.Row(1)->m_dwTextColor, 0xFFFFD400u);
    EXPECT_EQ(w.Row(0)->m_dwTextColor, 0xFFFFFFFFu);
    EXPECT_STREQ(s->m_pChampDetail->m_Rows[0].value.c_str(), "1");  // the first row's score
}

TEST(RecordScreen, TrackTableShowsTimesOfTheChosenTrack) {
    RecordsWorld w(false);
    {
        CRecords r;
        r.SetFilePath(g_RecordsPath);
        SNameID track = MakeNameID("TRACK_02");
        STrackRecord record{};
        record.idConfig = MakeNameID("CFG_SCOUT");
        ASSERT_TRUE(r.AddTrackRecord(1, track, 0, "Me", kMe, 100.0f, record));
    }
    // The details name the record's glider as the texts name it, not by its id.
    w.f.texts.Add("GL_SCOUT", "Scout");
    g_ScreenServices.pfnGetGliderConfig = [](const SNameID& id, SGliderConfigView& out) {
        out.gliderId = MakeNameID("GL_SCOUT");
        return std::string(id.GetText()) == "CFG_SCOUT";
    };
    w.f.Open("IGUID_CRecordScreenUI");
    w.Settle();
    w.Screen()->OnCommand(18101, 0);  // the second track
    w.Settle();
    CRecordScreen* s = w.Screen();
    EXPECT_TRUE(s->m_pTypeCombo->m_bVisible);
    ASSERT_EQ(s->m_pList->GetItemCount(), 1);
    EXPECT_STREQ(w.Row(0)->m_ValueText.c_str(), "1:40.00");
    s->m_pList->m_iSelected = 0;
    s->FillDetail();
    EXPECT_STREQ(s->m_pGliderLabel->GetText().c_str(), "Scout");
    g_ScreenServices.pfnGetGliderConfig = nullptr;
}

// A track record's glider reads as the glider choice names it, never as its id; an id without a
// name still shows.
TEST(RecordScreen, TheGliderLabelShowsTheGlidersName) {
    RecordsWorld w(false);
    const SScreenServices saved = g_ScreenServices;
    g_ScreenServices.pfnGetGliderConfig = [](const SNameID& id, SGliderConfigView& out) {
        out.gliderId = SNameID(std::strcmp(id.szID, "CFG_SCOUT") == 0 ? "GL_SCOUT" : "GL_NAMELESS");
        return true;
    };
    w.f.texts.Add("GL_SCOUT", "Scout", "");
    for (const char* config : {"CFG_SCOUT", "CFG_OTHER"}) {
        CRecords r;
        r.SetFilePath(g_RecordsPath);
        STrackRecord extra{};
        extra.idConfig = MakeNameID(config);
        SNameID track = MakeNameID("TRACK_02");
        ASSERT_TRUE(r.AddTrackRecord(1, track, 0, config, kMe, 100.0f, extra));
    }
    w.f.Open("IGUID_CRecordScreenUI");
    w.Settle();
    CRecordScreen* s = w.Screen();
    s->OnCommand(18101, 0);  // the second track
    w.Settle();
    ASSERT_EQ(s->m_pList->GetItemCount(), 2);
    std::set<std::string> labels;
    for (int i = 0; i < 2; ++i) {
        s->m_pList->m_iSelected = i;
        s->OnCommand(18005, 0);
        labels.insert(s->m_pGliderLabel->GetText().c_str());
    }
    EXPECT_EQ(labels, (std::set<std::string>{"Scout", "GL_NAMELESS"}));
    g_ScreenServices = saved;
}

TEST(RecordScreen, UploadMarksTheLocalRecordsAndTheGlobalTableEndsWithThePlayersOwn) {
    RecordsWorld w(true);
    const std::uint8_t other[16] = {9};
    AddLocalChamp("Other", other, 500, 1);
    AddLocalChamp("Me", kMe, 300, 42);
    w.net.champ = {Champ("Far", 900), Champ("Away", 800)};
    w.f.Open("IGUID_CRecordScreenUI");
    w.Settle();
    ASSERT_TRUE(w.Screen()->m_pSwitch->m_bEnabled);
    w.Screen()->OnCommand(18002, 0);
    EXPECT_TRUE(w.Screen()->IsUploading());
    w.Settle();
    CRecordScreen* s = w.Screen();
    EXPECT_FALSE(s->IsUploading());
    EXPECT_EQ(w.net.added, (std::vector<std::string>{"Other", "Me"}));
    EXPECT_EQ(LocalMarks(), (std::vector<bool>{true, true}));
    ASSERT_EQ(s->m_pList->GetItemCount(), 3);
    EXPECT_EQ(w.Row(2)->m_iPlace, -1);  // drawn as ">"
    EXPECT_STREQ(w.Row(2)->m_NameText.c_str(), "Me");
    s->m_pList->m_iSelected = 2;
    s->OnCommand(18005, 0);
    EXPECT_STREQ(s->m_pChampDetail->m_Rows[0].value.c_str(), "42");
}

TEST(RecordScreen, RefusedUploadsKeepTheirMarkAtZero) {
    RecordsWorld w(true);
    AddLocalChamp("Me", kMe, 300, 1);
    w.net.accept = false;
    w.f.Open("IGUID_CRecordScreenUI");
    w.Settle();
    w.Screen()->OnCommand(18002, 0);
    w.Settle();
    EXPECT_EQ(w.net.adds, 1);
    EXPECT_EQ(LocalMarks(), (std::vector<bool>{false}));
}

TEST(RecordScreen, CancelStopsWithinOneRecordAndKeepsTheMarksMade) {
    RecordsWorld w(true);
    const std::uint8_t a[16] = {1}, b[16] = {2};
    AddLocalChamp("A", a, 900, 1);
    AddLocalChamp("B", b, 800, 1);
    AddLocalChamp("Me", kMe, 700, 1);
    w.net.holdAdd = 0;
    w.net.champ = {Champ("Far", 1000)};
    w.f.Open("IGUID_CRecordScreenUI");
    w.Settle();
    w.Screen()->OnCommand(18002, 0);
    ASSERT_TRUE(w.net.WaitEntered());
    w.Screen()->OnCommand(18007, 0);  // Cancel while the first record is on its way
    w.net.Release();
    w.Settle();
    EXPECT_EQ(w.net.adds, 1);
    EXPECT_EQ(LocalMarks(), (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(w.Screen()->IsUploading());
    EXPECT_GE(w.Screen()->m_pList->GetItemCount(), 1);  // the global table after
    EXPECT_STREQ(w.Row(0)->m_NameText.c_str(), "Far");
}

TEST(RecordScreen, LeavingWhileTheWorkerReadsStopsItAfterTheRecordInHand) {
    RecordsWorld w(true);
    w.net.champ.assign(1000, Champ("Many", 1));
    w.net.holdGet = 0;
    w.f.Open("IGUID_CRecordScreenUI");
    w.Settle();
    w.Screen()->OnCommand(18002, 0);
    w.Settle(1);  // the upload ends and the global table's load goes out
    ASSERT_TRUE(w.net.WaitEntered());
    w.Screen()->RequestStop();
    w.net.Release();
    w.f.dialog.reset();  // joins the worker
    EXPECT_EQ(w.net.gets, 1);
}

// Leaving the screen while the online table waits on a silent server: the screen cancels the
// table's request, so the dialog's end (which joins the worker) returns instead of waiting
// for a reply that never comes.
TEST(RecordScreen, LeavingCancelsTheOnlineRequestASilentServerHolds) {
    RecordsWorld w(true);
    w.net.champ.assign(3, Champ("Far", 1));
    w.net.holdGet = 0;
    w.f.Open("IGUID_CRecordScreenUI");
    w.Settle();
    w.Screen()->OnCommand(18002, 0);
    w.Settle(1);
    ASSERT_TRUE(w.net.WaitEntered());
    w.f.dialog.reset();  // the screen's deletion; without the cancel it never returns
    EXPECT_GE(w.net.cancels.load(), 1);
}

}  // namespace
