/*
 * Keeps a table of factory functions and a map that gives each id text its index, or slot, in that
 * table. Registration stores the factory and reports the slot; creation goes by slot straight to
 * the table and calls the factory found there. Both structures live in one registry object, and
 * slots are handed out from 0 up in order of registration. The standard registrations come before
 * the two process-wide allocators are created, because these are made through slot variables
 * filled just before.
 */
#include "engine/InterfaceRegistry.h"

#include <cstdlib>
#include <new>

#include "engine/Allocator.h"
#include "engine/Archive.h"
#include "engine/FileManager.h"
#include "engine/Log.h"
#include "engine/NameMap.h"

namespace {

// The registry is built on first use, so that registrations made from any static
// initialiser still find it ready.
struct SRegistry {
    int iCount = 0;
    InterfaceFactory* pFactories = nullptr;
    CNameMap Map{4, true};
    ~SRegistry() { std::free(pFactories); }
};

SRegistry& Registry() {
    static SRegistry registry;
    return registry;
}

}  // namespace

// The first id gets slot 0 and the next new one slot 1; registering the first again overwrites
// entry 0 and leaves the count at 2. A null pSlot is allowed when the caller has no use for the
// number.
void RegisterInterfaceFactory(int* pSlot, InterfaceFactory factory, const char* idText) {
    XTRY
    SRegistry& r = Registry();
    SNameID key = MakeNameID(idText);
    int pos = r.Map.Find(key);
    if (pos >= 0) {
        int slot = r.Map.GetValue(pos);
        if (pSlot) *pSlot = slot;
        r.pFactories[slot] = factory;
        return;
    }
    int slot = r.iCount;
    if (pSlot) *pSlot = slot;
    // The table is reallocated to exactly one more entry per new id.
    auto* table = static_cast<InterfaceFactory*>(std::malloc(sizeof(InterfaceFactory) * (slot + 1)));
    // The old table is still in place here, so a failed allocation leaves the table, the count and
    // the map as they were.
    if (!table) throw std::bad_alloc();
    for (int i = 0; i < slot; ++i) table[i] = r.pFactories[i];
    table[slot] = factory;
    std::free(r.pFactories);
    r.pFactories = table;
    r.iCount = slot + 1;
    r.Map.Insert(MakeNameID(idText), slot);
    XCATCH("RegisterInterfaceFactory")
}

IInterface* CreateInterface(int slot) {
    SRegistry& r = Registry();
    // After a reset the count is 0, so this test also turns away slots that callers still keep,
    // and the null table is not read.
    if (slot < 0 || slot >= r.iCount) return nullptr;
    InterfaceFactory factory = r.pFactories[slot];
    return factory ? factory() : nullptr;
}

// An index of -2 means not looked up yet. A miss is cached as well: the id then holds -1 and is
// not searched again, even if it is registered later.
int ResolveInterfaceSlot(SNameID& id) {
    if (id.iID != -2) return id.iID;
    SRegistry& r = Registry();
    int pos = r.Map.Find(id);
    id.iID = pos >= 0 ? r.Map.GetValue(pos) : -1;
    return id.iID;
}

SNameID GetInterfaceName(int slot) {
    SRegistry& r = Registry();
    SNameID name;
    // The map is keyed by id, so the way back from a slot is a walk over its entries. Each new id
    // gets a slot of its own, so the first match is the only one.
    for (int i = 0; i < r.Map.GetCount(); ++i) {
        if (r.Map.GetValue(i) == slot) {
            name = r.Map.GetKey(i);
            break;
        }
    }
    return name;
}

int GetInterfaceCount() { return Registry().iCount; }

void ResetInterfaceRegistry() {
    SRegistry& r = Registry();
    std::free(r.pFactories);
    r.pFactories = nullptr;
    r.iCount = 0;
    // The map has to be emptied along with the table, or a known id would lead the next
    // registration to write into a table that is gone.
    r.Map.Init(4);
}

int g_iSlot_IMemoryAllocator = -1;
int g_iSlot_IObjectAllocator = -1;
int g_iSlot_IFileManager = -1;
int g_iSlot_IArchive = -1;
int g_iSlot_StdMemoryAllocator = -1;
int g_iSlot_StdObjectAllocator = -1;
int g_iSlot_ListMemoryAllocator = -1;
int g_iSlot_TreeMemoryAllocator = -1;
int g_iSlot_FileArchive = -1;

IMemoryAllocator* g_pMemoryAllocator = nullptr;
IMemoryAllocator* g_pTreeAllocator = nullptr;

void RegisterStandardInterfaces() {
    XTRY
    RegisterInterfaceFactory(&g_iSlot_IMemoryAllocator, CreateStdMemoryAllocator, "IGUID_IMemoryAllocator");
    RegisterInterfaceFactory(&g_iSlot_IObjectAllocator, CreateStdObjectAllocator, "IGUID_IObjectAllocator");
    RegisterInterfaceFactory(&g_iSlot_IFileManager, CreateStdFileManager, "IGUID_IFileManager");
    RegisterInterfaceFactory(&g_iSlot_IArchive, CreateArchive, "IGUID_IArchive");
    // This id shares its factory with IGUID_IMemoryAllocator but has its own slot, so giving one
    // of them another factory leaves the other unchanged.
    RegisterInterfaceFactory(&g_iSlot_StdMemoryAllocator, CreateStdMemoryAllocator, "IGUID_StdMemoryAllocator");
    RegisterInterfaceFactory(&g_iSlot_StdObjectAllocator, CreateStdObjectAllocator, "IGUID_StdObjectAllocator");
    RegisterInterfaceFactory(&g_iSlot_ListMemoryAllocator, CreateListMemoryAllocator, "IGUID_ListMemoryAllocator");
    RegisterInterfaceFactory(&g_iSlot_TreeMemoryAllocator, CreateTreeMemoryAllocator, "IGUID_TreeMemoryAllocator");
    RegisterInterfaceFactory(&g_iSlot_FileArchive, CreateArchive, "IGUID_FileArchive");

    // On a repeated call the pointers still own allocators, which would leak if they were simply
    // overwritten.
    ReleaseStandardInterfaces();
    g_pMemoryAllocator = static_cast<IMemoryAllocator*>(CreateInterface(g_iSlot_IMemoryAllocator));
    if (g_pMemoryAllocator) g_pMemoryAllocator->Init(102400, 204800);
    g_pTreeAllocator = static_cast<IMemoryAllocator*>(CreateInterface(g_iSlot_TreeMemoryAllocator));
    if (g_pTreeAllocator) g_pTreeAllocator->Init(131072, 131072);
    XCATCH("RegisterStandardInterfaces")
}

// Deleting null does nothing, so this may run before anything was created, or twice.
void ReleaseStandardInterfaces() {
    delete g_pTreeAllocator;
    g_pTreeAllocator = nullptr;
    delete g_pMemoryAllocator;
    g_pMemoryAllocator = nullptr;
}
