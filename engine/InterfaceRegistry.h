#pragma once
// The interface registry: every component is created by a factory registered under an id
// ("IGUID_" followed by the interface or class name). Registration writes the id's table
// slot into the caller's slot variable; clients then create by slot, without a text lookup.
//
//     int g_iSlot_IArchive = -1;
//     RegisterInterfaceFactory(&g_iSlot_IArchive, CreateArchive, "IGUID_IArchive");
//     IArchive* a = static_cast<IArchive*>(CreateInterface(g_iSlot_IArchive));
//
// Registering an id again replaces its factory and keeps its slot. A slot whose factory is
// null creates null, like -1 or a slot out of range.
#include "engine/IInterface.h"
#include "engine/NameID.h"

class IMemoryAllocator;

using InterfaceFactory = IInterface* (*)();

void RegisterInterfaceFactory(int* pSlot, InterfaceFactory factory, const char* idText);
IInterface* CreateInterface(int slot);
// The slot of an id, cached in the id's index (an index other than -2 is returned as is).
int ResolveInterfaceSlot(SNameID& id);
// The id registered for a slot; an empty id (index -1) when no id holds it.
SNameID GetInterfaceName(int slot);
// Number of slots (factories) registered so far.
int GetInterfaceCount();

// Creates through the slot and casts to the interface the id promises.
template <class T>
T* CreateInterfaceAs(int slot) {
    return static_cast<T*>(CreateInterface(slot));
}

// The engine's own ids: allocators, the plain file manager and the archive; then creates
// the two process-wide allocators.
void RegisterStandardInterfaces();
// Destroys the two allocators (tree allocator first) and clears their pointers.
void ReleaseStandardInterfaces();

// Slot variables of the standard ids (-1 until registered).
extern int g_iSlot_IMemoryAllocator;
extern int g_iSlot_IObjectAllocator;
extern int g_iSlot_IFileManager;
extern int g_iSlot_IArchive;
extern int g_iSlot_StdMemoryAllocator;
extern int g_iSlot_StdObjectAllocator;
extern int g_iSlot_ListMemoryAllocator;
extern int g_iSlot_TreeMemoryAllocator;
extern int g_iSlot_FileArchive;

// The two allocators that RegisterStandardInterfaces creates (null before and after).
extern IMemoryAllocator* g_pMemoryAllocator;
extern IMemoryAllocator* g_pTreeAllocator;

// For tests: forgets every registration (slot variables are the caller's to reset).
void ResetInterfaceRegistry();
