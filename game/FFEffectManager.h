#pragma once
// The force-feedback effects of the table "Feedback": each record names an effect file
// (field "Filename", below the base folder; see game/FFEffectFile.h), and the manager holds
// one effect made from it on the joystick's force-feedback device, in record order.
#include <cstdint>

#include "engine/DBManager.h"
#include "platform/Haptic.h"

struct SFFEffectRecord {
    char szFilename[260];
};

// One effect on the device; without one, starting and stopping answer E_FAIL.
class CFFEffect {
public:
    CFFEffect(platform::IHapticDevice* device, int effect) : m_pDevice(device), m_iEffect(effect) {}
    virtual ~CFFEffect();
    CFFEffect(const CFFEffect&) = delete;
    CFFEffect& operator=(const CFFEffect&) = delete;

    HRESULT Start(DWORD iterations);
    HRESULT Stop();
    bool HasEffect() const;

private:
    platform::IHapticDevice* m_pDevice;
    int m_iEffect;
};

class CFFEffectManager : public CDBManager {
public:
    CFFEffectManager();
    ~CFFEffectManager() override;
    SNameID GetGUID() override { return MakeGUID("CFFEffectManager"); }
    int GetObjectSize() override { return sizeof(*this); }

    // Binds the table, then makes an effect per record on the input device's force-feedback
    // device (none without one). Effects are released by Done, before the device goes.
    bool Init(const SNameID& tableName) override;
    void Done() override;
    // The holder of the record with that id; null when the id is not in the table.
    CFFEffect* GetFFEffect(SNameID& id);
    int GetHolderCount() const { return m_Holders.GetCount(); }

private:
    CFFEffect* MakeEffect(const char* fileName, platform::IHapticDevice* device);

    SFFEffectRecord m_DefaultRecord;
    CRecordTable m_Records;
    CXArray<CFFEffect*> m_Holders;
};

// A file name from the table stays below the base folder: relative, without drive, "." or
// ".." parts.
bool IsSafeDataPath(const char* path);
