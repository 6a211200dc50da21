/*
 * Fills the interface registry at start-up and connects the lower layers to the game through
 * hooks. Two static tables pair an id string with a slot variable and a factory; RegisterRows
 * walks a table and hands its rows to the registry in order. RegisterGameInterfaces registers the
 * standard interfaces first, then the game table, whose null row pulls in the world table
 * part-way. After that it installs the hooks, whose lambdas capture nothing and look up the
 * current world through globals when they run. Order matters, because a later row can take over an
 * id registered earlier.
 */
#include "game/RegisterInterfaces.h"

#include <iterator>

#include "audio/MediaPlayer.h"
#include "audio/SoundMusic.h"
#include "engine/DataBaseBIN.h"
#include "engine/EffectRandom.h"
#include "engine/FileManager.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/ModelManager.h"
#include "engine/Random.h"
#include "game/GameCommands.h"
#include "game/InputConfig.h"
#include "game/NetClientDP.h"
#include "game/NetRecords.h"
#include "game/NetSessionGame.h"
#include "game/Records.h"
#include "game/ScreenServicesGame.h"
#include "game/ProfileActions.h"
#include "legacy_menus/ControlList.h"
#include "legacy_menus/MessageBoxes.h"
#include "legacy_menus/RaceMenu.h"
#include "legacy_menus/SmallControls.h"
#include "legacy_menus/StartMenu.h"
#include "objects/CameraObject.h"
#include "objects/Glider.h"
#include "objects/GliderManager.h"
#include "objects/MainManager.h"
#include "objects/Mech.h"
#include "objects/World.h"
#include "objects/WorldLinks.h"
#include "objects/equipment/EqpManager.h"
#include "game/XqEngine.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "objects/ObjectManager.h"
#include "objects/track/Bonus.h"
#include "objects/track/BoundaryNode.h"
#include "objects/equipment/MissileManager.h"
#include "objects/equipment/MissileObj.h"
#include "objects/track/Explosion.h"
#include "objects/track/Lamp.h"
#include "objects/track/MoveTrap.h"
#include "objects/track/ReplayCamera.h"
#include "objects/track/RoadNode.h"
#include "objects/track/SoundZone.h"
#include "objects/track/Thing.h"
#include "objects/track/SpeedTrial.h"
#include "objects/track/Splinter.h"
#include "objects/track/Trap.h"
#include "resources/ComplexObject.h"
#include "screens/ScreenFactories.h"
#include "resources/GraphicInterface.h"
#include "resources/ModelInstance.h"
#include "resources/ParticleEmitter.h"
#include "graphics/PhysShapeModel.h"
#include "physics/DynamicPhysObject.h"
#include "physics/ForceField.h"
#include "physics/LevityEngine.h"
#include "physics/PhysEngine.h"
#include "physics/SpringAndDamper.h"
#include "world/Environment.h"
#include "physics/StaticPhysObject.h"
#include "physics/WaterEffector.h"
#include "script/Script.h"
#include "script/ScriptManager.h"
#include "script/TextDB.h"
#include "track/RoadEngine2.h"
#include "ui/toolkit/Control.h"
#include "ui/toolkit/GroupControl.h"
#include "ui/toolkit/UI.h"
#include "ui/toolkit/Window.h"
#include "ui/widgets/ModelDrawHook.h"
#include "ui/widgets/ModelView.h"
#include "ui/widgets/OptionControls.h"
#include "presentation/Cockpit.h"

// Builds one global definition by token pasting: the list entry IInput becomes int g_iSlot_IInput
// = -1. The value -1 marks a slot that has not been registered yet, since 0 could be a real index.
#define VELKOR_DEFINE_SLOT(name) int g_iSlot_##name = -1;
// Expands the shared name list once, so the variables whose addresses the two tables take are
// defined here. A name used in a table but missing from the list would have no variable to point
// at.
VELKOR_GAME_SLOTS(VELKOR_DEFINE_SLOT)
#undef VELKOR_DEFINE_SLOT

namespace {

// Rows are registered from top to bottom, so position is part of the meaning. IScript stands at
// index 6 with CreateScript and again at index 48 with CreateGameScript; both rows point to the
// same slot variable, and moving the second above the first would leave CreateScript in force. Ids
// may also share a factory while keeping separate slots, as DBDataSet and IDBDataSet do, or
// IControl and IEdit. The null row at index 14 has to stay a single one, or the world table would
// be registered again.
const SInterfaceRow s_GameRows[] = {
    {"IGUID_IInput", &g_iSlot_IInput, CreateInput},              // CInput
    {"IGUID_IFileManager", &g_iSlot_IFileManager, CreateMFMFileManager},  // replaces the plain one
    {"IGUID_IFileHandler", &g_iSlot_IFileHandler, CreateMFMFileHandler},
    {"IGUID_IGraphicInterface", &g_iSlot_IGraphicInterface, CreateXqGraphicInterface},
    {"IGUID_IModelInstance", &g_iSlot_IModelInstance, CreateModelInstance},
    {"IGUID_IPhysShapeModel", &g_iSlot_IPhysShapeModel, CreatePhysShapeModel},
    {"IGUID_IScript", &g_iSlot_IScript, CreateScript},                 // CScript; replaced below
    {"IGUID_IUI", &g_iSlot_IUI, CreateUI},                             // CUI
    {"IGUID_IControl", &g_iSlot_IControl, CreateControl},              // CControl
    {"IGUID_IGroupControl", &g_iSlot_IGroupControl, CreateGroupControl},  // CGroupControl
    {"IGUID_IWindow", &g_iSlot_IWindow, CreateWindowControl},          // CWindow
    {"IGUID_ITabPage", &g_iSlot_ITabPage, CreateTabPage},              // CTabPage
    {"IGUID_IEdit", &g_iSlot_IEdit, CreateControl},                    // CControl, as IControl
    {"IGUID_IMusic", &g_iSlot_IMusic, CreateSoundMusicOGG},            // CSoundMusicOGG
    {nullptr, nullptr, nullptr},                                       // the world's ids
    {"IGUID_DBDataSet", &g_iSlot_DBDataSet, CreateDBDataSet},
    {"IGUID_IDBDataSet", &g_iSlot_IDBDataSet, CreateDBDataSet},
    {"IGUID_IDataBase", &g_iSlot_IDataBase, CreateDataBaseBIN},
    {"IGUID_DataBaseBIN", &g_iSlot_DataBaseBIN, CreateDataBaseBIN},
    {"IGUID_IMediaPlayer", &g_iSlot_IMediaPlayer, CreateMediaPlayer},  // CMediaPlayer
    {"IGUID_INetClient", &g_iSlot_INetClient, CreateNetClientDP},
    {"IGUID_CEscUI", &g_iSlot_CEscUI, CreateGameMenu},                 // CGameMenu
    {"IGUID_CMainUI", &g_iSlot_CMainUI, CreateStartMenu},              // CStartMenu
    {"IGUID_CRaceUI", &g_iSlot_CRaceUI, CreateRaceMenu},               // CRaceMenu
    {"IGUID_CBoxUI", &g_iSlot_CBoxUI, CreateBoxUI},                    // CBoxUI
    {"IGUID_CStartScreenUI", &g_iSlot_CStartScreenUI, CreateStartScreen},        // CStartScreen
    {"IGUID_CAutorsScreenUI", &g_iSlot_CAutorsScreenUI, CreateAutorsScreen},      // CAutorsScreen
    {"IGUID_CNewPlayerScreenUI", &g_iSlot_CNewPlayerScreenUI, CreateNewPlayerScreen},  // CNewPlayerScreen
    {"IGUID_CRoadSelectScreenChampUI", &g_iSlot_CRoadSelectScreenChampUI, CreateRoadSelectScreenChamp},  // CRoadSelectScreenChamp
    {"IGUID_CRoadSelectScreenNetUI", &g_iSlot_CRoadSelectScreenNetUI, CreateRoadSelectScreenNet},      // CRoadSelectScreenNet
    {"IGUID_CGliderSelectScreenNetUI", &g_iSlot_CGliderSelectScreenNetUI, CreateGliderSelectScreenNet},  // CGliderSelectScreenNet
    {"IGUID_CFinishScreenNetUI", &g_iSlot_CFinishScreenNetUI, CreateFinishScreenNet},              // CFinishScreenNet
    {"IGUID_CNetScreenUI", &g_iSlot_CNetScreenUI, CreateNetScreen},                          // CNetScreen
    {"IGUID_CNetPlayerListScreenUI", &g_iSlot_CNetPlayerListScreenUI, CreateNetPlayerListScreen},      // CNetPlayerListScreen
    {"IGUID_CRoadSelectScreenQuickUI", &g_iSlot_CRoadSelectScreenQuickUI, CreateRoadSelectScreenQuick},  // CRoadSelectScreenQuick
    {"IGUID_CGliderSelectScreenUI", &g_iSlot_CGliderSelectScreenUI, CreateGliderSelectScreen},        // CGliderSelectScreen
    {"IGUID_CFinishScreenSingleUI", &g_iSlot_CFinishScreenSingleUI, CreateFinishScreenSingle},        // CFinishScreenSingle
    {"IGUID_CFinishScreenBackgroundUI", &g_iSlot_CFinishScreenBackgroundUI, CreateFinishScreenBackground},  // CFinishScreenSingleBackground
    {"IGUID_CReplayShowScreenUI", &g_iSlot_CReplayShowScreenUI, CreateShowReplayScreen},            // CShowReplayScreen
    {"IGUID_CGameMenuScreenUI", &g_iSlot_CGameMenuScreenUI, CreateGameMenuScreen},                // CGameMenuScreen
    {"IGUID_CPlayerSelectScreenUI", &g_iSlot_CPlayerSelectScreenUI, CreatePlayerSelectScreen},        // CPlayerSelectScreen
    {"IGUID_CDialogScreenUI", &g_iSlot_CDialogScreenUI, CreateDialogScreen},                    // CDialogScreen
    {"IGUID_CSelectModScreenUI", &g_iSlot_CSelectModScreenUI, CreateSelectModScreen},              // CSelectModScreen
    {"IGUID_CRecordScreenUI", &g_iSlot_CRecordScreenUI, CreateRecordScreen},                    // CRecordScreen
    {"IGUID_COptionScreenUI", &g_iSlot_COptionScreenUI, CreateOptionScreen},                    // COptionScreen
    {"IGUID_CHTMLScreenUI", &g_iSlot_CHTMLScreenUI, CreateHTMLScreen},                        // CHTMLScreen
    {"IGUID_ITextDB", &g_iSlot_ITextDB, CreateTextDB},                               // CTextDB
    {"IGUID_IScriptManager", &g_iSlot_IScriptManager, CreateScriptManager},          // CScriptManager
    {"IGUID_IScript", &g_iSlot_IScript, CreateGameScript},  // CGameScript; replaces CScript, keeps its slot
    {"IGUID_ICockpit", &g_iSlot_ICockpit, CreateCockpit},                            // CCockpit
    {"IGUID_IRecords", &g_iSlot_IRecords, CreateRecords},
    {"IGUID_CNetRecords", &g_iSlot_CNetRecords, CreateNetRecords},
};

// The rows that the null row of s_GameRows stands for. This table must not hold a null row itself:
// RegisterRows would answer it by calling RegisterWorldInterfaces, which walks this same table
// again, and the recursion would not end. IPhysObject and IStaticPhysObject share a factory, so
// asking for the general physics object gives a static one.
const SInterfaceRow s_WorldRows[] = {
    {"IGUID_IRoadEngine", &g_iSlot_IRoadEngine, CreateRoadEngine},         // CRoadEngine2
    {"IGUID_IPhysEngine", &g_iSlot_IPhysEngine, CreatePhysEngine},                  // CPhysEngine
    {"IGUID_IPhysObject", &g_iSlot_IPhysObject, CreateStaticPhysObject},
    {"IGUID_IStaticPhysObject", &g_iSlot_IStaticPhysObject, CreateStaticPhysObject},
    {"IGUID_IDynamicPhysObject", &g_iSlot_IDynamicPhysObject, CreateDynamicPhysObject},
    {"IGUID_ISphereForce", &g_iSlot_ISphereForce, CreateSphereForce},                // CSphereForce
    {"IGUID_ISphereNaprForce", &g_iSlot_ISphereNaprForce, CreateSphereNaprForce},        // CSphereNaprForce
    {"IGUID_ICylinderForce", &g_iSlot_ICylinderForce, CreateCylinderForce},            // CCylinderForce
    {"IGUID_ICylinderNaprForce", &g_iSlot_ICylinderNaprForce, CreateCylinderNaprForce},    // CCylinderNaprForce
    {"IGUID_IConeForce", &g_iSlot_IConeForce, CreateConeForce},                    // CConeForce
    {"IGUID_IBoxForce", &g_iSlot_IBoxForce, CreateBoxForce},                      // CBoxForce
    {"IGUID_ILevityEngine", &g_iSlot_ILevityEngine, CreateLevityEngine},              // CLevityEngine
    {"IGUID_ISpringAndDamper", &g_iSlot_ISpringAndDamper, CreateSpringAndDamper},        // CSpringAndDamper
    {"IGUID_IWaterEffector", &g_iSlot_IWaterEffector, CreateWaterEffector},            // CWaterEffector
    {"IGUID_IObjectList", &g_iSlot_IObjectList, CreateObjectList},         // CObjectList
    {"IGUID_IMainManager", &g_iSlot_IMainManager, CreateMainManager},      // CMainManager
    {"IGUID_IGameObject", &g_iSlot_IGameObject, CreateGameObject},         // CGameObj
    {"IGUID_IDefObjManager", &g_iSlot_IDefObjManager, CreateDefObjManager},  // CDefObjManager
    {"IGUID_ILampManager", &g_iSlot_ILampManager, CreateLampManager},      // CLampManager
    {"IGUID_IThingManager", &g_iSlot_IThingManager, CreateThingManager},  // CThingManager
    {"IGUID_IRoadManager", &g_iSlot_IRoadManager, CreateRoadNodeManager},  // CRoadNodeManager
    {"IGUID_IBoundaryManager", &g_iSlot_IBoundaryManager, CreateBoundaryNodeManager},  // CBoundaryNodeManager
    {"IGUID_IPhysManager", &g_iSlot_IPhysManager, CreatePhysManager},  // CPhysManager
    {"IGUID_IGliderManager", &g_iSlot_IGliderManager, CreateGliderManager},  // CGliderManager
    {"IGUID_IExploManager", &g_iSlot_IExploManager, CreateExploManager},   // CExploManager
    {"IGUID_IMissileManager", &g_iSlot_IMissileManager, CreateMissileManager},  // CMissileManager
    {"IGUID_IAnomalyManager", &g_iSlot_IAnomalyManager, CreateAnomalyManager},  // CAnomalyManager
    {"IGUID_ISplinterManager", &g_iSlot_ISplinterManager, CreateSplinterManager},  // CSplinterManager
    {"IGUID_ISoundZoneManager", &g_iSlot_ISoundZoneManager, CreateSoundZoneManager},  // CSoundZoneManager
    {"IGUID_IMapCoverManager", &g_iSlot_IMapCoverManager, CreateMapCoverManager},  // CMapCoverManager
    {"IGUID_ISpeedTrialManager", &g_iSlot_ISpeedTrialManager, CreateSpeedTrialManager},  // CSpeedTrialManager
    {"IGUID_ITrapManager", &g_iSlot_ITrapManager, CreateTrapManager},      // CTrapManager
    {"IGUID_ICelestialManager", &g_iSlot_ICelestialManager, CreateCelestialManager},  // CCelestialManager
    {"IGUID_IMoveTrapManager", &g_iSlot_IMoveTrapManager, CreateMoveTrapManager},  // CMoveTrapManager
    {"IGUID_IBonusManager", &g_iSlot_IBonusManager, CreateBonusManager},   // CBonusManager
    {"IGUID_IReplayCameraManager", &g_iSlot_IReplayCameraManager, CreateReplayCameraManager},  // CReplayCameraManager
    {"IGUID_ILampObject", &g_iSlot_ILampObject, CreateLampObj},            // CLampObj
    {"IGUID_IThingObject", &g_iSlot_IThingObject, CreateThingObj},  // CThingObj
    {"IGUID_IRoadNodeObject", &g_iSlot_IRoadNodeObject, CreateRoadNodeObj},  // CRoadNodeObj
    {"IGUID_IBoundaryNodeObject", &g_iSlot_IBoundaryNodeObject, CreateBoundaryNodeObj},  // CBoundaryNodeObj
    {"IGUID_IGliderObject", &g_iSlot_IGliderObject, CreateGliderObject},   // CGliderObj
    {"IGUID_IExploObject", &g_iSlot_IExploObject, CreateExploObj},         // CExploObj
    {"IGUID_IMissileObject", &g_iSlot_IMissileObject, CreateMissileObj},    // CMissileObj
    {"IGUID_IAnomalyObject", &g_iSlot_IAnomalyObject, CreateAnomalyObj},  // CAnomalyObj
    {"IGUID_ISplinterObject", &g_iSlot_ISplinterObject, CreateSplinterObj},  // CSplinterObj
    {"IGUID_ISoundZoneObject", &g_iSlot_ISoundZoneObject, CreateSoundZoneObj},  // CSoundZoneObj
    {"IGUID_IMapCoverObject", &g_iSlot_IMapCoverObject, CreateMapCoverObj},  // CMapCoverObj
    {"IGUID_ISpeedTrialObject", &g_iSlot_ISpeedTrialObject, CreateSpeedTrialObj},  // CSpeedTrialObj
    {"IGUID_ITrapObject", &g_iSlot_ITrapObject, CreateTrapObj},            // CTrapObj
    {"IGUID_ICelestialObject", &g_iSlot_ICelestialObject, CreateCelestialObj},  // CCelestialObj
    {"IGUID_IMoveTrapObject", &g_iSlot_IMoveTrapObject, CreateMoveTrapObj},  // CMoveTrapObj
    {"IGUID_IBonusObject", &g_iSlot_IBonusObject, CreateBonusObj},         // CBonusObj
    {"IGUID_IReplayCameraObject", &g_iSlot_IReplayCameraObject, CreateReplayCameraObj},  // replay camera object
    {"IGUID_ICameraObject", &g_iSlot_ICameraObject, CreateCameraObject},  // CCameraObject2
    {"IGUID_IPhysTest", &g_iSlot_IPhysTest, CreatePhysTestObj},  // CPhysTestObj
    {"IGUID_ITreeManager", &g_iSlot_ITreeManager, CreateTreeManager},      // CTreeManager
    {"IGUID_INetStream", &g_iSlot_INetStream, CreateNetStream},            // CNetStream
};

// Takes the table as an array reference, so the row count N comes from the type and no end marker
// is needed. That leaves a null id free to serve as the world marker. The pointers returned by the
// two row getters have lost their size and can't be passed here.
template <size_t N>
void RegisterRows(const SInterfaceRow (&rows)[N]) {
    for (const SInterfaceRow& row : rows) {
        // A null id means "insert the world table here", not "end of table"; the loop goes on with
        // the rows after it. The continue keeps the marker's null slot and null factory away from
        // the registry.
        if (!row.szID) {
            RegisterWorldInterfaces();
            continue;
        }
        // The slot is passed by address so that the registration can fill in the variable, which
        // starts at -1. Code that reads a g_iSlot_ variable before this step still sees -1.
        RegisterInterfaceFactory(row.pSlot, row.pfnFactory, row.szID);
    }
}

}  // namespace

// Reached through the null row during game registration, and also callable alone. It adds only the
// world rows: no standard interfaces, no game rows and no hooks.
void RegisterWorldInterfaces() {
    XTRY
    RegisterRows(s_WorldRows);
    XCATCH("RegisterWorldInterfaces")
}

// The full set-up, meant to run before anything creates a game interface or draws through the
// hooks. No world has to exist yet, because the hooks that need one fetch it at each call and cope
// with a null pointer.
void RegisterGameInterfaces() {
    XTRY
    RegisterStandardInterfaces();
    // Has to follow RegisterStandardInterfaces: the file manager row replaces a factory registered
    // there, and in the reverse order the plain one would win.
    RegisterRows(s_GameRows);
    // The installers come after both tables, so an interface they might ask for already has its
    // factory.
    InstallGameCommands();
    InstallScreenServices();
    InstallProfileServices();
    InstallNetSessionHooks();
    // Gives the UI its key names through a function pointer, so the toolkit needs no direct call
    // into the input code.
    SetUIKeyNameHook(GetDIKeyName);
    // The info panels, the carousel's neighbours and the legacy tiles draw their models through
    // the model view.
    SetUIModelDrawHook([](SUIModelDraw& d) {
        // Unpacks the request into the argument order of UIRenderObject. Tint, scale, tilt and
        // camera position come from the caller here, while the legacy drawer below fixes them.
        UIRenderObject(d.model, d.angle, d.rect, d.keepViewport, d.tint, d.scale, d.tilt, d.cameraAbove);
    });
    // The sun's glare goes behind the race's bodies (buildings, gliders, track objects) as well
    // as behind the landscape; the player's own glider never hides it.
    g_Environment.SetSunBlockedTest([](const D3DXVECTOR3& from, const D3DXVECTOR3& direction, float length) {
        // Looked up on every test rather than captured, so the hook follows a change of world and
        // holds no stale pointer.
        CWorld* world = g_WorldLinks.pWorld;
        IPhysEngine* physics = world ? world->GetPhysEngine() : nullptr;
        // Without a world or a physics engine nothing can block the ray, so the sun counts as
        // visible. Past this line world is known to be non-null, because physics could only come
        // from it; the next line relies on that.
        if (!physics) return false;
        IGliderObj* player = world->GetPlayerGlider();
        // The ray call wants somewhere to write the hit point and normal. Both are dropped, as
        // only the yes or no answer matters.
        D3DXVECTOR3 hit, normal;
        // The player's body is passed as the one to leave out of the search. With no player glider
        // the argument is null and no body is left out.
        return physics->RayCollisionFirst(from, direction, length, &hit, &normal, nullptr, player ? player->body : nullptr,
                                          0, -1, 0);
    });
    // Legacy callers supply only a model, a rectangle and an angle; the IUI argument is ignored.
    SetLegacyModelDrawer([](IUI*, const SNameID& model, const RECT& rect, float angle) {
        // The id arrives as const, so a local copy goes to the draw call and the caller's id can't
        // be changed by it.
        SNameID id = model;
        // Fixed values stand in for what legacy callers can't give: the viewport is not kept,
        // every tint channel is at 255, the scale is 1, there is no tilt, and the camera is above.
        UIRenderObject(id, angle, rect, false, 0xFFFFFFFF, 1.0f, 0.0f, true);
    });
    // The legacy money and cargo label reads the player's hold.
    SetLegacyCargoSource([] {
        // Returned exactly as constructed if any link from world to mech to equipment is missing,
        // so the label gets a result even outside a race.
        SLegacyCargo cargo;
        // This hook takes the world from g_XqEngine, whereas the sun test reads g_WorldLinks; both
        // pointers have to be kept up to date for the two hooks to agree.
        CWorld* world = g_XqEngine.m_pWorld;
        CMech* mech = world ? world->GetPlayerMech() : nullptr;
        // Each step passes a null on to the next, so the single test of eqp below covers a missing
        // world, mech or equipment.
        CMechEqp* eqp = mech ? mech->GetMechEqp() : nullptr;
        if (!eqp) return cargo;
        // Set before the glider check, because money belongs to the equipment and not to a glider:
        // a player without one still gets the right sum.
        cargo.fMoney = eqp->cargo.money;
        // A glider item without a record counts as no glider.
        cargo.bHasGlider = eqp->gliderItem.pRecord != nullptr;
        // The weights are asked for only when there is a glider. Otherwise both fields keep their
        // initial values, and bHasGlider tells the reader not to rely on them.
        if (cargo.bHasGlider) {
            cargo.fGoods = eqp->GetGoodsWeight();
            cargo.fMaxGoods = eqp->GetMaxGoodsWeight();
        }
        return cargo;
    });
    // Models load as composite objects. Particles, ambient and weather sounds draw from the
    // effect streams, never from CRandom, so drawing and the sound device leave the race's
    // generator alone; the streams start from CRandom's seed (read, not stepped), and the race
    // preparation seeds them again from its own.
    CModelManager::SetModelLoader(LoadComplexObject);
    // Calling this function again would restart the effect streams from whatever seed CRandom
    // holds at that moment.
    SeedEffectRandom(GetRandom()->GetSeed());
    XCATCH("RegisterGameInterfaces")
}

// Gives read access to the table itself, not a copy; it is static, so the pointer stays valid and
// must not be freed. Readers have to skip the row whose id, slot and factory are null. A search by
// id that stops at the first match finds CreateScript for IScript, although the later row is the
// one in force.
const SInterfaceRow* GetGameInterfaceRows(int* pCount) {
    // The count is optional. It covers the whole array, including the null row and both IScript
    // rows: 52 entries for 50 different ids.
    if (pCount) *pCount = static_cast<int>(std::size(s_GameRows));
    return s_GameRows;
}

// Works like the game getter, but this table has no null row, so its 57 entries can be used
// without a check. The game getter's count does not include them.
const SInterfaceRow* GetWorldInterfaceRows(int* pCount) {
    if (pCount) *pCount = static_cast<int>(std::size(s_WorldRows));
    return s_WorldRows;
}
