// CWorld: participants, clock, positions and the stream traffic of one race.
#include "objects/World.h"

#include "objects/CameraObject.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/Archive.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "objects/CameraObject.h"
#include "objects/GameEvents.h"
#include "objects/MainManager.h"
#include "objects/NetStream.h"
#include "objects/ObjectList.h"
#include "objects/ObjectManager.h"
#include "objects/WorldLinks.h"
#include "objects/WorldSlots.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/MechConfig.h"
#include "physics/IPhysEngine.h"
#include "platform/CrtRand.h"
#include "platform/WinTime.h"
#include "script/PilotNames.h"
#include "script/TextDB.h"
#include "track/IRoadEngine.h"

SWorldLinks g_WorldLinks;

SNameID ShownPilotName(const SNameID& id) {
    // A listed opponent is named by a text key ("UNIT_VEGA"); a generated one by its own text.
    CXAnsiString name;
    ITextDB* texts = GetTextDB();
    if (texts && texts->Exists(SNameID(id.szID)) && texts->GetName(SNameID(id.szID), name) && !name.IsEmpty())
        return MakeNameID(name.c_str());
    return MakeNameID(id.szID);
}

namespace {

// Names as the profiles compare them: letter case aside.
bool SameShownName(const SNameID& a, const SNameID& b) {
    const char *x = a.GetText(), *y = b.GetText();
    if (!*x || !*y) return false;
    for (; *x && *y; ++x, ++y)
        if (std::toupper(static_cast<unsigned char>(*x)) != std::toupper(static_cast<unsigned char>(*y))) return false;
    return *x == *y;
}

CMech* DefaultMech() { return new CMech(); }
CWorld::MechFactory s_MechFactory = DefaultMech;
CWorld::ProfileConfigSource s_ProfileConfig = nullptr;

// The glider manager's category.
CObjectManager* GliderManager() {
    if (!g_WorldLinks.pMainManager) return nullptr;
    SNameID gliders("Gliders");
    return g_WorldLinks.pMainManager->FindManager(&gliders);
}

}  // namespace

IInterface* CreateWorld() { return new (std::nothrow) CWorld(); }

void CWorld::SetMechFactory(MechFactory factory) { s_MechFactory = factory ? factory : DefaultMech; }
CMech* CWorld::NewMech() { return s_MechFactory(); }

int CWorld::StreamMode() {
    CNetStream* s = dynamic_cast<CNetStream*>(g_WorldLinks.pStream);
    return s ? s->GetMode() : kNetOff;
}

CWorld::CWorld() : name("undefined") {
    // The pilot-name generator draws from the C runtime generator; the clock layer's time
    // keeps it under the race runner's clock.
    CrtSRand(static_cast<unsigned>(GetTickCount()));
    m_NetBuffer.Reset(10000);
    m_pPlayerMech = NewMech();
    m_Mechs.push_back(m_pPlayerMech);
}

CWorld::~CWorld() {
    DoneWorld();
    delete m_pPhysEngine;
    delete m_pPlayerMech;
}

CGameObj* CWorld::Init() {
    XTRY
    // A camera the list does not hold is the world's own: an Init again replaces it.
    const bool cameraListed = m_pCamera && m_pCamera->exists;
    delete m_pObjectList;
    m_pObjectList = nullptr;
    if (!cameraListed) delete m_pCamera;
    m_pCamera = nullptr;
    delete m_pPhysEngine;
    m_pPhysEngine = nullptr;
    m_pObjectList = CreateInterfaceAs<IObjectList>(g_iSlot_IObjectList);
    m_pPhysEngine = CreateInterfaceAs<IPhysEngine>(g_iSlot_IPhysEngine);
    m_pCamera = dynamic_cast<CGameObj*>(CreateInterface(g_iSlot_ICameraObject));
    m_fWorldTime = 0.0f;
    m_fCountdown = 0.0f;
    return m_pCamera;
    XCATCH("CWorld::Init")
}

void CWorld::DoneWorld() {
    XTRY
    for (size_t i = 1; i < m_Mechs.size(); ++i) delete m_Mechs[i];
    m_Mechs.clear();
    const bool cameraListed = m_pCamera && m_pCamera->exists;
    if (m_pObjectList) m_pObjectList->Purge();
    if (!cameraListed) delete m_pCamera;  // the list destroyed it when it held it
    m_pPlayerGlider = nullptr;
    m_pCamera = nullptr;
    delete m_pObjectList;
    m_pObjectList = nullptr;
    // The player's mech stays; its glider went with the list.
    if (m_pPlayerMech && m_pPlayerMech->GetMechEqp()) m_pPlayerMech->GetMechEqp()->glider = nullptr;
    XCATCH("CWorld::DoneWorld")
}

void CWorld::DestroyPlayer() {
    XTRY
    // The world always holds a player's mech: a blank one takes the place of the destroyed.
    CMech* blank = NewMech();
    for (CMech*& entry : m_Mechs)
        if (entry == m_pPlayerMech) entry = blank;
    delete m_pPlayerMech;
    m_pPlayerMech = blank;
    XCATCH("CWorld::DestroyPlayer")
}

void CWorld::Start() {
    for (CMech* mech : m_Mechs)
        if (mech && mech->Object()) mech->Object()->OnStart();
    if (m_pObjectList) m_pObjectList->MarkNumber();
}

void CWorld::Run(float dt) {
    XTRY
    if (m_fCountdown != 0.0f) {
        m_fCountdown = std::max(m_fCountdown - dt, 0.0f);
        if (m_fCountdown == 0.0f)
            for (CMech* mech : m_Mechs) mech->started = true;
        if (m_fCountdown != 0.0f) return;
    }
    if (g_WorldLinks.pStream) g_WorldLinks.pStream->AddTimeData(m_fWorldTime);
    XTRY
    for (size_t i = 0; i < m_Mechs.size(); ++i) m_Mechs[i]->Run(dt);
    XCATCH("Mechs")
    m_fWorldTime += dt;
    CalcPositions();
    if (static_cast<int>((m_fWorldTime - dt) * 0.05f) < static_cast<int>(m_fWorldTime * 0.05f) && g_WorldLinks.pEvents) {
        char object[32];
        std::strncpy(object, name.szID, 31);
        object[31] = '\0';
        g_WorldLinks.pEvents->OnScriptEvent(object, "OnTen", "");
    }
    XCATCH("CWorld::Run")
}

void CWorld::CalcPositions() {
    XTRY
    if (!m_pPlayerGlider) return;
    int placed = 0;
    for (CMech* mech : m_Mechs) {
        IGliderObj* glider = mech->Object();
        if (!glider) continue;
        if (mech->finished) ++placed;
        else glider->SetPlace(0);
    }
    const int count = static_cast<int>(m_Mechs.size());
    while (placed < count) {
        IGliderObj* chosen = nullptr;
        float best = 0.0f;
        for (CMech* mech : m_Mechs) {
            IGliderObj* glider = mech->Object();
            if (!glider || glider->GetPlace() != 0 || mech->finished) continue;
            const float progress = static_cast<float>(glider->GetLap()) + glider->GetRoadDistance();
            if (progress >= best) {  // equal progress: the later mech wins
                best = progress;
                chosen = glider;
            }
        }
        ++placed;
        if (chosen) chosen->SetPlace(placed);
    }
    XCATCH("CWorld::CalcPositions")
}

int CWorld::GetMechPosition(IGliderObj* glider) {
    XTRY
    return glider ? glider->GetPlace() : -1;
    XCATCH("CWorld::GetMechPosition")
}

CMech* CWorld::FindMechByName(const SNameID& id) {
    for (CMech* mech : m_Mechs)
        if (mech->name == id || mech->displayName == id) return mech;
    return nullptr;
}

bool CWorld::IsMechGlider(const CGameObj* object) {
    if (!object) return false;
    if (m_pPlayerGlider && static_cast<const CGameObj*>(m_pPlayerGlider) == object) return true;
    for (CMech* mech : m_Mechs)
        if (mech && mech->Object() && static_cast<const CGameObj*>(mech->Object()) == object) return true;
    return false;
}

CMech* CWorld::FindMechByNetID(int netId) {
    for (CMech* mech : m_Mechs)
        if (mech->netId == netId) return mech;
    return nullptr;
}

CMech* CWorld::AddGlider(SNameID config, SNameID mechName, int startPosition, int driverParam, int netId) {
    XTRY
    if (startPosition == -1) {
        g_Log.Error("Start position for mech '%s' is fail", mechName.szID);
        return nullptr;
    }
    CMech* mech = NewMech();
    const int mode = StreamMode();
    CNetStream* stream = dynamic_cast<CNetStream*>(g_WorldLinks.pStream);
    bool announced = false;
    if (netId == -1 && stream && (mode == kNetRecord || (mode == kNetLive && stream->IsHost()))) {
        netId = stream->NewNetID();
        SAddMechRecord record{config, mechName, startPosition, driverParam, netId};
        CMemoryStream data;
        data.Reset(sizeof(record));
        data.Write(&record, sizeof(record));
        const SNetHeader header{2, 1, netId, g_NetStreamStats.iFramesSent};
        stream->AddObjectData(&header, &data);
        announced = true;
    }
    mech->netId = netId;
    // The name a participant is added under is the one it shows everywhere (the stage's list, the
    // standings, the results), and it is what a peer's or a replay's add-mech record carries, so
    // every screen shows the same name. Only an unnamed participant gets a made-up one; the draw
    // is taken either way so that the generator's sequence does not depend on the names.
    char pilot[16] = {};
    GenerateRandomName(nullptr, pilot, 0);
    mech->displayName = mechName.IsEmpty() ? MakeNameID(pilot) : ShownPilotName(mechName);
    // The results find the player's row by its name: a pilot who took a listed opponent's name
    // ("Vega") saw that opponent's place and verdict as his own. The opponent races as the second
    // of that name, here and in the replay, which adds it after the player is named.
    if (m_pPlayerMech && SameShownName(mech->displayName, m_pPlayerMech->displayName))
        mech->displayName = MakeNameID((std::string(mech->displayName.GetText()) + " II").c_str());
    mech->CreateMechEqp();
    mech->CreateDriver();
    if (mech->GetMechEqp()) mech->GetMechEqp()->InitConfig(config, false);
    if (IUnitAI* driver = mech->GetDriver()) driver->Move(8);
    mech->name = mechName;
    if (IUnitAI* driver = mech->GetDriver()) driver->SetLevel(g_WorldLinks.iDifficulty, driverParam);
    mech->driverParam = driverParam;
    // A mech joining a race already under way is started at once: the countdown that starts
    // the others has run.
    mech->started = m_fCountdown == 0.0f && m_fWorldTime > 0.0f;
    m_Mechs.push_back(mech);

    CMechEqp* eqp = mech->GetMechEqp();
    if (!eqp || eqp->glider || !g_WorldLinks.pRoadEngine) return mech;
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    D3DXVECTOR3 start(0, 0, 0);
    g_WorldLinks.pRoadEngine->GetCoordFromPosition(start, 0.0f, 0, false);
    m._41 = start.x;
    m._42 = start.y;
    m._43 = start.z + 100.0f;
    CObjectManager* gliders = GliderManager();
    const SNameID noName;
    IGliderObj* glider =
        gliders ? dynamic_cast<IGliderObj*>(gliders->CreateObject(eqp->config.ids[SMechEqp::kGlider], &m._11, nullptr, &noName)) : nullptr;
    if (!glider) return mech;
    eqp->glider = glider;
    if (netId != -1) {
        glider->netId = netId;
        if (announced) {
            glider->NetRegister(true);
        } else {
            glider->sendsState = false;
            glider->remote = true;
        }
    }
    glider->SetMech(mech);
    glider->Breaks(1.0f);
    glider->SetStartPos(startPosition);
    glider->Traction(0.0f);
    return mech;
    XCATCH("CWorld::AddGlider")
}

void CWorld::SetDefaultState() {
    XTRY
    for (size_t i = 1; i < m_Mechs.size(); ++i) delete m_Mechs[i];
    m_Mechs.assign(1, m_pPlayerMech);
    CMech* player = m_pPlayerMech;
    if (player->displayName.IsEmpty()) player->displayName = MakeNameID("PLAYER");
    if (player->name.IsEmpty()) player->name = MakeNameID("PLAYER");
    player->lives = PlayerLivesAtDifficulty(g_WorldLinks.iDifficulty);
    CMechEqp* eqp = player->GetMechEqp();
    CObjectManager* gliders = GliderManager();
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    const SNameID noName;
    IGliderObj* glider = nullptr;
    if (eqp && gliders) {
        // The glider is the one of the configuration record the equipment names; a configuration
        // the table does not hold (tools and replays checked without it) keeps the equipment's copy.
        const SMechEqp* record = nullptr;
        SNameID configId = eqp->configId;
        if (g_EquipmentLinks.pConfigs && !configId.IsEmpty() && g_EquipmentLinks.pConfigs->HasID(configId))
            record = g_EquipmentLinks.pConfigs->GetConfig(configId);
        SNameID gliderId = record ? record->ids[SMechEqp::kGlider] : eqp->config.ids[SMechEqp::kGlider];
        glider = dynamic_cast<IGliderObj*>(gliders->CreateObject(gliderId, &m._11, nullptr, &noName));
    }
    if (glider) {
        eqp->glider = glider;
        const int prefix = g_WorldLinks.pStream ? g_WorldLinks.pStream->GetNetIDPrefix() : 0;
        glider->netId = prefix;
        player->netId = prefix;
        glider->NetRegister(true);
        glider->SetMech(player);
        player->CreateDriver();
        if (IUnitAI* driver = player->GetDriver()) driver->Off();
        glider->SetStartPos(0);
    }
    m_pPlayerGlider = glider;
    // The follow camera targets the player glider from its place and joins the object list in
    // mode 0.
    if (!m_pCamera) m_pCamera = dynamic_cast<CGameObj*>(CreateInterface(g_iSlot_ICameraObject));
    if (auto* camera = dynamic_cast<ICameraObject*>(m_pCamera)) {
        auto* target = dynamic_cast<CGameObj*>(glider);
        camera->SetTarget(target);
        if (target) {
            camera->transform.SetMatrix(&target->transform.matrix._11, true);
            camera->gameTransform = target->gameTransform;
            camera->SetPosition(target->GetPosition());
        }
        if (m_pObjectList && !camera->exists) m_pObjectList->AddObject(camera);
        camera->SetMode(0);
    }
    XCATCH("CWorld::SetDefaultState")
}

void CWorld::SetProfileConfigSource(ProfileConfigSource source) { s_ProfileConfig = source; }

void CWorld::NewPlayer(SNameID config) {
    XTRY
    SNameID first = m_pPlayerMech->name, second = m_pPlayerMech->displayName;
    CMech* mech = NewMech();
    for (CMech*& entry : m_Mechs)
        if (entry == m_pPlayerMech) entry = mech;
    if (m_Mechs.empty()) m_Mechs.push_back(mech);
    delete m_pPlayerMech;
    m_pPlayerMech = mech;
    mech->Setup(false, 5, 1, 1);
    mech->name = first.IsEmpty() ? MakeNameID("PLAYER") : first;
    mech->displayName = second.IsEmpty() ? MakeNameID("PLAYER") : second;
    mech->SetMechEqp(new CMechEqp());
    if (config.szID[0] == '\0') {
        g_Log.Error("Config '%s' not found", config.szID);
        if (s_ProfileConfig) config = s_ProfileConfig();
        if (config.szID[0] == '\0') return;
    }
    mech->GetMechEqp()->InitConfig(config, true);
    XCATCH("CWorld::NewPlayer")
}

void CWorld::SendNetData() {
    const int mode = StreamMode();
    if (mode == kNetReplay || mode == kNetOff) return;
    if (m_pObjectList) m_pObjectList->SetNetData();
    if (g_WorldLinks.pStream) g_WorldLinks.pStream->SendFrame();
}

void CWorld::GetNetData() {
    XTRY
    const int mode = StreamMode();
    INetStream* stream = g_WorldLinks.pStream;
    if (!stream || mode == kNetRecord || mode == kNetOff) return;
    if (stream->IsEnd()) return;
    // The frames read are applied even when they reach the end of the recording (or stop at a
    // damaged frame): the last frames hold the late finishes, which a play otherwise lost.
    stream->GetData(m_fWorldTime);
    CMemoryStream* frame = stream->GetFrameBuffer();
    frame->SetPosition(0);
    float time = m_fWorldTime;
    std::int32_t channel;
    SNetHeader header;
    while (stream->PeekData(&channel, 4)) {
        if (channel == 0) {
            if (!stream->LoadNetData(&header, &m_NetBuffer)) break;
            LoadNetObject(m_NetBuffer, header, time);
        } else if (channel == 1) {
            struct {
                std::int32_t channel;
                float time;
            } record;
            if (!stream->ReadData(&record, 8)) break;
            time = record.time;
        } else if (channel == 2) {
            if (!stream->LoadNetData(&header, &m_NetBuffer)) break;
            LoadNetMech(m_NetBuffer, header, time);
        } else {
            // Damage or a foreign sender: nothing after an unknown channel can be framed.
            DropForeignNetRecord("CWorld::GetNetData record of unknown channel %d at byte %d; the rest of its frame "
                                 "dropped",
                                 channel, frame->GetPosition());
            break;
        }
    }
    frame->SetPosition(0);
    XCATCH("CWorld::GetNetData")
}

void CWorld::RecordRace() {
    XTRY
    INetStream* stream = g_WorldLinks.pStream;
    if (!stream || StreamMode() != kNetRecord) return;
    CMemoryStream data;
    data.Reset(8);
    data.WriteValue(m_iLapCount);
    const std::int32_t difficulty = g_WorldLinks.iDifficulty;
    data.WriteValue(difficulty);
    const SNetHeader header{2, kRaceRecordKind, 0, g_NetStreamStats.iFramesSent};
    stream->AddObjectData(&header, &data);
    XCATCH("CWorld::RecordRace")
}

void CWorld::LoadNetMech(CMemoryStream& buffer, const SNetHeader& header, float) {
    XTRY
    if (header.iKind == kRaceRecordKind) {
        // Only a recording holds the race record; a peer's would set our race's laps.
        if (StreamMode() == kNetLive) {
            RefuseNetRecord("CWorld::LoadNetMech race record from a peer (net id 0x%08X); dropped",
                            static_cast<unsigned>(header.iNetID));
            return;
        }
        std::int32_t laps = 0;
        if (!buffer.ReadChecked(laps) || laps < 1 || laps > kMaxRecordedLaps) {
            RefuseNetRecord("CWorld::LoadNetMech race record refused (lap count %d, %d bytes)", laps, buffer.GetRemaining());
            return;
        }
        m_iLapCount = laps;
        // The recorded difficulty sets the played race's rules: the player's lives (the first
        // frame, before any kill) and the respawn delays.
        std::int32_t difficulty = -1;
        if (buffer.GetRemaining() == 0) return;
        if (!buffer.ReadChecked(difficulty) || difficulty < 0 || difficulty > 3) {
            RefuseNetRecord("CWorld::LoadNetMech race record's difficulty refused (%d)", difficulty);
            return;
        }
        g_WorldLinks.iDifficulty = difficulty;
        if (m_pPlayerMech) m_pPlayerMech->lives = PlayerLivesAtDifficulty(difficulty);
        return;
    }
    if (header.iKind != 1) {
        DropForeignNetRecord("CWorld::LoadNetMech record of unknown kind %d (net id 0x%08X); dropped", header.iKind,
                             static_cast<unsigned>(header.iNetID));
        return;
    }
    if (static_cast<int>(m_Mechs.size()) >= kMaxRecordMechs) {
        RefuseNetRecord("CWorld::LoadNetMech add-mech record refused: the race holds %d gliders already (net id 0x%08X)",
                        static_cast<int>(m_Mechs.size()), static_cast<unsigned>(header.iNetID));
        return;
    }
    SAddMechRecord record{SNameID(), SNameID(), -1, 0, -1};
    if (buffer.GetRemaining() < static_cast<std::int32_t>(sizeof(record))) {
        RefuseNetRecord("CWorld::LoadNetMech add-mech record too short (%d of 84 bytes, net id 0x%08X)",
                    buffer.GetRemaining(), static_cast<unsigned>(header.iNetID));
        return;
    }
    buffer.ReadChecked(record.config);    // terminated, looked up again
    buffer.ReadChecked(record.mechName);
    buffer.ReadChecked(record.startPosition);
    buffer.ReadChecked(record.driverParam);
    buffer.ReadChecked(record.netId);
    // The glider is the sender's: the record's id is the one its header carries, and one glider
    // per id (a second would leave the first's replicas without their mech).
    if (record.netId != header.iNetID || record.netId == -1 || FindMechByNetID(record.netId)) {
        RefuseNetRecord("CWorld::LoadNetMech add-mech record refused: net id 0x%08X (header 0x%08X) is not new",
                        static_cast<unsigned>(record.netId), static_cast<unsigned>(header.iNetID));
        return;
    }
    CMech* mech = AddGlider(record.config, record.mechName, record.startPosition, record.driverParam, record.netId);
    // A computer opponent served by the host: its state comes from there, so no driver of ours
    // steers it (nor draws from the race's generator). A replay's mechs keep theirs idle.
    if (mech && StreamMode() == kNetLive)
        if (IUnitAI* driver = mech->GetDriver()) driver->Off();
    XCATCH("CWorld::LoadNetMech")
}

void CWorld::LoadNetObject(CMemoryStream& buffer, const SNetHeader& header, float time) {
    XTRY
    if (!m_pObjectList) return;
    switch (header.iKind) {
    case 1:
    case 3:
        if (CGameObj* o = m_pObjectList->CreateNetObject(&header, &buffer)) o->LoadNetData(&header, &buffer, time);
        break;
    case 2:
    case 4:
    case 5:
    case 6:
    case 7: {
        CGameObj* o = m_pObjectList->GetObjectByNetID(header.iNetID, SNameID(kAllObjectManager));
        if (!o) break;
        // Only the owner speaks for an object (damage aside): what this machine sends for is its
        // own, and a racer's glider stays while its mech lives (the mech and the race frame hold it).
        if (o->sendsState && !o->remote && header.iKind != 6) {  // damage comes from whoever dealt it
            DropForeignNetRecord("CWorld::LoadNetObject record kind %d for '%s' (net id 0x%08X), which is ours; dropped",
                                 header.iKind, o->recordId.szID, static_cast<unsigned>(header.iNetID));
            break;
        }
        if (header.iKind == 2 && IsMechGlider(o)) {
            DropForeignNetRecord("CWorld::LoadNetObject delete of the racer's glider '%s' (net id 0x%08X); dropped",
                                 o->recordId.szID, static_cast<unsigned>(header.iNetID));
            break;
        }
        o->LoadNetData(&header, &buffer, time);
        if (header.iKind == 4)
            if (CObjectList* list = dynamic_cast<CObjectList*>(m_pObjectList)) list->RemoveFromNetList(o);
        break;
    }
    default:
        DropForeignNetRecord("CWorld::LoadNetObject record of unknown kind %d (net id 0x%08X); dropped", header.iKind,
                             static_cast<unsigned>(header.iNetID));
        break;
    }
    XCATCH("CWorld::LoadNetObject")
}

void CWorld::SaveGame(IArchive* archive) {
    XTRY
    if (!archive) return;
    CMemoryStream s;
    s.Reset(50000);
    XTRY
    const std::int32_t count = static_cast<std::int32_t>(m_Mechs.size());
    s.WriteValue(count);
    for (CMech* mech : m_Mechs) mech->SaveToStream(s);
    archive->WriteEntry(SNameID("Mech"), s);
    XCATCH("Mech")
    s.SetPosition(0);
    XTRY
    if (m_pObjectList) m_pObjectList->SaveToStream(&s);
    archive->WriteEntry(SNameID("Objects"), s);
    XCATCH("Objects")
    s.SetPosition(0);
    XTRY
    s.Write(m_szPlayerEqp, 32);
    archive->WriteEntry(SNameID("PlayerEqp"), s);
    XCATCH("PlayerEqp")
    s.SetPosition(0);
    XTRY
    s.WriteValue(m_fWorldTime);
    archive->WriteEntry(SNameID("World"), s);
    XCATCH("World")
    s.SetPosition(0);
    XTRY
    const std::uint8_t night = m_bNightLight ? 1 : 0;
    s.WriteValue(night);
    archive->WriteEntry(SNameID("Settings"), s);
    XCATCH("Settings")
    XCATCH("CWorld::SaveGame")
}

void CWorld::LoadGame(IArchive* archive) {
    XTRY
    if (!archive) return;
    CMemoryStream s;
    s.Reset(50000);
    if (archive->IsEntry(SNameID("Mech")) && archive->ReadEntry(SNameID("Mech"), s)) {
        std::int32_t count = 0;
        // Each mech record is at least its two ids; a count beyond what the entry holds is damage.
        if (s.ReadCount(count, 72, 64) && count > 0) {
            for (size_t i = 1; i < m_Mechs.size(); ++i) delete m_Mechs[i];
            m_Mechs.assign(1, m_pPlayerMech);
            m_pPlayerMech->LoadFromStream(s);
            for (int i = 1; i < count; ++i) {
                CMech* mech = NewMech();
                mech->LoadFromStream(s);
                m_Mechs.push_back(mech);
            }
        }
    }
    if (archive->IsEntry(SNameID("Objects")) && archive->ReadEntry(SNameID("Objects"), s) && m_pObjectList)
        m_pObjectList->LoadFromStream(&s);
    if (archive->IsEntry(SNameID("PlayerEqp")) && archive->ReadEntry(SNameID("PlayerEqp"), s)) {
        if (s.ReadChecked(m_szPlayerEqp, 32)) m_szPlayerEqp[31] = '\0';
    }
    if (archive->IsEntry(SNameID("World")) && archive->ReadEntry(SNameID("World"), s)) {
        float t;
        if (s.ReadChecked(t)) m_fWorldTime = t;
    }
    if (archive->IsEntry(SNameID("Settings")) && archive->ReadEntry(SNameID("Settings"), s)) {
        std::uint8_t night = 0;
        if (s.ReadChecked(night)) m_bNightLight = night != 0;
    }
    XCATCH("CWorld::LoadGame")
}

bool CWorld::IsExternalCamera() {
    const auto* camera = dynamic_cast<const CCameraObject2*>(m_pCamera);
    return !(m_pPlayerGlider && camera && camera->IsViewFromGlider());
}
