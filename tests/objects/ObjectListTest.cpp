// The object list: activation by distance, visibility lists, PreDraw order, deletions
// (during a run, and more than the deferred array holds), queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "ObjectsFixture.h"
#include "engine/Options.h"
#include "engine/MemoryStream.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "objects/WorldLinks.h"
#include "scene/RenderCamera.h"
#include "world/WorldTestSupport.h"

namespace {

// Records what the list calls on it.
class ProbeObj : public CGameObj {
public:
    void Run(float) override {
        ++runs;
        if (onRun) onRun(this);
    }
    void ApplyPhysState() override { ++physSwitches; }
    void PreDraw() override { log->push_back(this); }
    void Draw() override { ++draws; }
    void ProcessDelete(IGameObj* deleted) override { announced.push_back(deleted); }

    int runs = 0, physSwitches = 0, draws = 0;
    std::function<void(ProbeObj*)> onRun;
    std::vector<IGameObj*> announced;
    std::vector<CGameObj*>* log = nullptr;
};

class ObjectListTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedOptions = g_EngineOptions;
        g_EngineOptions.iVisibleRadius = 100;  // activation radius 1100, view distance 1000
        g_EngineOptions.fModelQuality = 1.0f;
        loc = worldtest::LoadFromBytes(worldtest::Bytes(*worldtest::MakeWriter(8, 8, [](int, int) { return 0.0f; })),
                                       false);
        ASSERT_TRUE(loc);
        std::vector<CLocation::SVisibleCell> cells;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) cells.push_back({0.0f, x, y});
        loc->SetVisibleCells(cells.data(), static_cast<int>(cells.size()));
        list.SetLocation(loc.get());
        camera.SetDirection(D3DXVECTOR3(0, 1, 0));
        camera.SetPosition(D3DXVECTOR3(2000, 2000, 50));
        camera.Apply(true);
        list.SetCamera(&camera);
    }
    void TearDown() override {
        list.Purge();
        g_EngineOptions = savedOptions;
    }
    ProbeObj* Add(float x, float y, float radius = 5.0f, bool needsRun = true) {
        auto* o = new ProbeObj();
        o->transform.SetPosition(D3DXVECTOR3(x, y, 50));
        o->radius = radius;
        o->needsRun = needsRun;
        o->log = &preDrawLog;
        list.AddObject(o);
        return o;
    }
    SEngineOptions savedOptions;
    std::unique_ptr<CLocation> loc;
    CRenderCamera camera;
    CObjectList list;
    std::vector<CGameObj*> preDrawLog;
};

TEST_F(ObjectListTest, ActivationByDistance) {
    struct Case {
        const char* what;
        float dx;
        bool needsRun, movingBody, alwaysActive;
        bool runs;
    } const cases[] = {
        {"near", 500, true, false, false, true},
        {"just inside", 1099.9f, true, false, false, true},
        {"exactly at the radius is off", 1100, true, false, false, false},
        {"always active far away", 3000, true, false, true, true},
        {"no work, no moving body: never run", 10, false, false, false, false},
        {"moving body without work: listed, not run", 10, false, true, false, false},
    };
    camera.SetPosition(D3DXVECTOR3(0, 100, 50));
    for (const Case& c : cases) {
        ProbeObj* o = Add(c.dx, 100, 5.0f, c.needsRun);
        o->movingBody = c.movingBody;
        o->alwaysActive = c.alwaysActive;
        o->bodyFollowsActivation = true;
        list.UpdateObjectInList(o);
        list.Run(0.02f);
        EXPECT_EQ(o->runs, c.runs ? 1 : 0) << c.what;
        EXPECT_EQ(o->bodyEnabled, c.runs) << c.what;
        EXPECT_EQ(o->physSwitches, c.runs ? 1 : 0) << c.what;
        list.DeleteObject(o, true);
    }
    // Moving out of range switches the body off once.
    ProbeObj* o = Add(500, 100);
    o->bodyFollowsActivation = true;
    list.Run(0.02f);
    o->transform.SetPosition(D3DXVECTOR3(1200, 100, 50));
    list.Run(0.02f);
    list.Run(0.02f);
    EXPECT_EQ(o->runs, 1);
    EXPECT_FALSE(o->bodyEnabled);
    EXPECT_EQ(o->physSwitches, 2);
}

TEST_F(ObjectListTest, VisibilityLists) {
    enum Where { kVisible, kInvisible, kNone };
    struct Case {
        const char* what;
        float x, y, radius;
        bool drawable, hidden;
        Where where;
    } const cases[] = {
        {"ahead", 2000, 2300, 5, true, false, kVisible},
        {"behind", 2000, 1700, 5, true, false, kInvisible},
        {"beside, near for its size", 2006, 2000, 4, true, false, kVisible},
        {"beyond the view distance", 2000, 3100, 5, true, false, kNone},
        {"ahead but not drawable", 2000, 2300, 5, false, false, kInvisible},
        {"hidden", 2000, 2300, 5, true, true, kNone},
    };
    for (const Case& c : cases) {
        ProbeObj* o = Add(c.x, c.y, c.radius);
        o->drawable = c.drawable;
        o->hidden = c.hidden;
        list.CheckVisibility(false);
        const bool inVisible = list.GetVisible().Find(o) >= 0, inInvisible = list.GetInvisible().Find(o) >= 0;
        EXPECT_EQ(inVisible, c.where == kVisible) << c.what;
        EXPECT_EQ(inInvisible, c.where == kInvisible) << c.what;
        list.Render();
        EXPECT_EQ(o->draws, c.where == kVisible ? 1 : 0) << c.what;
        list.DeleteObject(o, true);
    }
}

TEST_F(ObjectListTest, ExtraSphereAndSeveralCellsListOnce) {
    // Centre behind the camera, its first extra sphere ahead: visible through the sphere.
    ProbeObj* big = Add(2000, 1500, 700);
    big->extraSphereCount = 1;
    big->extraSpheres[0] = SExtraSphere{true, 100.0f, {2000, 2400, 50}};
    // A static object spreading over four cells (on a cell corner).
    ProbeObj* corner = Add(1920, 2560, 30);
    int cells = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (auto* n = loc->GetCellObjects(x, y)->GetHead(); n; n = n->pNext) cells += n->pItem == corner;
    ASSERT_EQ(cells, 4);
    list.CheckVisibility(false);
    int seen = 0;
    for (int i = 0; i < list.GetVisible().iCount; ++i) seen += list.GetVisible().aItems[i] == corner;
    EXPECT_EQ(seen, 1);
    EXPECT_GE(list.GetVisible().Find(big), 0);
    // Farthest first.
    for (int i = 0; i + 1 < list.GetVisible().iCount; ++i)
        EXPECT_GE(list.GetVisible().aItems[i]->distanceFactor, list.GetVisible().aItems[i + 1]->distanceFactor);
}

// A moving object flown past the map's edge is in no cell; the camera following it sees no
// cell either. It is still drawn, and radius searches reaching past the edge still find it.
TEST_F(ObjectListTest, AnObjectPastTheMapsEdgeIsSeenAndFound) {
    ProbeObj* o = Add(2000, 5000);
    ProbeObj* still = Add(2000, 4900, 5.0f, false);  // a static object at the edge, for contrast
    o->SetPosition(D3DXVECTOR3(2000, 5400, 50));     // the map ends at 5120
    ASSERT_TRUE(o->cellEntries.empty());
    for (const float cameraY : {5000.0f, 5390.0f}) {
        camera.SetPosition(D3DXVECTOR3(2000, cameraY, 50));
        camera.Apply(true);
        list.CheckVisibility(false);
        EXPECT_GE(list.GetVisible().Find(o), 0) << cameraY;
        list.Render();
    }
    EXPECT_EQ(o->draws, 2);
    SRadiusResult r;
    const D3DXVECTOR3 edge(2000, 5300, 50), inside(2000, 3000, 50);
    list.GetObjectsInRadius(&edge, 150, SNameID(kAllObjectManager), &r);
    EXPECT_EQ(r.iCount, 1);
    EXPECT_GE(r.Find(o), 0);
    list.GetObjectsInRadius(&inside, 150, SNameID(kAllObjectManager), &r);
    EXPECT_EQ(r.iCount, 0);
    // Back on the map it is entered again.
    o->SetPosition(D3DXVECTOR3(2000, 4950, 50));
    EXPECT_FALSE(o->cellEntries.empty());
    list.GetObjectsInRadius(&edge, 400, SNameID(kAllObjectManager), &r);
    EXPECT_EQ(r.iCount, 2);
    EXPECT_GE(r.Find(still), 0);
}

TEST_F(ObjectListTest, PreDrawKeysAndPlayerFirst) {
    ProbeObj* far = Add(2000, 2600);
    ProbeObj* near = Add(2000, 2200);
    ProbeObj* behind = Add(2000, 1800);  // 200 away: key 3 x f^2 puts it after the 400-away one
    ProbeObj* player = Add(2000, 2900);
    for (ProbeObj* o : {far, near, player}) o->preDrawVisible = true;
    behind->preDrawInvisible = true;
    list.SetPlayerObject(player);
    list.CheckVisibility(true);
    const std::vector<CGameObj*> expected = {player, near, behind, far};
    EXPECT_EQ(preDrawLog, expected);
    const int n = list.GetPreDraw().iCount;
    for (int i = 0; i < n; ++i) {
        const CGameObj* o = list.GetPreDraw().aItems[i];
        const float f = o->distanceFactor;
        EXPECT_FLOAT_EQ(list.GetPreDrawKey(i), o == behind ? 3 * f * f : f * f);
    }
}

TEST_F(ObjectListTest, FullArraysKeepOneSlotFree) {
    // 3000 drawable objects ahead: the visible list stops at 2999.
    for (int i = 0; i < 3000; ++i) Add(1910.0f + (i % 60) * 3.0f, 2400.0f + (i / 60) * 8.0f, 5.0f, false);
    list.CheckVisibility(false);
    EXPECT_EQ(list.GetVisible().iCount, CObjectList::kVisibleCapacity - 1);
}

TEST_F(ObjectListTest, DeletionsDuringRun) {
    ProbeObj* a = Add(2000, 2100);
    ProbeObj* b = Add(2000, 2200);
    ProbeObj* c = Add(2000, 2300);
    ProbeObj* watcher = Add(2000, 2400, 5, false);
    watcher->watchesDeletions = true;
    b->notifyOnDelete = true;
    // a deletes itself and, at once, the object after it; c still runs in the same walk.
    a->onRun = [&](ProbeObj* self) {
        list.DeleteObject(self, false);
        list.DeleteObject(b, true);
    };
    list.Run(0.02f);
    EXPECT_EQ(c->runs, 1);
    EXPECT_EQ(list.GetObjectCount(SNameID(kAllObjectManager), SNameID(kAllObject)), 2);
    ASSERT_EQ(watcher->announced.size(), 1u);
    list.Run(0.02f);  // packs a
    EXPECT_EQ(list.GetAllList().GetCount(), 2);
    EXPECT_EQ(c->runs, 2);
}

TEST_F(ObjectListTest, DeferredOverflowIsStillAnnounced) {
    ProbeObj* watcher = Add(2000, 2100, 5, false);
    watcher->watchesDeletions = true;
    std::vector<ProbeObj*> doomed;
    for (int i = 0; i < 600; ++i) {
        ProbeObj* o = Add(2000, 2200, 1, false);
        o->notifyOnDelete = true;
        doomed.push_back(o);
    }
    for (ProbeObj* o : doomed) list.DeleteObject(o, false);
    EXPECT_EQ(list.GetDeferred().iCount, CObjectList::kDeferredCapacity - 1);
    list.Pack();
    // Every deletion reached the watcher before the objects went (ASan catches a late one).
    std::set<IGameObj*> seen(watcher->announced.begin(), watcher->announced.end());
    EXPECT_EQ(seen.size(), 600u);
    EXPECT_EQ(list.GetAllList().GetCount(), 1);
}

TEST_F(ObjectListTest, QueriesByNameNumberNetIdAndRadius) {
    ProbeObj* a = Add(2000, 2000);
    a->nameId = MakeNameID("GATE");
    a->managerId = MakeNameID("Lamps");
    a->netId = 0x03000001;
    EXPECT_EQ(list.FindObject(MakeNameID("GATE"), SNameID(kAllObjectManager)), a);
    EXPECT_EQ(list.FindObject(MakeNameID("GATE"), MakeNameID("Trap")), nullptr);
    EXPECT_EQ(list.FindObject(SNameID(), SNameID(kAllObjectManager)), nullptr);
    EXPECT_EQ(list.FindObjectByKey(a->number, MakeNameID("Lamps")), a);
    EXPECT_EQ(list.GetObjectByNetID(0x03000001, MakeNameID("Lamps")), a);
    EXPECT_EQ(list.GetObjectByNetID(0x03000001, MakeNameID("Trap")), nullptr);
    EXPECT_EQ(list.GetObjectByNetID(-1, SNameID(kAllObjectManager)), nullptr);
    for (int i = 0; i < 60; ++i) Add(2010, 2010, 1);
    SRadiusResult r;
    const D3DXVECTOR3 centre(2000, 2000, 50);
    list.GetObjectsInRadius(&centre, 50, SNameID(kAllObjectManager), &r);
    EXPECT_EQ(r.iCount, 50);
    list.GetObjectsInRadius(&centre, 50, MakeNameID("Lamps"), &r);
    EXPECT_EQ(r.iCount, 1);
    // Centres and radii from a damaged replay: far outside the landscape, infinite or NaN, they
    // find nothing and convert nothing out of range (UBSan ends the run otherwise).
    const float far = 5.84e19f, inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const struct {
        D3DXVECTOR3 centre;
        float radius;
    } wild[] = {{{far, far, 0}, 50}, {{-far, 2000, 0}, 50}, {{nan, 2000, 50}, 50}, {{inf, -inf, 0}, 50}};
    for (const auto& w : wild) {
        list.GetObjectsInRadius(&w.centre, w.radius, SNameID(kAllObjectManager), &r);
        EXPECT_EQ(r.iCount, 0);
    }
    for (float radius : {far, inf, nan}) {
        list.GetObjectsInRadius(&centre, radius, MakeNameID("Lamps"), &r);
        EXPECT_LE(r.iCount, 1);
    }
    list.DeleteObject(a, false);  // invisible to queries until packed
    EXPECT_EQ(list.FindObject(MakeNameID("GATE"), SNameID(kAllObjectManager)), nullptr);
}

}  // namespace

namespace {

class RunCounter : public CGameObj {
public:
    void Run(float) override { ++runs; }
    int runs = 0;
};

class ObjectListInWorld : public objtest::WorldFixture {};

// Which objects run is part of the race: the world's camera object decides, whatever the
// drawing's camera (which a headless run never moves) says.
TEST_F(ObjectListInWorld, ObjectsRunNearTheWorldsCameraObjectNotTheDrawingCamera) {
    const SEngineOptions saved = g_EngineOptions;
    g_EngineOptions.iVisibleRadius = 100;  // activation radius 1100
    const CRenderCamera savedCamera = g_RenderCamera;
    auto* camera = new CGameObj();
    camera->transform.SetPosition(D3DXVECTOR3(0, 0, 50));
    world->SetCamera(camera);
    auto* near = new RunCounter();
    near->transform.SetPosition(D3DXVECTOR3(500, 0, 50));
    near->needsRun = true;
    auto* far = new RunCounter();
    far->transform.SetPosition(D3DXVECTOR3(5000, 0, 50));
    far->needsRun = true;
    List().AddObject(near);
    List().AddObject(far);
    g_RenderCamera.SetPosition(D3DXVECTOR3(5000, 0, 50));
    List().Run(0.02f);
    EXPECT_EQ(near->runs, 1);
    EXPECT_EQ(far->runs, 0);
    g_RenderCamera = savedCamera;
    g_EngineOptions = saved;
}

}  // namespace

// An activation record takes over an object nobody holds, found by its number: in a live race a
// moving one only (a peer never speaks for the track's fixed objects); a replay, the recording
// machine's own word, takes the fixed ones too (its bonuses and turrets once stayed local and
// every record of theirs was refused into the error log). Every honest peer announces the fixed
// objects it activates, so a live race drops those quietly: a refusal is logged only for a
// take-over of an object somebody holds.
TEST_F(ObjectListTest, ActivationTakesOverFixedObjectsOnlyInAReplay) {
    struct Case {
        int mode;
        bool movingBody, held, taken, logged;
    } const cases[] = {{kNetLive, true, false, true, false},    {kNetLive, false, false, false, false},
                       {kNetReplay, true, false, true, false},  {kNetReplay, false, false, true, false},
                       {kNetRecord, false, false, false, false}, {kNetLive, false, true, false, false},
                       {kNetLive, true, true, false, true}};
    const SWorldLinks savedLinks = g_WorldLinks;
    CNetStream stream;
    g_WorldLinks.pStream = &stream;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " moving " << c.movingBody);
        stream.SetMode(c.mode);
        ProbeObj* o = Add(2000, 2300);
        o->number = 7;
        o->movingBody = c.movingBody;
        if (c.held) {
            o->netId = 0x02000007;  // this machine's own, sending its state
            o->sendsState = true;
        }
        const std::int32_t number = 7;
        CMemoryStream body;
        body.AttachRead(&number, sizeof(number));
        const SNetHeader activation{0, 3, 42, 0};
        const long refusals = GetNetRecordRefusals().iSeen;
        EXPECT_EQ(list.CreateNetObject(&activation, &body), c.taken ? o : nullptr);
        EXPECT_EQ(o->netId, c.taken ? 42 : (c.held ? 0x02000007 : -1));
        EXPECT_EQ(o->remote, c.taken);
        EXPECT_EQ(GetNetRecordRefusals().iSeen - refusals, c.logged ? 1 : 0);
        o->sendsState = false;
        list.DeleteObject(o, true);
    }
    g_WorldLinks = savedLinks;
}
