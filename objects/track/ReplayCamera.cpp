// CReplayCameraManager and CReplayCameraObj.
#include "objects/track/ReplayCamera.h"

#include <new>

CReplayCameraObj::CReplayCameraObj() {
    // Both are set at construction, so they already hold when the object is initialised.
    wantsBody = false;
    drawable = false;
}

CReplayCameraManager::CReplayCameraManager() {
    SReplayCameraRecord& d = DefaultRecord();
    // Each entry ties a member of the default record to its field name and type.
    AddFieldDesc(OBJ_FIELD(d, Type, "Type", ftInteger));
    AddFieldDesc(OBJ_FIELD(d, FOV, "FOV", ftFloat));
}

IInterface* CreateReplayCameraManager() { return new (std::nothrow) CReplayCameraManager(); }
IInterface* CreateReplayCameraObj() { return new (std::nothrow) CReplayCameraObj(); }
