#pragma once
// The game's registration of every component id, in the order that fixes their slots.
//
// Each id has a row of (id text, slot variable, factory). A row with a
// null factory keeps its id's place (and so its slot), and creating it yields null, which
// runs the caller's failure path.
#include "engine/InterfaceRegistry.h"
#include "objects/WorldSlots.h"

struct SInterfaceRow {
    const char* szID;
    int* pSlot;
    InterfaceFactory pfnFactory;
};

// The standard registrations, then every row of the game's table; the world's ids are
// registered right after "IGUID_IMusic".
void RegisterGameInterfaces();
// The world, physics, object-manager and object ids.
void RegisterWorldInterfaces();

// The rows, in registration order (for tests and diagnostics). The world's rows are a table
// of their own, registered where the game's table holds a row with a null id.
const SInterfaceRow* GetGameInterfaceRows(int* pCount);
const SInterfaceRow* GetWorldInterfaceRows(int* pCount);

// Slot variables of the game's ids ("IGUID_" + the name after g_iSlot_). "IGUID_IFileManager"
// shares g_iSlot_IFileManager with the standard registration.
#define VELKOR_GAME_SLOTS(X)                                                                   \
    X(IInput) X(IFileHandler) X(IGraphicInterface) X(IModelInstance) X(IPhysShapeModel)        \
    X(IScript) X(IUI) X(IControl) X(IGroupControl) X(IWindow) X(ITabPage) X(IEdit) X(IMusic)  \
    X(DBDataSet) X(IDBDataSet) X(IDataBase) X(DataBaseBIN) X(IMediaPlayer) X(INetClient)      \
    X(CEscUI) X(CMainUI) X(CRaceUI) X(CBoxUI) X(CStartScreenUI) X(CAutorsScreenUI)            \
    X(CNewPlayerScreenUI) X(CRoadSelectScreenChampUI) X(CRoadSelectScreenNetUI)               \
    X(CGliderSelectScreenNetUI) X(CFinishScreenNetUI) X(CNetScreenUI)                          \
    X(CNetPlayerListScreenUI) X(CRoadSelectScreenQuickUI) X(CGliderSelectScreenUI)            \
    X(CFinishScreenSingleUI) X(CFinishScreenBackgroundUI) X(CReplayShowScreenUI)               \
    X(CGameMenuScreenUI) X(CPlayerSelectScreenUI) X(CDialogScreenUI) X(CSelectModScreenUI)    \
    X(CRecordScreenUI) X(COptionScreenUI) X(CHTMLScreenUI) X(ITextDB) X(IScriptManager)       \
    X(ICockpit) X(IRecords) X(CNetRecords)

#define VELKOR_DECLARE_SLOT(name) extern int g_iSlot_##name;
VELKOR_GAME_SLOTS(VELKOR_DECLARE_SLOT)
#undef VELKOR_DECLARE_SLOT
