// The threaded resource manager over a fake resource type: loads in request order, the wait
// for earlier requests, the budget with its least-recently-used eviction, the growing mode,
// the notify hook and a shut-down while a load is in progress.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/LogCapture.h"
#include "engine/MTResourceManager.h"
#include "platform/WinTime.h"

namespace {

// Resources are ints; sizes come from a table; a gate can hold the loader inside a load.
class CFakeManager : public CMTResourceManager {
public:
    SNameID GetGUID() override { return MakeGUID("CFakeManager"); }
    int GetObjectSize() override { return sizeof(*this); }

    explicit CFakeManager(int records, int mode = 0) {
        Init(SNameID("Fake"), mode);
        for (int i = 0; i < records; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "RES_%02d", i);
            SNameID id(name);
            AddRecord(id, true);
        }
        sizes.assign(records, 100);
        permit.assign(records, true);
        fail.assign(records, false);
    }
    ~CFakeManager() override {
        Done();
        Purge();
    }

    void* MT_LoadResource(int index, std::uint32_t& size) override {
        {
            std::unique_lock<std::mutex> lock(gateLock);
            entered = true;
            gateCv.notify_all();
            gateCv.wait(lock, [&] { return gateOpen; });
        }
        loads.push_back(index);
        if (fail[index]) return nullptr;
        size = sizes[index];
        return new int(index);
    }
    void MT_UnloadResource(void* resource, int index) override {
        unloads.push_back(index);
        delete static_cast<int*>(resource);
    }
    bool MT_IsPermitUnload(int index) override { return permit[index]; }
    void MT_OnLoadResource(int index) override { notified.push_back(index); }

    void CloseGate() {
        std::lock_guard<std::mutex> lock(gateLock);
        gateOpen = false;
        entered = false;
    }
    void OpenGate() {
        std::lock_guard<std::mutex> lock(gateLock);
        gateOpen = true;
        gateCv.notify_all();
    }
    void WaitEntered() {
        std::unique_lock<std::mutex> lock(gateLock);
        gateCv.wait(lock, [&] { return entered; });
    }

    // Written on the loader thread, read after WaitLoad (the answer orders them).
    std::vector<int> loads, unloads, notified;
    std::vector<std::uint32_t> sizes;
    std::vector<bool> permit, fail;

private:
    std::mutex gateLock;
    std::condition_variable gateCv;
    bool gateOpen = true;
    bool entered = false;
};

class MTResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetClock(&m_Clock); }
    void TearDown() override { platform::SetClock(nullptr); }
    // Requests a load at a tick of its own and waits for it.
    void LoadAt(CFakeManager& m, int index, int tick) {
        m_Clock.counter = static_cast<std::int64_t>(tick) * 1000;
        m.LoadResource(index, false);
        m.WaitLoad();
    }
    platform::FakeClock m_Clock;
};

TEST_F(MTResourceManagerTest, LoadsRunInRequestOrderAndARepeatedRequestQueuesOnce) {
    CFakeManager m(4);
    m.CloseGate();
    m.LoadResource(2, false);
    m.WaitEntered();  // the loader holds request 2; the others queue behind it
    m.LoadResource(0, false);
    m.LoadResource(3, false);
    m.LoadResource(0, false);
    EXPECT_EQ(m.GetStateResource(0), CMTResourceManager::STATE_QUEUED);
    EXPECT_EQ(m.GetResource(0, false), nullptr);
    m.OpenGate();
    EXPECT_TRUE(m.WaitLoad());
    EXPECT_EQ(m.loads, (std::vector<int>{2, 0, 3}));
    for (int i : {0, 2, 3}) EXPECT_EQ(m.GetStateResource(i), CMTResourceManager::STATE_LOADED);
    EXPECT_EQ(m.GetStateResource(1), CMTResourceManager::STATE_NOT_LOADED);
    EXPECT_EQ(*static_cast<int*>(m.GetResource(3, true)), 3);
    EXPECT_EQ(m.GetStateResource(4), -1);
    EXPECT_EQ(m.GetResource(-1, true), nullptr);
}

TEST_F(MTResourceManagerTest, WaitLoadFromAnotherThreadReturnsOnlyAfterEarlierRequests) {
    CFakeManager m(3);
    m.CloseGate();
    m.LoadResource(0, false);
    m.WaitEntered();
    m.LoadResource(1, false);
    std::atomic<bool> answered{false};
    std::thread waiter([&] {
        m.WaitLoad();
        answered = true;
    });
    // The waiter's request queues behind loads 0 and 1, which the gate still holds.
    EXPECT_FALSE(answered);
    m.OpenGate();
    waiter.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(m.GetStateResource(0), CMTResourceManager::STATE_LOADED);
    EXPECT_EQ(m.GetStateResource(1), CMTResourceManager::STATE_LOADED);
}

TEST_F(MTResourceManagerTest, ForcedLoadWaitsButAFailedSlotIsNotRetried) {
    CFakeManager m(2);
    m.fail[1] = true;
    EXPECT_NE(m.GetResourceForce(0), nullptr);
    EXPECT_EQ(m.GetResourceForce(1), nullptr);
    EXPECT_EQ(m.GetStateResource(1), CMTResourceManager::STATE_FAILED);
    EXPECT_EQ(m.GetResourceForce(1), nullptr);
    m.LoadResource(1, false);
    m.WaitLoad();
    EXPECT_EQ(m.loads, (std::vector<int>{0, 1}));
    SNameID id("RES_00");
    EXPECT_NE(m.GetObject((m.FindID(id), id)), nullptr);
}

// Budget cases: resources 0..3 loaded in order at ticks, then the states that stay.
struct SBudgetCase {
    const char* name;
    std::uint32_t limit;
    std::vector<std::uint32_t> sizes;
    std::vector<int> ticks;       // per load, in index order
    std::vector<bool> locked;     // locked before the loads
    std::vector<bool> permit;
    std::vector<int> unloads;     // in order
    std::uint32_t used;
};

TEST_F(MTResourceManagerTest, BudgetEvictsTheLeastRecentlyUsedTable) {
    const SBudgetCase cases[] = {
        {"within budget", 1000, {300, 300, 300, 0}, {1, 2, 3, 4}, {}, {}, {}, 900},
        {"oldest goes", 1000, {400, 400, 400, 0}, {1, 2, 3, 4}, {}, {}, {0}, 800},
        {"oldest two go", 1000, {400, 400, 100, 900}, {1, 2, 3, 4}, {}, {}, {0, 1}, 1000},
        {"equal ticks: lower index first", 1000, {400, 400, 400, 0}, {5, 5, 5, 5}, {}, {}, {0}, 800},
        {"locked slot is kept", 1000, {400, 400, 400, 0}, {1, 2, 3, 4}, {true, false, false, false}, {}, {1}, 800},
        {"refused slot is kept", 1000, {400, 400, 400, 0}, {1, 2, 3, 4}, {}, {false, true, true, true}, {1}, 800},
        {"the new one is least used", 1000, {400, 400, 400, 0}, {9, 8, 1, 10}, {}, {}, {2}, 800},
        {"nothing may go: budget stays exceeded", 1000, {600, 600, 600, 0}, {1, 2, 3, 4},
         {true, true, true, true}, {}, {}, 1800},
    };
    for (const SBudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeManager m(4);
        m.SetMemoryLimit(c.limit);
        for (int i = 0; i < 4; ++i) {
            m.sizes[i] = c.sizes[i];
            if (!c.permit.empty()) m.permit[i] = c.permit[i];
            if (!c.locked.empty()) m.LockResource(i, c.locked[i]);
        }
        for (int i = 0; i < 4; ++i) {
            if (c.sizes[i] == 0) continue;
            LoadAt(m, i, c.ticks[i]);
        }
        EXPECT_EQ(m.unloads, c.unloads);
        EXPECT_EQ(m.GetUsedBytes(), c.used);
        for (int i : c.unloads) EXPECT_EQ(m.GetStateResource(i), CMTResourceManager::STATE_NOT_LOADED);
        // The loader is not stalled: a further request is answered.
        m.sizes[3] = 1;
        LoadAt(m, 3, 20);
        EXPECT_EQ(m.GetStateResource(3), CMTResourceManager::STATE_LOADED);
    }
}

TEST_F(MTResourceManagerTest, GrowModeKeepsAnOversizedResourceOtherModesDropIt) {
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        CFakeManager m(1, mode);
        m.SetMemoryLimit(1000);
        m.sizes[0] = 5000;
        LoadAt(m, 0, 1);
        if (mode == 1) {
            EXPECT_EQ(m.GetMemoryLimit(), 5000u);
            EXPECT_EQ(m.GetStateResource(0), CMTResourceManager::STATE_LOADED);
        } else {
            EXPECT_EQ(m.GetMemoryLimit(), 1000u);
            EXPECT_EQ(m.GetStateResource(0), CMTResourceManager::STATE_NOT_LOADED);
            EXPECT_EQ(m.unloads, (std::vector<int>{0}));
        }
    }
}

TEST_F(MTResourceManagerTest, LimitBelow1000IsIgnoredAndPurgeClearsBytesAndLocks) {
    CFakeManager m(2);
    m.SetMemoryLimit(999);
    EXPECT_EQ(m.GetMemoryLimit(), 1000000u);
    m.SetMemoryLimit(1000);
    EXPECT_EQ(m.GetMemoryLimit(), 1000u);
    m.LockResource(0, true);
    m.LockResource(1, true);
    LoadAt(m, 0, 1);
    EXPECT_TRUE(m.IsLockedResource(0));
    EXPECT_FALSE(m.IsLockedResource(7));
    m.Purge();
    EXPECT_EQ(m.GetUsedBytes(), 0u);
    EXPECT_FALSE(m.IsLockedResource(0));
    EXPECT_FALSE(m.IsLockedResource(1));
    EXPECT_EQ(m.GetStateResource(0), CMTResourceManager::STATE_NOT_LOADED);
    EXPECT_EQ(m.unloads, (std::vector<int>{0}));
}

TEST_F(MTResourceManagerTest, NotifyHookRunsOnlyForNotifiedLoads) {
    CFakeManager m(3);
    m.LoadResource(0, true);
    m.LoadResource(1, false);
    m.LoadResource(2, true);
    m.WaitLoad();
    EXPECT_EQ(m.notified, (std::vector<int>{0, 2}));
}

TEST_F(MTResourceManagerTest, DoneWhileLoadingFinishesTheLoadDropsTheQueueAndJoins) {
    auto* m = new CFakeManager(5);
    m->CloseGate();
    m->LoadResource(0, false);
    m->WaitEntered();
    for (int i = 1; i < 5; ++i) m->LoadResource(i, false);
    std::thread stopper([&] { m->Done(); });
    while (!m->IsStopping()) std::this_thread::yield();
    m->OpenGate();
    stopper.join();
    EXPECT_EQ(m->GetLoaderThreadId(), 0u);
    EXPECT_EQ(m->loads, (std::vector<int>{0}));
    EXPECT_EQ(m->GetStateResource(0), CMTResourceManager::STATE_LOADED);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(m->GetStateResource(i), CMTResourceManager::STATE_NOT_LOADED);
    // Without a loader nothing waits and nothing is queued.
    EXPECT_FALSE(m->WaitLoad());
    m->LoadResource(1, false);
    EXPECT_EQ(m->GetStateResource(1), CMTResourceManager::STATE_NOT_LOADED);
    delete m;
}

// Held requests: the wait passes them by, asking again posts one at once, the release posts the
// rest in request order; requests after the hold go at once; a forced load, a deletion and a stop
// do not strand them.
TEST_F(MTResourceManagerTest, HeldRequestsWaitUntilAskedAgainOrReleased) {
    CFakeManager m(7);
    m.HoldRequests(true);
    for (int i : {4, 1, 3, 0, 5}) m.LoadResource(i, i == 3);
    m.HoldRequests(false);
    EXPECT_EQ(m.GetHeldCount(), 5);
    EXPECT_EQ(m.GetStateResource(4), CMTResourceManager::STATE_QUEUED);
    EXPECT_TRUE(m.WaitLoad());
    EXPECT_TRUE(m.loads.empty());
    m.LoadResource(3, false);  // asked again: posted now, with the notify of its first request
    m.LoadResource(6, false);  // a request after the hold goes at once
    EXPECT_TRUE(m.WaitLoad());
    EXPECT_EQ(m.loads, (std::vector<int>{3, 6}));
    EXPECT_EQ(m.notified, (std::vector<int>{3}));
    EXPECT_EQ(*static_cast<int*>(m.GetResourceForce(0)), 0);
    m.ReleaseHeldRequests();
    EXPECT_TRUE(m.WaitLoad());
    EXPECT_EQ(m.loads, (std::vector<int>{3, 6, 0, 4, 1, 5}));
    EXPECT_EQ(m.GetHeldCount(), 0);
}

TEST_F(MTResourceManagerTest, HeldRequestsSurviveADeletionAndAStopDropsThem) {
    CFakeManager m(4);
    m.HoldRequests(true);
    m.LoadResource(3, false);
    m.LoadResource(1, false);
    SNameID zero("RES_00");
    EXPECT_TRUE(m.DeleteRecord(zero));  // posts the held ones before the slots move
    EXPECT_EQ(m.loads, (std::vector<int>{3, 1}));
    EXPECT_EQ(*static_cast<int*>(m.GetResource(2, false)), 3);
    EXPECT_EQ(*static_cast<int*>(m.GetResource(0, false)), 1);
    m.LoadResource(1, false);
    EXPECT_EQ(m.GetHeldCount(), 1);
    m.Done();
    EXPECT_EQ(m.GetHeldCount(), 0);
    EXPECT_FALSE(m.IsHolding());
    EXPECT_EQ(m.GetStateResource(1), CMTResourceManager::STATE_NOT_LOADED);
}

TEST_F(MTResourceManagerTest, SaveAndDeleteResetTheirSlot) {
    LogCapture log;
    CFakeManager m(3);
    LoadAt(m, 1, 1);
    LoadAt(m, 2, 2);
    SNameID one("RES_01");
    m.FindID(one);
    m.SaveRecord(one);  // a local record is not written; its slot is reset anyway
    EXPECT_EQ(m.GetStateResource(1), CMTResourceManager::STATE_NOT_LOADED);
    SNameID zero("RES_00");
    EXPECT_TRUE(m.DeleteRecord(zero));
    EXPECT_EQ(m.GetSlotCount(), 2);
    // Slot of RES_02 moved down one place with its record.
    EXPECT_EQ(*static_cast<int*>(m.GetResource(1, false)), 2);
    EXPECT_EQ(m.GetUsedBytes(), 100u);
}

TEST_F(MTResourceManagerTest, RecordsDeletedWhileAnotherThreadReadsTheirSlots) {
    // The reader looks slots up while the main thread deletes the records under them: a slot
    // taken out of the table must stay valid for a lookup made just before (ASan/TSan builds
    // catch a freed slot). Bounded: a fixed number of deletions, the reader stops after them.
    constexpr int kRecords = 48, kRounds = 6;
    for (int round = 0; round < kRounds; ++round) {
        CFakeManager m(kRecords);
        for (int i = 0; i < kRecords; ++i) m.LoadResource(i, false);
        ASSERT_TRUE(m.WaitLoad());
        std::atomic<bool> done{false};
        std::atomic<int> reads{0};
        std::thread reader([&] {
            while (!done.load()) {
                for (int i = 0; i < kRecords; ++i) {
                    m.LockResource(i, false);
                    m.GetResource(i, true);
                    m.GetStateResource(i);
                    m.IsLockedResource(i);
                    m.GetLastUse(i);
                    reads.fetch_add(1);
                }
            }
        });
        for (int i = 0; i < kRecords; ++i) {
            // Each deletion waits for the reader to move on, so the two overlap every time.
            const int seen = reads.load();
            while (reads.load() == seen) std::this_thread::yield();
            char name[32];
            std::snprintf(name, sizeof(name), "RES_%02d", (i * 7 + round) % kRecords);
            SNameID id(name);
            EXPECT_TRUE(m.DeleteRecord(id)) << name;
        }
        done = true;
        reader.join();
        EXPECT_EQ(m.GetSlotCount(), 0);
        EXPECT_EQ(m.GetUsedBytes(), 0u);
        EXPECT_EQ(m.unloads.size(), static_cast<std::size_t>(kRecords));
    }
}

}  // namespace
