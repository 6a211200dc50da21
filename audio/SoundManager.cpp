/*
 * Plays the game's sounds through numbered sources, which are slots holding a request, a set of
 * parameters and, while they sound, an object borrowed from the sound's container. Game calls
 * change only the slot and put its handle on a queue; ApplySettings, meant to run once a frame,
 * walks that queue, picks which sources get a voice, and starts, fades and frees them. Sound
 * records come from a table that InitMngr must load first, and the containers are loaded and
 * dropped through the resource manager's MT_ hooks. Slots and queue are shared with the loader
 * thread, so code that issues, frees or stops sources takes the recursive m_SourceLock.
 */
#include "audio/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/EffectRandom.h"
#include "engine/EventTrace.h"
#include "engine/Log.h"
#include "platform/WinTime.h"

CSoundManager* g_pSoundManager = nullptr;

namespace {

// Ids of 29 characters or more leave no room for ".nn" in the 31 of an id.
constexpr std::size_t kSynonymIdLimit = 29;
// The suffix is written with two digits, so 99 is the highest number that still takes three
// characters: an id of 28 characters plus ".99" fills the 31 exactly.
constexpr int kMaxSynonyms = 99;

const char* StatusName(int status) {
    switch (status) {
        case SndSrcPlay: return "SndSrcPlay";
        case SndSrcFadeIn: return "SndSrcFadeIn";
        case SndSrcFadeOut: return "SndSrcFadeOut";
        default: return "SndSrcStop";
    }
}

// Builds the table id of the n-th variant of a sound: "horn" and 3 give "horn.03". InitMngr counts
// variants with it and the lookups rebuild the same names, so the format has to match the ids in
// the table.
SNameID SynonymID(const char* id, int n) {
    char text[48];
    std::snprintf(text, sizeof(text), "%s.%02d", id, n);
    return SNameID(text);
}

}  // namespace

// m_Sources has one element more than kMaxSources because handles run from 1 and index it
// directly. Element 0 is never issued, which lets TakeSlot return 0 for a full table.
CSoundManager::CSoundManager()
    : m_bInitialised(false),
      m_fMasterVolume(1.0f),
      m_iLimit(10),
      m_uLastTick(0),
      m_uElapsed(0),
      m_DefaultRecord{},
      m_Records(sizeof(SSoundRecord), &m_DefaultRecord),
      m_Queue(16, 8),
      m_Sources(kMaxSources + 1),
      m_iUsed(0),
      m_iCursor(0) {
    m_DefaultRecord.fVolume = 1.0f;
    SetRecordTable(&m_Records);
    using R = SSoundRecord;
    // Only these three fields are described to the table here. fHearDist and iSynonyms are not
    // table fields; InitMngr derives them after loading.
    AddFieldDesc(DB_FIELD(R, fVolume, "Volume", ftFloat));
    AddFieldDesc(DB_FIELD(R, b3DSound, "3DSound", ftBoolean));
    AddFieldDesc(DB_FIELD(R, fMinDist, "MinDist", ftFloat));
    m_2DList.reserve(16);
}

CSoundManager::~CSoundManager() {
    XTRY
        // The loader goes first, so that nothing loads while the containers are purged; the
        // containers go before the device that made their buffers.
        CMTResourceManager::Done();
        // Unlike the qualified call above, which reaches the base class, this ends in the
        // manager's own Done: slots are cleared first, then the resources are purged.
        DoneMngr();
        CSound::Done();
        // The global is cleared only if it still points here, so destroying another manager leaves
        // the current one reachable.
        if (g_pSoundManager == this)
            g_pSoundManager = nullptr;
    XCATCH_END("CSoundManager::~CSoundManager")
}

// ---------------------------------------------------------------- life cycle

bool CSoundManager::InitSnd(const SSoundFormat& format) {
    XTRY
        m_bInitialised = CSound::Init(format);
        SetFactors(D3DXVECTOR3(1.0f, 1.0f, 1.0f));
        return m_bInitialised;
    XCATCH("CSoundManager::InitSnd")
}

// Takes over a DirectSound device and primary buffer that already exist, where InitSnd has CSound
// set them up from a format. Both set the factors even when the device call failed and report that
// failure through the result.
bool CSoundManager::InitSndFrom(IDirectSound8* sound, IDirectSoundBuffer8* primary) {
    XTRY
        m_bInitialised = CSound::Attach(sound, primary);
        SetFactors(D3DXVECTOR3(1.0f, 1.0f, 1.0f));
        return m_bInitialised;
    XCATCH("CSoundManager::InitSndFrom")
}

// Loads the sound table and fills in the derived record fields. It can be called again: Done first
// drops the sources and resources of the old table, whose indices would mean other sounds in the
// new one.
void CSoundManager::InitMngr(const char* tableName) {
    XTRY
        Done();
        CMTResourceManager::Init(SNameID(tableName), 1);
        m_Queue.Init(20, 20);
        const int count = GetCount();
        for (int i = 0; i < count; ++i) {
            SSoundRecord* r = GetRecord(i);
            if (!r)
                continue;
            // The hearing distance is ten times the minimum distance: a MinDist of 5 is heard up
            // to 50. AddSndSrc and MT_LoadResource repeat this factor, so a change here has to be
            // made there too.
            r->fHearDist = r->fMinDist * 10.0f;
            r->iSynonyms = 0;
            const char* id = GetItem(i).id.szID;
            if (std::strlen(id) >= kSynonymIdLimit)
                continue;
            // Variants must be numbered from .01 without a gap, as the count stops at the first
            // missing id: with .01, .02 and .04 in the table iSynonyms becomes 2 and .04 is never
            // picked as a variant.
            for (int n = 1; n <= kMaxSynonyms; ++n) {
                SNameID synonym = SynonymID(id, n);
                if (FindID(synonym) < 0)
                    break;
                r->iSynonyms = n;
            }
        }
    XCATCH("CSoundManager::InitMngr")
}

// Forgets all sources and then purges the loaded sounds, keeping the table's records. Because the
// slots are cleared before the purge, no slot still holds an object when the containers go, and
// handles given out earlier no longer pass the validity check.
void CSoundManager::Done() {
    XTRY
        {
            std::lock_guard<std::recursive_mutex> lock(m_SourceLock);
            for (SSndSrc& s : m_Sources)
                s = SSndSrc();
            m_iUsed = 0;
            m_iCursor = 0;
            while (m_Queue.GetCount() > 0)
                m_Queue.RemoveAt(m_Queue.GetCount() - 1);
            m_SilentStarts.clear();
        }
        // Outside the source lock: the purge waits for the loader, which may be unloading.
        Purge();
    XCATCH("CSoundManager::Done")
}

// Does the work of Done and also zeroes the records. The volume becomes 0 as well, not the default
// of 1, so the table has to be loaded again before sounds are played.
void CSoundManager::DoneMngr() {
    XTRY
        Done();
        for (int i = 0; i < m_Records.GetCount(); ++i)
            std::memset(m_Records.GetRecord(i), 0, sizeof(SSoundRecord));
    XCATCH("CSoundManager::DoneMngr")
}

// ---------------------------------------------------------------- slots and the queue

bool CSoundManager::IsValidHandle(int handle) const {
    if (handle < 1 || handle > kMaxSources)
        return false;
    const SSndSrc& s = m_Sources[handle];
    // Being in use is not enough: the id must carry a table index, or be -2 with a name that is
    // not empty. An id left at -1 makes the handle invalid.
    return s.bUsed && (s.id.iID >= 0 || (s.id.iID == -2 && s.id.szID[0] != 0));
}

// Turns a handle into its slot, or null. It has a side effect ApplySettings relies on: an invalid
// handle still marked as queued is taken off the queue, so that loop can go on without advancing
// its position.
SSndSrc* CSoundManager::Valid(int handle) {
    if (IsValidHandle(handle))
        return &m_Sources[handle];
    if (handle >= 1 && handle <= kMaxSources && m_Sources[handle].bQueued)
        RemoveFromQueue(handle);
    return nullptr;
}

// Issues the slot after the cursor and then moves the cursor so that the slot behind it is free
// again. Call it with m_SourceLock held, as AddSndSrc does; it returns 0 when the table is full.
int CSoundManager::TakeSlot() {
    if (m_iUsed >= kMaxSources)
        return 0;
    // The slot after the cursor is free whenever the table is not full.
    const int handle = m_iCursor + 1;
    m_Sources[handle] = SSndSrc();
    m_Sources[handle].bUsed = true;
    ++m_iUsed;
    m_iCursor = handle;
    // Looks for the next free slot, wrapping to the head once the end is reached. The search ends
    // only because at least one slot is free, hence the test; when the table has just filled up,
    // ReleaseSlot sets the cursor instead.
    if (m_iUsed < kMaxSources) {
        for (;;) {
            while (m_iCursor < kMaxSources && m_Sources[m_iCursor + 1].bUsed)
                ++m_iCursor;
            if (m_iCursor < kMaxSources)
                break;
            m_iCursor = 0;  // restart from the head
        }
    }
    return handle;
}

void CSoundManager::ReleaseSlot(int handle) {
    const bool wasFull = m_iUsed >= kMaxSources;
    // A freed slot is cleared whole, so that a stale handle to it no longer passes the
    // validity check until the slot is issued again.
    m_Sources[handle] = SSndSrc();
    --m_iUsed;
    if (wasFull) {
        // In a full table the freed slot is the only free one, so the cursor must stand right
        // before it.
        m_iCursor = handle - 1;
    } else if (m_iCursor == handle) {
        // Walks back over free slots to the last used one, so that the lowest slot of this free
        // run is issued next: with 3 used, 4 free and 5 just released, the cursor goes from 5 to 3
        // and slot 4 comes next. Releasing a slot elsewhere needs no move, since the slot after
        // the cursor stays free.
        int previous = handle - 1;
        while (previous > 0 && !m_Sources[previous].bUsed)
            --previous;
        m_iCursor = previous;
    }
}

void CSoundManager::Enqueue(int handle) {
    std::lock_guard<std::recursive_mutex> lock(m_SourceLock);
    SSndSrc& s = m_Sources[handle];
    // The flag keeps a handle from standing in the queue twice, which would process its source
    // twice in one frame. Playing a queued source again therefore changes only its parameters.
    if (s.bQueued)
        return;
    s.bQueued = true;
    m_Queue.Add(handle);
}

void CSoundManager::RemoveFromQueue(int handle) {
    // The loader thread's failed loads stop sources too, which may find one invalid.
    std::lock_guard<std::recursive_mutex> lock(m_SourceLock);
    for (int i = 0; i < m_Queue.GetCount(); ++i)
        if (m_Queue[i] == handle) {
            m_Queue.RemoveAt(i);
            break;
        }
    // The flag is cleared even if the handle was not found, so that the source can be queued
    // again.
    if (handle >= 1 && handle <= kMaxSources)
        m_Sources[handle].bQueued = false;
}

// Compares by table index when both ids have one, otherwise by name, with case counting. An
// unresolved id can thus still match a resolved one.
bool CSoundManager::SameID(const SNameID& a, const SNameID& b) const {
    if (a.iID >= 0 && b.iID >= 0)
        return a.iID == b.iID;
    return std::strncmp(a.szID, b.szID, sizeof(a.szID)) == 0;
}

// Resolves the id in place and returns its index, or -1 if that lies outside the table. Callers go
// on to use id.iID themselves, which is why the id is taken by reference.
int CSoundManager::ResolveIndex(SNameID& id) {
    ResolveID(id);
    return id.iID >= 0 && id.iID < GetCount() ? id.iID : -1;
}

// ---------------------------------------------------------------- sources

int CSoundManager::AddSndSrc(SNameID& id, const D3DXVECTOR3& position) {
    XTRY
        if (IsSoundOff())
            return -1;
        SNameID variant;
        RandomSynonym(id, variant);
        if (ResolveIndex(variant) < 0)
            return -1;
        // A cheap early exit, taken without the lock; TakeSlot tests again under it, so two
        // threads cannot both get the last slot.
        if (m_iUsed >= kMaxSources)
            return -1;
        // A variant that failed to load gives way to the id the caller asked for. Only if that one
        // is unknown or failed too is no source made.
        if (GetStateResource(variant.iID) == STATE_FAILED) {
            variant = id;
            if (ResolveIndex(variant) < 0 || GetStateResource(variant.iID) == STATE_FAILED)
                return -1;
        }
        const SSoundRecord* r = GetRecord(variant.iID);
        if (!r)
            return -1;
        std::lock_guard<std::recursive_mutex> lock(m_SourceLock);
        const int handle = TakeSlot();
        if (handle == 0)
            return -1;
        SSndSrc& s = m_Sources[handle];
        // The slot keeps the chosen variant, not the requested id, so later calls by id must go
        // through the synonym list to find it. The source is not queued yet and makes no sound
        // until PlaySndSrc.
        s.id = variant;
        s.b3D = r->b3DSound;
        s.vPos = position;
        s.fMinDist = r->fMinDist;
        s.fMaxDist = r->fMinDist * 10.0f;
        return handle;
    XCATCH("CSoundManager::AddSndSrc")
}

// Records the request and queues the source; the sound itself starts in ApplySettings, once its
// container is loaded and a voice is free.
void CSoundManager::PlaySndSrc(int handle, bool loop, bool deleteAfterStop, bool fadeIn) {
    XTRY
        if (IsSoundOff())
            return;
        SSndSrc* s = Valid(handle);
        if (!s)
            return;
        s->bLoop = loop;
        s->bDeleteAfterStop = deleteAfterStop;
        s->bPlay = true;
        // A level of kFadeMs means full volume, so the source starts without a fade. Only a level
        // of 0 is raised: a source caught halfway through a fade goes on from where it is instead
        // of jumping.
        if (!fadeIn && s->uFade == 0)
            s->uFade = kFadeMs;
        Enqueue(handle);
    XCATCH("CSoundManager::PlaySndSrc")
}

// Withdraws the request; the frame processing does the stopping. Without a fade the level is set
// to 0, so the next ApplySettings silences the source at once, otherwise it falls frame by frame.
void CSoundManager::StopSndSrc(int handle, bool fade) {
    XTRY
        if (IsSoundOff())
            return;
        std::lock_guard<std::recursive_mutex> lock(m_SourceLock);
        SSndSrc* s = Valid(handle);
        if (!s)
            return;
        s->bPlay = false;
        if (!fade)
            s->uFade = 0;
    XCATCH("CSoundManager::StopSndSrc")
}

void CSoundManager::DeleteSndSrc(int& handle, bool fade) {
    XTRY
        const int h = handle;
        // The caller's handle is invalidated first, even while sound is off, so it cannot be used
        // after the slot has gone to another sound.
        handle = -1;
        if (IsSoundOff())
            return;
        std::lock_guard<std::recursive_mutex> lock(m_SourceLock);
        SSndSrc* s = Valid(h);
        if (!s)
            return;
        // Only a source at full level is cut off. One that is partway through a fade keeps its
        // level and fades out from there.
        if (!fade && s->uFade == kFadeMs)
            s->uFade = 0;
        // A silent source is freed right here. One that still sounds is marked instead, and
        // ApplySettings frees its slot when it has stopped.
        if (s->iStatus == SndSrcStop) {
            RemoveFromQueue(h);
            FreeSndSrc(h, true);
        } else {
            s->bDeleteAfterStop = true;
            s->bPlay = false;
        }
    XCATCH("CSoundManager::DeleteSndSrc")
}

// Like the setters below, this stores the value in the slot and sets a dirty bit;
// ChangeParamSndSrc hands it to the sound object later. An unchanged value sets no bit and so
// costs no device call.
void CSoundManager::SetPosSndSrc(int handle, const D3DXVECTOR3& p) {
    if (IsSoundOff())
        return;
    SSndSrc* s = Valid(handle);
    if (!s || (s->vPos.x == p.x && s->vPos.y == p.y && s->vPos.z == p.z))
        return;
    s->vPos = p;
    s->uDirty |= SNDSRC_DIRTY_POSITION;
}

void CSoundManager::SetSpeedSndSrc(int handle, const D3DXVECTOR3& v) {
    if (IsSoundOff())
        return;
    SSndSrc* s = Valid(handle);
    if (!s || (s->vSpeed.x == v.x && s->vSpeed.y == v.y && s->vSpeed.z == v.z))
        return;
    s->vSpeed = v;
    s->uDirty |= SNDSRC_DIRTY_VELOCITY;
}

void CSoundManager::SetVolumeSndSrc(int handle, float volume) {
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused along with values outside 0 to 1.
    if (IsSoundOff() || !(volume >= 0.0f && volume <= 1.0f))
        return;
    SSndSrc* s = Valid(handle);
    if (!s || s->fVolume == volume)
        return;
    s->fVolume = volume;
    s->uDirty |= SNDSRC_DIRTY_VOLUME;
}

void CSoundManager::SetFrequenceSndSrc(int handle, float hertz) {
    if (IsSoundOff())
        return;
    SSndSrc* s = Valid(handle);
    if (!s || s->fFrequency == hertz)
        return;
    s->fFrequency = hertz;
    s->uDirty |= SNDSRC_DIRTY_FREQUENCY;
}

// The two distances share one dirty bit and are handed over together, so a change to either sends
// both.
void CSoundManager::SetMaxDistSndSrc(int handle, float minDist, float maxDist) {
    if (IsSoundOff())
        return;
    SSndSrc* s = Valid(handle);
    if (!s || (s->fMinDist == minDist && s->fMaxDist == maxDist))
        return;
    s->fMinDist = minDist;
    s->fMaxDist = maxDist;
    s->uDirty |= SNDSRC_DIRTY_DISTANCE;
}

void CSoundManager::SetModeSndSrc(int handle, int mode) {
    if (IsSoundOff())
        return;
    SSndSrc* s = Valid(handle);
    if (!s || s->iMode == mode)
        return;
    // b3D stays as it is here. It follows the mode only when the sound object has accepted it, in
    // ChangeParamSndSrc.
    s->iMode = mode;
    s->uDirty |= SNDSRC_DIRTY_MODE;
}

int CSoundManager::GetModeSndSrc(int handle) {
    if (IsSoundOff())
        return -1;
    SSndSrc* s = Valid(handle);
    return s ? s->iMode : -1;
}

// Tells whether playing is requested, not whether anything is heard: a loop waiting for a voice
// counts as playing, while a source fading out after a stop does not. IsSoundingSndSrc answers the
// other question.
bool CSoundManager::IsPlayingSndSrc(int handle) {
    if (IsSoundOff())
        return false;
    SSndSrc* s = Valid(handle);
    return s && s->bPlay;
}

bool CSoundManager::IsSoundingSndSrc(int handle) {
    if (IsSoundOff())
        return false;
    SSndSrc* s = Valid(handle);
    return s && s->iStatus != SndSrcStop;
}

bool CSoundManager::Is3DSound(int handle) {
    if (IsSoundOff())
        return false;
    SSndSrc* s = Valid(handle);
    return s && s->b3D;
}

// ---------------------------------------------------------------- one-call plays

void CSoundManager::Play2D(SNameID& id, bool loop) {
    XTRY
        if (IsSoundOff()) {
            if (id.szID[0]) TellSilentStart(id.szID);
            return;
        }
        const int handle = AddSndSrc(id, D3DXVECTOR3(0, 0, 0));
        if (handle < 0)
            return;
        SSndSrc& s = m_Sources[handle];
        s.bLoop = loop;
        // The handle is not given to the caller, so nobody could delete this source later; it has
        // to free its own slot.
        s.bDeleteAfterStop = true;
        s.bPlay = true;
        s.uFade = kFadeMs;
        // A 3D sound is played flat here. Clearing b3D sends it to the 2D list in ApplySettings,
        // past the distance test and the voice limit, and the mode change turns off 3D in the
        // object.
        if (s.b3D) {
            s.b3D = false;
            SetModeSndSrc(handle, DS3DMODE_DISABLE);
        }
        Enqueue(handle);
    XCATCH("CSoundManager::Play2D")
}

int CSoundManager::Play3DMotionless(const D3DXVECTOR3& point, SNameID& id, const D3DXVECTOR3& listener,
                                    bool deleteAfterStop) {
    XTRY
        if (IsSoundOff()) {
            // Silent: told when it would be heard.
            if (ResolveIndex(id) >= 0) {
                const D3DXVECTOR3 d = point - listener;
                const float hear = GetMaxDist(id);
                if (d.x * d.x + d.y * d.y + d.z * d.z <= hear * hear) TellSilentStart(id.szID);
            }
            return -1;
        }
        if (ResolveIndex(id) < 0)
            return -1;
        SNameID variant;
        RandomSynonym(id, variant);
        if (ResolveIndex(variant) < 0)
            return -1;
        const float hear = GetMaxDist(variant);
        const D3DXVECTOR3 d = point - listener;
        // Squares are compared, which saves the root. With a hearing distance of 50 the limit is
        // 2500: an offset of (30, 40, 0) gives exactly 2500 and still plays. Beyond that no slot
        // is taken at all.
        if (d.x * d.x + d.y * d.y + d.z * d.z > hear * hear)
            return -1;
        const int handle = AddSndSrc(variant, point);
        if (handle < 0)
            return -1;
        PlaySndSrc(handle, false, deleteAfterStop, false);
        return handle;
    XCATCH("CSoundManager::Play3DMotionless")
}

// ---------------------------------------------------------------- by sound id

void CSoundManager::Stop(SNameID& id, bool withSynonyms) {
    XTRY
        if (IsSoundOff() || ResolveIndex(id) < 0)
            return;
        std::vector<SNameID> ids;
        if (withSynonyms)
            FillSynonimList(ids, id);
        else
            ids.push_back(id);
        std::lock_guard<std::recursive_mutex> lock(m_SourceLock);
        // Looks through the slots rather than the queue, as several sources may carry the same
        // sound. Each match only loses its request and its fade level; the next frame makes it
        // silent.
        for (int h = 1; h <= kMaxSources; ++h) {
            if (!m_Sources[h].bUsed)
                continue;
            for (const SNameID& x : ids)
                if (SameID(m_Sources[h].id, x)) {
                    StopSndSrc(h, false);
                    break;
                }
        }
    XCATCH("CSoundManager::Stop")
}

// Goes through the table and stops each sound by its own index. Synonyms are entries of the table
// themselves, so they need no list here.
void CSoundManager::StopAll() {
    XTRY
        if (!m_bInitialised)
            return;
        for (int i = 0; i < GetCount(); ++i) {
            SNameID id = GetItem(i).id;
            id.iID = i;
            Stop(id, false);
        }
    XCATCH("CSoundManager::StopAll")
}

// True if a source of this sound or of one of its variants is requested, even if it has no voice
// yet. IsPlayingResource asks the loaded containers instead.
bool CSoundManager::IsPlaying(SNameID& id) {
    XTRY
        if (IsSoundOff())
            return false;
        std::vector<SNameID> ids;
        if (FillSynonimList(ids, id) == 0)
            return false;
        for (int h = 1; h <= kMaxSources; ++h) {
            if (!m_Sources[h].bUsed || !m_Sources[h].bPlay)
                continue;
            for (const SNameID& x : ids)
                if (SameID(m_Sources[h].id, x))
                    return true;
        }
        return false;
    XCATCH("CSoundManager::IsPlaying")
}

bool CSoundManager::IsPlayingResource(SNameID& id) {
    XTRY
        if (IsSoundOff())
            return false;
        std::vector<SNameID> ids;
        FillSynonimList(ids, id);
        for (const SNameID& x : ids) {
            auto* c = static_cast<ISoundContainer*>(GetResource(x.iID, false));
            if (c && c->IsPlaying())
                return true;
        }
        return false;
    XCATCH("CSoundManager::IsPlayingResource")
}

// Fills the list with the id itself followed by its variants .01 up to iSynonyms, and returns the
// length. An unknown id gives an empty list and 0.
int CSoundManager::FillSynonimList(std::vector<SNameID>& list, SNameID& id) {
    XTRY
        list.clear();
        const int index = ResolveIndex(id);
        const SSoundRecord* r = index >= 0 ? GetRecord(index) : nullptr;
        if (!r)
            return 0;
        list.push_back(id);
        for (int n = 1; n <= r->iSynonyms; ++n) {
            SNameID synonym = SynonymID(id.szID, n);
            ResolveIndex(synonym);
            list.push_back(synonym);
        }
        return static_cast<int>(list.size());
    XCATCH("CSoundManager::FillSynonimList")
}

void CSoundManager::RandomSynonym(SNameID& id, SNameID& out) {
    XTRY
        const int index = ResolveIndex(id);
        const SSoundRecord* r = index >= 0 ? GetRecord(index) : nullptr;
        if (!r) {
            out = SNameID();
            return;
        }
        out = id;
        if (r->iSynonyms <= 0)
            return;
        // Sounds play only with a device, so the pick has a stream of its own: the C runtime's
        // generator belongs to the race.
        const int n = GetEffectRandom(EEffectStream::Sounds).Rand10000() * (r->iSynonyms + 1) / 10000;
        // The base sound shares the draw with its variants. With 3 synonyms a draw of 2499 gives 0
        // and keeps the base id, 2500 gives .01 and 9999 gives .03.
        if (n == 0)
            return;
        SNameID synonym = SynonymID(id.szID, n);
        if (ResolveIndex(synonym) >= 0)
            out = synonym;
    XCATCH("CSoundManager::RandomSynonym")
}

// An unknown id, or sound being off, gives FLT_MAX, so a distance test against it does not rule
// the sound out. GetHearDist gives the table's value even while sound is off.
float CSoundManager::GetMaxDist(SNameID& id) {
    if (IsSoundOff())
        return FLT_MAX;
    const int index = ResolveIndex(id);
    const SSoundRecord* r = index >= 0 ? GetRecord(index) : nullptr;
    return r ? r->fHearDist : FLT_MAX;
}

float CSoundManager::GetHearDist(SNameID& id) {
    const int index = ResolveIndex(id);
    const SSoundRecord* r = index >= 0 ? GetRecord(index) : nullptr;
    return r ? r->fHearDist : FLT_MAX;
}

void CSoundManager::SetVolume(SNameID& id, float volume) {
    XTRY
        if (IsSoundOff())
            return;
        const int index = ResolveIndex(id);
        SSoundRecord* r = index >= 0 ? GetRecord(index) : nullptr;
        if (!r)
            return;
        // Kept in the record as well, so that a container loaded later starts with this volume.
        r->fVolume = volume;
        PushVolume(index, *r);
    XCATCH("CSoundManager::SetVolume")
}

// The container gets the record's volume times the master volume, 0.5 and 0.8 making 0.4. The
// sources keep their own fVolume and are only marked, so that their objects are given a volume
// again in the next frame.
void CSoundManager::PushVolume(int index, const SSoundRecord& record) {
    if (auto* c = static_cast<ISoundContainer*>(GetResource(index, false)))
        c->SetVolume(record.fVolume * m_fMasterVolume);
    for (int h = 1; h <= kMaxSources; ++h)
        if (m_Sources[h].bUsed && m_Sources[h].id.iID == index)
            m_Sources[h].uDirty |= SNDSRC_DIRTY_VOLUME;
}

void CSoundManager::LoadResource(SNameID& id) {
    XTRY
        const int index = ResolveIndex(id);
        if (index >= 0)
            CMTResourceManager::LoadResource(index, false);
    XCATCH("CSoundManager::LoadResource")
}

void* CSoundManager::GetObject(SNameID& id) {
    const int index = ResolveIndex(id);
    return index >= 0 ? GetResourceForce(index) : nullptr;
}

// Copies the fields one by one and leaves iSynonyms in the caller's record alone. For an unknown
// id nothing is written and the result is false.
bool CSoundManager::GetSoundParam(SSoundRecord& out, SNameID& id) {
    const int index = ResolveIndex(id);
    const SSoundRecord* r = index >= 0 ? GetRecord(index) : nullptr;
    if (!r)
        return false;
    std::memcpy(out.szFileName, r->szFileName, sizeof(out.szFileName));
    out.fVolume = r->fVolume;
    out.b3DSound = r->b3DSound;
    out.fMinDist = r->fMinDist;
    out.fHearDist = r->fHearDist;
    return true;
}

// An id that is not in the table counts as a 3D sound.
bool CSoundManager::Is3DSoundID(SNameID& id) {
    const int index = ResolveIndex(id);
    const SSoundRecord* r = index >= 0 ? GetRecord(index) : nullptr;
    return r ? r->b3DSound : true;
}

// For an unknown id both outputs keep the values the caller put in.
void CSoundManager::GetSoundDist(SNameID& id, float& minDist, float& maxDist) {
    const int index = ResolveIndex(id);
    if (const SSoundRecord* r = index >= 0 ? GetRecord(index) : nullptr) {
        minDist = r->fMinDist;
        maxDist = r->fHearDist;
    }
}

// Counts queued sources that will not free themselves when they stop, which means their owners
// still have to call DeleteSndSrc.
int CSoundManager::GetOwnedQueuedCount() {
    int n = 0;
    for (int h = 1; h <= kMaxSources; ++h)
        if (m_Sources[h].bUsed && m_Sources[h].bQueued && !m_Sources[h].bDeleteAfterStop)
            ++n;
    return n;
}

// ---------------------------------------------------------------- master volume

void CSoundManager::SetVolumeMng(float volume) {
    XTRY
        if (!m_bInitialised)
            return;
        m_fMasterVolume = volume;
        // Pushed past SetVolume by id, which a master volume of 0 has already switched off: a
        // loop sounding when the player chose volume 0 went on at its old volume for good.
        for (int i = 0; i < GetCount(); ++i)
            if (const SSoundRecord* r = GetRecord(i))
                PushVolume(i, *r);
    XCATCH("CSoundManager::SetVolumeMng")
}

void CSoundManager::SetLimitSoundSource(int limit) {
    if (IsSoundOff())
        return;
    // ApplySettings converts the limit to an unsigned size, where a negative number would become a
    // huge one. A limit of 0 gives no voice to positional sources, while the 2D list is not
    // limited.
    m_iLimit = limit < 0 ? 0 : limit;
}

void CSoundManager::DumpSoundList(const char* fileName) {
    XTRY
        const char* name = fileName ? fileName : "SoundList.log";
        const char* stars = "*********************************";
        g_Log.WriteTo(false, name, "%s", stars);
        for (int h = 1; h <= kMaxSources; ++h) {
            const SSndSrc& s = m_Sources[h];
            if (!s.bUsed)
                continue;
            g_Log.WriteTo(false, name, "iIdx=%3d, szID=%32s, bPlay=%d, SttsSndSrc=%6s, bLoop=%d, bDelete=%d, InQueue=%d", h,
                              s.id.szID, s.bPlay ? 1 : 0, StatusName(s.iStatus), s.bLoop ? 1 : 0,
                              s.bDeleteAfterStop ? 1 : 0, s.bQueued ? 1 : 0);
        }
        g_Log.WriteTo(false, name, "%s", stars);
    XCATCH("CSoundManager::DumpSoundList")
}

// ---------------------------------------------------------------- resource hooks

void* CSoundManager::MT_LoadResource(int index, std::uint32_t& size) {
    XTRY
        if (IsSoundOff())
            return nullptr;
        const SSoundRecord* r = GetRecord(index);
        if (!r)
            return nullptr;
        auto* c = new CSoundContainer;
        c->Init(static_cast<CSound*>(this), r->b3DSound);
        if (!c->LoadFromFile(r->szFileName)) {
            // Sources already waiting for this sound would stay in the queue, so they are told to
            // stop, the synonyms included. Returning null reports the failed load.
            g_Log.Error("CSoundManager::MT_LoadResource - can`t load %s", r->szFileName);
            SNameID id = GetItem(index).id;
            id.iID = index;
            Stop(id, true);
            delete c;
            return nullptr;
        }
        // Distance and volume are set before the container is handed out, because sound objects
        // read the distances from it at their start.
        c->SetDistance(r->fMinDist, r->fMinDist * 10.0f);
        c->SetVolume(r->fVolume * m_fMasterVolume);
        size = c->GetDataSize();
        return c;
    XCATCH("CSoundManager::MT_LoadResource")
}

void CSoundManager::MT_OnLoadResource(int index) {
    XTRY
        if (IsSoundOff())
            return;
        const SSoundRecord* r = GetRecord(index);
        auto* c = static_cast<ISoundContainer*>(GetResource(index, false));
        if (!r || !c)
            return;
        // Set a second time because the volume may have changed while the load was running, when
        // PushVolume had no container to give it to.
        c->SetDistance(r->fMinDist, r->fHearDist);
        c->SetVolume(r->fVolume * m_fMasterVolume);
    XCATCH("CSoundManager::MT_OnLoadResource")
}

// Keeps a container in memory while one of its objects plays. With sound off the answer is always
// no; without a container there is nothing to hold back.
bool CSoundManager::MT_IsPermitUnload(int index) {
    XTRY
        if (IsSoundOff())
            return false;
        auto* c = static_cast<ISoundContainer*>(GetResource(index, false));
        return !c || !c->IsPlaying();
    XCATCH("CSoundManager::MT_IsPermitUnload")
}

void CSoundManager::MT_UnloadResource(void* resource, int index) {
    XTRY
        auto* c = static_cast<CSoundContainer*>(resource);
        if (!c)
            return;
        // Also while sound is off: the resource manager drops its pointer either way, so the
        // container is ours to delete, and no source may keep an object of it.
        {
            std::lock_guard<std::recursive_mutex> lock(m_SourceLock);
            for (int h = 1; h <= kMaxSources; ++h) {
                SSndSrc& s = m_Sources[h];
                if (!s.bUsed || !s.pObject)
                    continue;
                // A source of this sound loses its object but keeps its slot and request. If it is
                // still queued and wanted, ObtainObject asks for the sound to be loaded again.
                if (s.id.iID == index) {
                    s.pObject->Stop();
                    s.iStatus = SndSrcStop;
                    s.pObject = nullptr;
                } else if (c->FreeSoundObject(s.pObject)) {
                    // The object came from this container although the source carries another
                    // index. It is dropped and logged, since the pointer would dangle after the
                    // delete below.
                    g_Log.Error("CSoundManager::MT_UnloadResource unload don`t release pointer");
                    s.iStatus = SndSrcStop;
                    s.pObject = nullptr;
                }
            }
        }
        delete c;
    XCATCH("CSoundManager::MT_UnloadResource")
}

// ---------------------------------------------------------------- frame processing

void CSoundManager::ObtainObject(int handle) {
    SSndSrc& s = m_Sources[handle];
    // An object is kept from frame to frame, so one is fetched only when the source has none.
    if (s.pObject)
        return;
    const int index = s.id.iID;
    switch (GetStateResource(index)) {
        // Only a loaded sound yields an object. One not loaded is requested, and in the other
        // states nothing happens this frame; the source stays queued, so the next ApplySettings
        // tries again.
        case STATE_LOADED:
            if (auto* c = static_cast<ISoundContainer*>(GetResource(index, true)))
                s.pObject = c->GetSoundObject();
            break;
        case STATE_NOT_LOADED:
            CMTResourceManager::LoadResource(index, true);
            break;
        default:
            break;
    }
}

void CSoundManager::ApplyFadeVolume(SSndSrc& s) {
    if (!s.pObject)
        return;
    // During a fade the factor 0.002 makes 500 the full level: uFade 250 with fVolume 0.8 gives
    // 0.4.
    if (s.iStatus == SndSrcPlay)
        s.pObject->SetVolume(s.fVolume);
    else
        s.pObject->SetVolume(static_cast<float>(s.uFade) * s.fVolume * 0.002f);
}

// The source must fall silent: the level drops by the elapsed time; at 0 it stops.
void CSoundManager::Silence(int handle, SSndSrc& s) {
    // Compared before subtracting because the values are unsigned: a level of 10 with 16 ms
    // elapsed must give 0, not wrap to a huge number.
    s.uFade = s.uFade > m_uElapsed ? s.uFade - m_uElapsed : 0;
    if (s.uFade > 0) {
        if (s.iStatus != SndSrcFadeOut)
            s.iStatus = SndSrcFadeOut;
        if (s.pObject)
            s.pObject->SetVolume(static_cast<float>(s.uFade) * s.fVolume * 0.002f);
        return;
    }
    // Stopped even while still requested: a source that lost its voice to the limit would
    // otherwise go on sounding at its last fade level.
    s.iStatus = SndSrcStop;
    if (s.pObject)
        s.pObject->Stop();
}

// Moves one source a step through its states. With stop set it is driven towards silence; without
// it a stopped source starts, and a fading one rises towards full level by the time elapsed since
// the last frame.
void CSoundManager::ProcessingSndSrc(int handle, bool stop) {
    XTRY
        if (IsSoundOff())
            return;
        SSndSrc* ps = Valid(handle);
        if (!ps)
            return;
        SSndSrc& s = *ps;
        switch (s.iStatus) {
            case SndSrcStop:
                if (stop || !s.pObject)
                    return;
                // Almost mute before Play, so that the sound does not begin at the object's old
                // level. ApplyFadeVolume sets the right one below.
                s.pObject->SetVolume(0.001f);
                // If Play fails the status stays SndSrcStop, so a source that remains queued is
                // tried again in a later frame.
                if (!s.pObject->Play(s.bLoop)) {
                    g_Log.Error("Error playing of SSID=%d (ID=%s)", handle, s.id.szID);
                    return;
                }
                eventtrace::Emit("sound", s.id.szID);
                if (s.uFade == kFadeMs) {
                    s.iStatus = SndSrcPlay;
                } else {
                    // A fade-in begins with one frame's worth of time, capped so that a long frame
                    // cannot push the level past full.
                    s.uFade = std::min(m_uElapsed, kFadeMs);
                    s.iStatus = SndSrcFadeIn;
                }
                ApplyFadeVolume(s);
                return;
            case SndSrcPlay:
                if (stop)
                    Silence(handle, s);
                return;
            case SndSrcFadeIn:
                if (stop) {
                    Silence(handle, s);
                    return;
                }
                s.uFade = std::min(s.uFade + m_uElapsed, kFadeMs);
                if (s.uFade == kFadeMs && s.pObject)
                    s.iStatus = SndSrcPlay;
                ApplyFadeVolume(s);
                return;
            case SndSrcFadeOut:
                if (stop) {
                    Silence(handle, s);
                    return;
                }
                // Wanted again while fading out: the level climbs back from where it had fallen,
                // without a restart of the sound.
                s.uFade = std::min(s.uFade + m_uElapsed, kFadeMs);
                if (s.uFade > 0)
                    s.iStatus = SndSrcFadeIn;
                ApplyFadeVolume(s);
                return;
            default:
                return;
        }
    XCATCH("CSoundManager::ProcessingSndSrc")
}

void CSoundManager::ChangeParamSndSrc(int handle) {
    XTRY
        if (IsSoundOff())
            return;
        SSndSrc* ps = Valid(handle);
        if (!ps || ps->uDirty == 0)
            return;
        SSndSrc& s = *ps;
        if (ISoundObject* o = s.pObject) {
            if (s.uDirty & SNDSRC_DIRTY_FREQUENCY)
                o->SetFrequency(s.fFrequency);
            if (s.uDirty & SNDSRC_DIRTY_DISTANCE)
                o->SetDistance(s.fMinDist, s.fMaxDist);
            if (s.uDirty & SNDSRC_DIRTY_POSITION)
                o->SetPosition(s.vPos);
            if (s.uDirty & SNDSRC_DIRTY_VELOCITY)
                o->SetSpeed(s.vSpeed);
            // While a fade runs the volume is left alone, because setting the full value would
            // make the level jump. The fade computes its level from fVolume in each step, so the
            // new value is still taken up.
            if ((s.uDirty & SNDSRC_DIRTY_VOLUME) && (s.iStatus == SndSrcStop || s.iStatus == SndSrcPlay))
                o->SetVolume(s.fVolume);
            // b3D changes only if the object took the mode, and so keeps matching what the object
            // does.
            if ((s.uDirty & SNDSRC_DIRTY_MODE) && o->SetMode(s.iMode))
                s.b3D = s.iMode != DS3DMODE_DISABLE;
        }
        s.uDirty = 0;
    XCATCH("CSoundManager::ChangeParamSndSrc")
}

// Gives the sound object back to its container. With releaseSlot the handle ends too; without it
// the source keeps its parameters and can be played again by its owner.
void CSoundManager::FreeSndSrc(int handle, bool releaseSlot) {
    XTRY
        if (IsSoundOff())
            return;
        std::lock_guard<std::recursive_mutex> lock(m_SourceLock);
        SSndSrc* ps = Valid(handle);
        if (!ps)
            return;
        // Copied out first, as ReleaseSlot clears the slot while the id and the object are still
        // needed to return the object.
        SNameID id = ps->id;
        ISoundObject* object = ps->pObject;
        ps->pObject = nullptr;
        if (releaseSlot) {
            if (ps->bQueued)
                RemoveFromQueue(handle);
            ReleaseSlot(handle);
        }
        if (object) {
            if (auto* c = static_cast<ISoundContainer*>(GetResource(id.iID, false)))
                c->FreeSoundObject(object);
            else
                g_Log.Error("CSoundManager::FreeSndSrc - SCID=%s(%d) not found", id.szID, id.iID);
        }
        if (releaseSlot)
            return;
        SSndSrc& s = *ps;
        s.bPlay = false;
        s.iStatus = SndSrcStop;
        // The next object starts from its own defaults, so settings that differ from them are
        // marked to be sent again: a volume other than 1, a frequency other than -1, a moving
        // source, and distances changed from the record's.
        s.uDirty = SNDSRC_DIRTY_POSITION;
        if (s.vSpeed.x != 0.0f || s.vSpeed.y != 0.0f || s.vSpeed.z != 0.0f)
            s.uDirty |= SNDSRC_DIRTY_VELOCITY;
        if (s.fVolume != 1.0f)
            s.uDirty |= SNDSRC_DIRTY_VOLUME;
        if (s.fFrequency != -1.0f)
            s.uDirty |= SNDSRC_DIRTY_FREQUENCY;
        if (s.iMode != 0)
            s.uDirty |= SNDSRC_DIRTY_MODE;
        if (const SSoundRecord* r = GetRecord(id.iID)) {
            if (s.fMinDist != r->fMinDist || s.fMaxDist != r->fHearDist)
                s.uDirty |= SNDSRC_DIRTY_DISTANCE;
        } else {
            g_Log.Error("CSoundManager::FreeSndSrc - Get parameters for SCID=%s(%d) is fail", id.szID, id.iID);
        }
    XCATCH("CSoundManager::FreeSndSrc")
}

void CSoundManager::TellSilentStart(const char* id) {
    // Without an active trace nothing is collected. ApplySettings empties the list when it runs
    // with sound off.
    if (!eventtrace::Active())
        return;
    std::lock_guard<std::recursive_mutex> lock(m_SourceLock);
    m_SilentStarts.emplace_back(id);
}

// Does the work of a frame in two passes. The first walks the queue, finishes sources that have
// stopped and sorts the rest into 2D sources and weighted 3D candidates; the second gives them
// voices. Without a running device it only reports the silent starts and returns false.
bool CSoundManager::ApplySettings() {
    XTRY
        if (IsSoundOff()) {
            // A silent run tells its sounds here, where a device would have started them: a
            // request that never reaches the frame processing is told by neither.
            std::vector<std::string> told;
            {
                std::lock_guard<std::recursive_mutex> lock(m_SourceLock);
                // Swapped out under the lock and reported after it is released, so the trace runs
                // without holding up other threads.
                told.swap(m_SilentStarts);
            }
            for (const std::string& id : told)
                eventtrace::Emit("sound", id.c_str());
            return false;
        }
        std::lock_guard<std::recursive_mutex> lock(m_SourceLock);
        const std::uint32_t tick = GetTickCount();
        // On the first call there is no earlier tick, so the elapsed time stays 0. The unsigned
        // difference also holds when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
        if (m_uLastTick != 0)
            m_uElapsed = tick - m_uLastTick;
        m_uLastTick = tick;

        m_2DList.clear();
        m_Candidates.clear();
        const D3DXVECTOR3 listener = GetListenerPosition();
        // pos moves on only if the handle stays in the queue; after a removal the next handle
        // already stands at pos.
        for (int pos = 0; pos < m_Queue.GetCount();) {
            const int h = m_Queue[pos];
            SSndSrc* ps = Valid(h);
            if (!ps)
                continue;  // Valid took it off the queue
            SSndSrc& s = *ps;
            if (!s.bPlay) {
                if (s.pObject) {
                    // Parameters go out before the fade step, so that the fade's volume is the
                    // last one set.
                    ChangeParamSndSrc(h);
                    ProcessingSndSrc(h, true);
                }
                if (s.iStatus == SndSrcStop) {
                    RemoveFromQueue(h);
                    FreeSndSrc(h, s.bDeleteAfterStop);
                    continue;
                }
                ++pos;
                continue;
            }
            // A one-shot whose object has run out is finished. Loops do not end by themselves and
            // are left out of this test.
            if (s.iStatus != SndSrcStop && !s.bLoop && (!s.pObject || !s.pObject->IsPlaying())) {
                RemoveFromQueue(h);
                FreeSndSrc(h, s.bDeleteAfterStop);
                continue;
            }
            ++pos;
            // 2D sources, and 3D ones with a mode other than 0, skip the distance test and do not
            // count against the voice limit.
            if (!s.b3D || s.iMode != 0) {
                m_2DList.push_back(h);
                continue;
            }
            const D3DXVECTOR3 d = s.vPos - listener;
            const float dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // The weight ranks sources by how loud they should seem: volume 1, minimum distance 5
            // and distance 20 give 0.25. From fMaxDist on it is 0. A loop at 0.01 or less that is
            // not sounding matches neither branch below and waits in the queue until it comes into
            // range.
            const float weight = dist < s.fMaxDist ? s.fVolume / dist * s.fMinDist : 0.0f;
            if (weight > 0.01f) {
                m_Candidates.emplace_back(h, weight);
            } else if (s.pObject && s.iStatus != SndSrcStop) {
                // Out of hearing range: silent at once, and not restarted until played again.
                s.pObject->Stop();
                s.iStatus = SndSrcStop;
                // This also clears bPlay, so the handle, still in the queue, is taken off in the
                // next frame, and its slot is freed then if that was asked for.
                FreeSndSrc(h, false);
            } else if (s.iStatus == SndSrcStop && !s.bLoop) {
                // A one-shot out of reach before it started is dropped, as one that finds no
                // voice: left queued it would wait, holding its slot, for the rest of the race.
                --pos;
                // pos had already moved past this handle, so it is stepped back before the
                // removal; otherwise the next source would be skipped this frame.
                RemoveFromQueue(h);
                if (s.bDeleteAfterStop)
                    FreeSndSrc(h, true);
            }
        }

        // Gives a source its voice for this frame. Without an object, as while the sound is
        // loading, it does nothing. Parameters are applied before the start, so the sound begins
        // at its proper place and pitch.
        auto sound = [this](int h) {
            ObtainObject(h);
            if (!m_Sources[h].pObject)
                return;
            ChangeParamSndSrc(h);
            if (m_Sources[h].iStatus != SndSrcPlay)
                ProcessingSndSrc(h, false);
        };
        for (int h : m_2DList)
            sound(h);

        const std::size_t limit = static_cast<std::size_t>(m_iLimit);
        // Sorted only when there are too many. With a limit of 10 and 12 candidates the 10
        // heaviest sound; the stable sort keeps queue order between equal weights, so voices do
        // not swap back and forth.
        if (m_Candidates.size() > limit)
            std::stable_sort(m_Candidates.begin(), m_Candidates.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
        const std::size_t voiced = std::min(limit, m_Candidates.size());
        for (std::size_t i = 0; i < voiced; ++i)
            sound(m_Candidates[i].first);
        for (std::size_t i = voiced; i < m_Candidates.size(); ++i) {
            const int h = m_Candidates[i].first;
            SSndSrc& s = m_Sources[h];
            if (s.iStatus != SndSrcStop) {
                // A source that lost its voice fades out instead of breaking off. Its request
                // stays, so if it wins a voice back during the fade it rises again from the level
                // it has.
                ChangeParamSndSrc(h);
                ProcessingSndSrc(h, true);
            } else if (s.bLoop) {
                if (s.uFade == kFadeMs)
                    s.uFade = 0;  // fades in once it wins a voice again
            } else {
                // A one-shot that finds no voice is dropped.
                RemoveFromQueue(h);
                if (s.bDeleteAfterStop)
                    FreeSndSrc(h, true);
            }
        }
        // Commit comes last, after the sources have received their changes for this frame.
        return CSound::Commit();
    XCATCH("CSoundManager::ApplySettings")
}
