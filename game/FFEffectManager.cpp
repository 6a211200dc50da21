/*
 * Loads the effect files named in a database table and keeps one holder per record for starting
 * and stopping them. Init binds the table, then reads and parses each file and creates its effect
 * on the device. Holders stand at the same index as their records, which is how GetFFEffect gets
 * from an id to a holder. The manager owns the holders, and Done deletes them, so pointers handed
 * out end with Done or the next Init.
 */
#include "game/FFEffectManager.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/FileManager.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/ResourceEngine.h"
#include "game/FFEffectFile.h"

// The device belongs to the input device's joystick: once that is gone, so are its effects.
bool CFFEffect::HasEffect() const {
    // The stored device pointer is only compared here, not dereferenced, so the test also works
    // after the device is gone. Start, Stop and the destructor rely on it before they use the
    // device.
    return m_pDevice && m_iEffect >= 0 && g_pInput && g_pInput->GetForceFeedbackDevice() == m_pDevice;
}

CFFEffect::~CFFEffect() {
    if (HasEffect()) m_pDevice->DestroyEffect(m_iEffect);
}

HRESULT CFFEffect::Start(DWORD iterations) {
    if (!HasEffect()) return E_FAIL;
    return m_pDevice->RunEffect(m_iEffect, iterations) ? S_OK : E_FAIL;
}

HRESULT CFFEffect::Stop() {
    if (!HasEffect()) return E_FAIL;
    return m_pDevice->StopEffect(m_iEffect) ? S_OK : E_FAIL;
}

bool IsSafeDataPath(const char* path) {
    if (!path || !*path) return false;
    if (path[0] == '\\' || path[0] == '/' || std::strchr(path, ':')) return false;
    std::string part;
    for (const char* p = path;; ++p) {
        if (*p == '\\' || *p == '/' || *p == 0) {
            // Runs at each separator and at the final zero. An empty part means a doubled or
            // trailing separator: "ff/jolt.ffe" passes, while "ff//jolt.ffe" and "ff/" fail.
            if (part == "." || part == ".." || part.empty()) return false;
            part.clear();
            if (*p == 0) return true;
        } else {
            part += *p;
        }
    }
}

CFFEffectManager::CFFEffectManager() : m_DefaultRecord{}, m_Records(sizeof(SFFEffectRecord), &m_DefaultRecord), m_Holders(16, 8) {
    XTRY
        SetRecordTable(&m_Records);
        AddFieldDesc(DB_FIELD(SFFEffectRecord, szFilename, "Filename", ftString));
    XCATCH("CFFEffectManager::CFFEffectManager")
}

CFFEffectManager::~CFFEffectManager() {
    Done();
    // m_Records is destroyed before the base class destructor runs, so the base must let go of it
    // here.
    SetRecordTable(nullptr);
}

bool CFFEffectManager::Init(const SNameID& tableName) {
    XTRY
        Done();
        bool result = CDBManager::Init(tableName);
        const int count = GetCount();
        m_Holders.Init(count > 16 ? count : 16, 8);
        platform::IHapticDevice* device =
            g_pInput && g_pInput->HasForceFeedback() ? g_pInput->GetForceFeedbackDevice() : nullptr;
        for (int i = 0; i < count; ++i) {
            const auto* record = static_cast<const SFFEffectRecord*>(m_Records.GetRecord(i));
            // A null is added too when there is no device, because skipping a record would shift
            // the later indexes.
            m_Holders.Add(device && record ? MakeEffect(record->szFilename, device) : nullptr);
        }
        return result;
    XCATCH("CFFEffectManager::Init")
}

CFFEffect* CFFEffectManager::MakeEffect(const char* fileName, platform::IHapticDevice* device) {
    // The length is capped at the field size, as a name filling all 260 bytes has no terminating
    // zero.
    std::string name(fileName, strnlen(fileName, sizeof(SFFEffectRecord::szFilename)));
    if (!IsSafeDataPath(name.c_str())) {
        g_Log.Error("CFFEffectManager::Init effect file \"%s\" is not below the base folder", name.c_str());
        return new CFFEffect(nullptr, -1);
    }
    std::string path = MakeBasePath(name.c_str());
    IFileHandler* file = OpenFileHandler(path.c_str(), true);
    if (!file) {
        g_Log.Error("CFFEffectManager::Init Can`t open %s", path.c_str());
        return new CFFEffect(nullptr, -1);
    }
    int length = file->GetLength();
    std::vector<char> text;
    bool ok = length >= 0 && static_cast<std::size_t>(length) <= kMaxFFEffectFile;
    if (ok) {
        text.resize(static_cast<std::size_t>(length));
        // An empty file skips the read and is refused later by the parser for its missing Kind.
        ok = length == 0 || ReadFully(file, text.data(), length);
    }
    CloseFileHandler(file);
    platform::SHapticEffect effect;
    std::string error;
    if (!ok) error = "too large or unreadable";
    // The parser clears error, so it must not run after a failed read, or the reason set above
    // would be lost.
    if (!ok || !ParseFFEffect(text.data(), text.size(), effect, error)) {
        g_Log.Error("CFFEffectManager::Init %s: %s", path.c_str(), error.c_str());
        return new CFFEffect(nullptr, -1);
    }
    int id = device->CreateEffect(effect);
    // A negative id leaves the holder without a device, so Start and Stop on it return E_FAIL.
    return new CFFEffect(id >= 0 ? device : nullptr, id);
}

void CFFEffectManager::Done() {
    XTRY
        for (int i = 0; i < m_Holders.GetCount(); ++i) {
            delete m_Holders[i];
            m_Holders[i] = nullptr;
        }
        m_Holders.RemoveAll();
    XCATCH("CFFEffectManager::Done")
}

CFFEffect* CFFEffectManager::GetFFEffect(SNameID& id) {
    XTRY
        int index = FindID(id);
        // The upper bound matters when the table has records but the holders have already been
        // released. A null can also come from the slot itself, when Init found no device.
        if (index < 0 || index >= m_Holders.GetCount()) return nullptr;
        return m_Holders[index];
    XCATCH("CFFEffectManager::GetFFEffect")
}
