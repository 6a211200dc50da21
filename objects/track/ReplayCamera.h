#pragma once
// Replay cameras: fixed camera posts on a track. They draw nothing and take part in nothing;
// the menus' background replay cuts between them and the race's finish shows the one named
// "CAMERA_FINISH". Their record gives the camera kind and the field of view.
#include <cstdint>

#include "objects/ObjectManager.h"

struct SReplayCameraRecord : SGameObjRecord {
    std::int32_t Type = 1;
    float FOV = 54.0f;
};

class CReplayCameraObj : public CGameObj {
public:
    CReplayCameraObj();
    SNameID GetGUID() override { return MakeGUID("IReplayCameraObject"); }
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }
};

class CReplayCameraManager : public CCategoryManager<SReplayCameraRecord> {
public:
    CReplayCameraManager();
    SNameID GetGUID() override { return MakeGUID("IReplayCameraManager"); }
};

IInterface* CreateReplayCameraManager();
IInterface* CreateReplayCameraObj();
