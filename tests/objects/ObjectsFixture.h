#pragma once
// A race world for the track-object tests: the registry with the object list, the plain world
// object and the default manager, a manager list, a flat 8 x 8-cell landscape, the log in a
// temporary folder, and the world links pointing at all of it (restored afterwards).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/MemoryStream.h"
#include "objects/MainManager.h"
#include "objects/ObjectList.h"
#include "objects/ObjectManager.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/WorldSlots.h"
#include "scene/LightWare.h"
#include "support/TestSupport.h"
#include "track/ObjectPlacement.h"
#include "world/WorldTestSupport.h"

namespace objtest {

class WorldFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_WorldLinks;
        g_Log.SetFolder(dir.Str().c_str());
        ResetInterfaceRegistry();
        RegisterInterfaceFactory(&g_iSlot_IObjectList, CreateObjectList, "IGUID_IObjectList");
        RegisterInterfaceFactory(&g_iSlot_IGameObject, CreateGameObject, "IGUID_IGameObject");
        RegisterInterfaceFactory(&g_iSlot_IDefObjManager, CreateDefObjManager, "IGUID_IDefObjManager");
        RegisterMore();
        world = std::make_unique<CWorld>();
        world->Init();
        // The flat map's bytes are written once a program: the writer took a third of a case's
        // CPU under the sanitizers, and a suite runs its cases in one process.
        static const std::vector<std::uint8_t> flat =
            worldtest::Bytes(*worldtest::MakeWriter(8, 8, [](int, int) { return 0.0f; }));
        loc = worldtest::LoadFromBytes(flat, false);
        ASSERT_TRUE(loc);
        List().SetLocation(loc.get());
        managers = std::make_unique<CMainManager>();
        g_WorldLinks = SWorldLinks{};
        g_WorldLinks.pWorld = world.get();
        g_WorldLinks.pMainManager = managers.get();
    }
    void TearDown() override {
        // The lamps and blasts that registered lights go with the world: the array must not
        // keep pointing at them for a later test's draw.
        g_LightWare.DisableLights();
        g_LightWare.ClearLights();
        world.reset();
        managers.reset();
        g_WorldLinks = saved;
        ResetInterfaceRegistry();
        g_iSlot_IObjectList = g_iSlot_IGameObject = g_iSlot_IDefObjManager = -1;
    }
    // Further factories of a test.
    virtual void RegisterMore() {}

    CObjectList& List() { return *static_cast<CObjectList*>(world->GetObjectList()); }
    std::vector<CGameObj*> Objects(const char* manager) {
        SObjectListResult r;
        List().GetObjectList(&r, SNameID(manager));
        std::vector<CGameObj*> out(r.pObjects, r.pObjects + r.iCount);
        delete[] r.pObjects;
        return out;
    }
    std::string ErrorLog() const { return testsupport::ReadFile(dir.Path() / "error.log"); }

    testsupport::TempDir dir{"objects"};
    SWorldLinks saved;
    std::unique_ptr<CWorld> world;
    std::unique_ptr<CLocation> loc;
    std::unique_ptr<CMainManager> managers;
};

// An object block in a stream, ready to read.
inline void Rewind(CMemoryStream& s) { s.RewindForRead(); }

}  // namespace objtest
