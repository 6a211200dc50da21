// Threads, events, waits, critical sections and thread message queues. Threads synchronise
// through events and messages only; no test sleeps.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/WinError.h"
#include "platform/WinMessages.h"
#include "platform/WinThread.h"

namespace {

struct SWaitLimit {
    explicit SWaitLimit(DWORD ms) { platform::SetWaitTimeoutLimit(ms); }
    ~SWaitLimit() { platform::SetWaitTimeoutLimit(INFINITE); }
};

// Thread-local data whose destructor, part of a thread's own teardown after its routine has
// returned, holds the thread until `release` is set and then counts itself.
struct STeardownProbe {
    HANDLE release = nullptr;
    std::atomic<int>* torn = nullptr;
    ~STeardownProbe() {
        if (!torn) return;
        WaitForSingleObject(release, INFINITE);
        ++*torn;
    }
};
thread_local STeardownProbe t_probe;
struct SProbeArgs {
    HANDLE go;
    HANDLE release;
    std::atomic<int>* torn;
};

}  // namespace

TEST(Events, ManualAndAutoResetAcrossWaits) {
    struct Case {
        BOOL manual;
        BOOL initial;
        DWORD first, second;  // results of two waits without time-out
    };
    const Case cases[] = {
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        HANDLE ev = CreateEventA(nullptr, c.manual, c.initial, nullptr);
        ASSERT_NE(ev, nullptr);
        EXPECT_EQ(WaitForSingleObject(ev, 0), c.first) << c.manual << c.initial;
        EXPECT_EQ(WaitForSingleObject(ev, 0), c.second) << c.manual << c.initial;
        SetEvent(ev);
        ResetEvent(ev);
        EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
        EXPECT_TRUE(CloseHandle(ev));
        EXPECT_FALSE(CloseHandle(ev));
        EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_FAILED);
    }
}

TEST(Events, NamedEventIsSharedUntilItsLastHandleCloses) {
    HANDLE a = CreateEventA(nullptr, TRUE, FALSE, "PlayerDataEvent.Test");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE b = CreateEventA(nullptr, FALSE, TRUE, "PlayerDataEvent.Test");  // settings of the second ignored
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    SetEvent(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0) << "still the manual-reset event";
    CloseHandle(a);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0) << "alive while a handle is open";
    CloseHandle(b);
    HANDLE c = CreateEventA(nullptr, TRUE, FALSE, "PlayerDataEvent.Test");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_TIMEOUT);
    CloseHandle(c);
}

TEST(Waits, AnyTakesTheLowestSignalledAndAllConsumesOnlyTogether) {
    HANDLE ev[3] = {CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, TRUE, nullptr),
                    CreateEventA(nullptr, TRUE, TRUE, nullptr)};
    EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, ev, FALSE, 0), WAIT_OBJECT_0 + 2);

    SetEvent(ev[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, ev, TRUE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(ev[1], 0), WAIT_OBJECT_0) << "a failed wait-all consumes nothing";
    SetEvent(ev[0]);
    SetEvent(ev[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, ev, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ev[0], 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(ev[2], 0), WAIT_OBJECT_0);

    EXPECT_EQ(WaitForMultipleObjects(0, ev, FALSE, 0), WAIT_FAILED);
    {
        SWaitLimit limit(0);  // a finite time-out ends at once, without sleeping
        EXPECT_EQ(WaitForSingleObject(ev[0], 60000), WAIT_TIMEOUT);
    }
    for (HANDLE h : ev) CloseHandle(h);
}

TEST(Threads, ExitCodeIsStillActiveUntilTheRoutineReturns) {
    struct Ctx {
        HANDLE go;
        DWORD id;
    } ctx{CreateEventA(nullptr, FALSE, FALSE, nullptr), 0};
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, [](void* p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        c->id = GetCurrentThreadId();
        WaitForSingleObject(c->go, INFINITE);
        return 42;
    }, &ctx, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_ABOVE_NORMAL);
    SetEvent(ctx.go);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(ctx.id, id);
    EXPECT_FALSE(platform::ThreadHasQueue(id)) << "an ended thread's queue is gone";
    EXPECT_FALSE(PostThreadMessageA(id, WM_USER, 0, 0));
    CloseHandle(t);
    CloseHandle(ctx.go);
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

// A wait on a thread ends when its routine returns, before the thread has torn itself down;
// the leak check at exit stops every thread, and one still tearing itself down crashes it.
TEST(Threads, EndedThreadsAreGoneOnceJoined) {
    std::atomic<int> torn{0};
    SProbeArgs args{CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr), &torn};
    std::vector<HANDLE> threads;
    // No routine returns before the last thread is made: CreateThread joins the threads that
    // ended before it, and a probe holds its thread until `release`.
    for (int i = 0; i < 4; ++i)
        threads.push_back(CreateThread(nullptr, 0, [](void* p) -> DWORD {
            auto* a = static_cast<SProbeArgs*>(p);
            WaitForSingleObject(a->go, INFINITE);
            t_probe.release = a->release;
            t_probe.torn = a->torn;
            return 0;
        }, &args, 0, nullptr));
    SetEvent(args.go);
    for (HANDLE t : threads) {
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
        CloseHandle(t);
    }
    EXPECT_EQ(torn.load(), 0) << "the waits end when the routines return, before the teardown";
    SetEvent(args.release);
    platform::JoinEndedThreads();
    EXPECT_EQ(torn.load(), 4) << "every ended thread has finished its teardown";
    CloseHandle(args.release);
    CloseHandle(args.go);
}

// The loader-thread protocol: requests as registered thread messages worked in order, a
// "wait" request answered once everything before it is done, and WM_QUIT to stop.
TEST(ThreadMessages, RequestsAreWorkedInOrderAndAnsweredToTheRequester) {
    const UINT created = RegisterWindowMessageA("MTResMngrThreadCreate");
    const UINT load = RegisterWindowMessageA("MTResMngrLoadRes");
    const UINT wait = RegisterWindowMessageA("MTResMngrWaitLoad");
    const UINT done = RegisterWindowMessageA("MTResMngrLoadComplete");
    EXPECT_GE(created, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("mtresmngrloadres"), load);
    EXPECT_NE(load, wait);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);

    struct Ctx {
        DWORD creator;
        std::vector<WPARAM> loaded;
    } ctx{GetCurrentThreadId(), {}};
    DWORD worker = 0;
    HANDLE t = CreateThread(nullptr, 0, [](void* p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        const UINT created = RegisterWindowMessageA("MTResMngrThreadCreate");
        const UINT load = RegisterWindowMessageA("MTResMngrLoadRes");
        const UINT wait = RegisterWindowMessageA("MTResMngrWaitLoad");
        const UINT done = RegisterWindowMessageA("MTResMngrLoadComplete");
        while (!PostThreadMessageA(c->creator, created, 0, 0)) {
        }
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0) {
            if (m.message == load) c->loaded.push_back(m.wParam);
            if (m.message == wait) PostThreadMessageA(static_cast<DWORD>(m.wParam), done, 0, 0);
        }
        return static_cast<DWORD>(m.wParam);
    }, &ctx, 0, &worker);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(platform::ThreadHasQueue(worker)) << "posts may go to the thread at once";

    MSG m;
    // Unrelated messages of this thread stay queued while it waits for one kind.
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 9, 0, 0);
    ASSERT_EQ(GetMessageA(&m, nullptr, created, created), TRUE);
    for (WPARAM i = 1; i <= 3; ++i) ASSERT_TRUE(PostThreadMessageA(worker, load, i, 0));
    ASSERT_TRUE(PostThreadMessageA(worker, wait, GetCurrentThreadId(), 0));
    ASSERT_EQ(GetMessageA(&m, nullptr, done, done), TRUE);
    EXPECT_EQ(ctx.loaded, (std::vector<WPARAM>{1, 2, 3}));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 9, WM_USER + 9, PM_REMOVE));

    ASSERT_TRUE(PostThreadMessageA(worker, WM_QUIT, 5, 0));
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 5u);
    CloseHandle(t);
}

TEST(ThreadMessages, PostsToMissingOrFullQueuesFail) {
    EXPECT_FALSE(PostThreadMessageA(0x7FFFFFF0, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);

    int posted = 0;
    while (PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0) && posted < 20000) ++posted;
    EXPECT_EQ(posted, 10000);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// A terminated thread counts as ended at once; one waiting for messages is let out of its loop.
TEST(Threads, TerminateEndsTheWaitAndReleasesAMessageLoop) {
    struct Ctx {
        HANDLE ready;
        HANDLE left;
    } ctx{CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    HANDLE t = CreateThread(nullptr, 0, [](void* p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        SetEvent(c->ready);
        MSG m;
        while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        }
        SetEvent(c->left);
        return 1;
    }, &ctx, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(ctx.ready, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(TerminateThread(t, 77));
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(ctx.left, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 77u) << "the routine's own result does not replace the given code";
    CloseHandle(t);
    CloseHandle(ctx.ready);
    // The thread may still be finishing: the events stay alive until it has set them.
    CloseHandle(ctx.left);
}

TEST(CriticalSections, AreRecursiveAndExcludeOtherThreads) {
    struct Ctx {
        CRITICAL_SECTION cs;
        long counter = 0;
    } ctx;
    InitializeCriticalSection(&ctx.cs);
    EnterCriticalSection(&ctx.cs);
    EnterCriticalSection(&ctx.cs);
    EXPECT_TRUE(TryEnterCriticalSection(&ctx.cs));
    LeaveCriticalSection(&ctx.cs);
    LeaveCriticalSection(&ctx.cs);
    LeaveCriticalSection(&ctx.cs);

    auto work = [](void* p) -> DWORD {
        auto* c = static_cast<Ctx*>(p);
        for (int i = 0; i < 20000; ++i) {
            EnterCriticalSection(&c->cs);
            long v = c->counter;
            c->counter = v + 1;
            LeaveCriticalSection(&c->cs);
        }
        return 0;
    };
    HANDLE threads[4];
    for (HANDLE& h : threads) h = CreateThread(nullptr, 0, work, &ctx, 0, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ctx.counter, 80000);
    for (HANDLE h : threads) CloseHandle(h);
    DeleteCriticalSection(&ctx.cs);

    volatile LONG n = 5;
    EXPECT_EQ(InterlockedIncrement(&n), 6);
    EXPECT_EQ(InterlockedDecrement(&n), 5);
    EXPECT_EQ(InterlockedExchange(&n, 9), 5);
    EXPECT_EQ(InterlockedCompareExchange(&n, 1, 8), 9);
    EXPECT_EQ(InterlockedCompareExchange(&n, 1, 9), 9);
    EXPECT_EQ(n, 1);
}

// A handle closed once is gone, also while the object lives on behind it (here a running
// thread): a second close or any other call fails instead of freeing it under the thread.
TEST(Handles, ClosedHandleOfARunningThreadIsRefused) {
    static HANDLE s_go;
    s_go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, [](void*) -> DWORD {
        WaitForSingleObject(s_go, INFINITE);
        return 7;
    }, nullptr, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(CloseHandle(t));
    EXPECT_FALSE(CloseHandle(t));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(t, &code));
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_FAILED);
    EXPECT_FALSE(TerminateThread(t, 1));

    // The thread still runs to its end on its own reference.
    SetEvent(s_go);
    while (platform::ThreadHasQueue(id)) std::this_thread::yield();
    CloseHandle(s_go);
}
