#pragma once
// CNetStream: the world's object traffic in one format for a live network race, recording a
// race into memory and playing it back. Frames are a time record {1, float time} followed by
// records {SNetHeader, int32 n, n bytes}; the replay data is frames one after another, each
// as int32 length and its bytes. Stored lengths are checked: a record past its frame ends
// the frame, a frame past the recording ends the replay (IsEnd).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/IInterface.h"
#include "engine/MemoryStream.h"

struct SNetHeader {
    std::int32_t iChannel;  // 0 object record, 1 time (no header), 2 mech record
    std::int32_t iKind;
    std::int32_t iNetID;
    std::int32_t iFrame;
};
static_assert(sizeof(SNetHeader) == 16, "stored whole in frames");

// The object creation record: three 32-byte ids, position, quaternion, owner net id.
inline constexpr int kNetCreateRecordSize = 128;

enum ENetStreamMode { kNetLive = 0, kNetRecord = 1, kNetReplay = 2, kNetOff = 3 };

// Shared by the module; Reset zeroes them as the mode asks.
struct SNetStreamStats {
    std::int32_t iFramesSent = 0;
    std::int32_t iFramesRead = 0;
    std::int32_t iBytesSent = 0;
    std::int32_t iBytesRead = 0;
    std::int32_t iLargestFrame = 0;
};
extern SNetStreamStats g_NetStreamStats;

class INetStream : public IInterface {
public:
    SNameID GetGUID() override { return MakeGUID("INetStream"); }
    virtual int NewNetID() = 0;
    virtual void SetMode(int mode) = 0;
    virtual void Reset() = 0;
    virtual void ResetNetID() = 0;
    virtual bool IsEnd() = 0;
    virtual void AddObjectData(const SNetHeader* header, CMemoryStream* data) = 0;
    virtual int SendFrame() = 0;
    virtual void AddTimeData(float time) = 0;
    virtual void GetData(float time) = 0;
    virtual bool LoadNetData(SNetHeader* out, CMemoryStream* data) = 0;
    virtual bool PeekData(void* destination, int n) = 0;
    virtual bool ReadData(void* destination, int n) = 0;
    virtual bool SaveReplay(const char* path) = 0;
    virtual bool LoadReplay(const char* path) = 0;
    virtual void SetNetIDCounter(int value) = 0;
    virtual int GetNetIDPrefix() = 0;
    virtual CMemoryStream* GetFrameBuffer() = 0;
    virtual CMemoryStream* GetSendBuffer() = 0;
    virtual CMemoryStream* GetReplayBuffer() = 0;
    virtual int GetFrameCount() = 0;
    virtual void SetBufferSize(int megabytes) = 0;
    // A record out of its range was dropped: a replay holding one ends its play here.
    virtual void RefuseRecord(const char* what) = 0;
};

// The peer whose objects carry this net id: its player number, the id's top byte.
inline int NetIDOwner(std::int32_t netId) { return static_cast<int>(static_cast<std::uint32_t>(netId) >> 24); }

// Drops a peer's or a replay's record that is out of range or not the sender's to send: a
// log line at a bounded rate (a few per 5 s, then a count), and a replay ends its play.
void RefuseNetRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Drops a record that is not its sender's to send (a peer speaking for another's object): the
// same bounded log line; a replay plays on.
void DropForeignNetRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Refusals seen and logged since the start (tests).
struct SNetRecordRefusals {
    long iSeen;
    long iLogged;
};
SNetRecordRefusals GetNetRecordRefusals();
// Starts a new rate window: a test that reads the log lines is not silenced by one before it.
void RestartNetRecordRefusalWindow();

class CNetStream : public INetStream {
public:
    static constexpr int kFrameBufferSize = 512000;
    static constexpr int kSendBufferSize = 102400;
    static constexpr std::int32_t kMaxReplayLength = 0x1F400000;
    static constexpr char kMagic[4] = {'X', 'Q', 'N', 'S'};

    CNetStream();
    int GetObjectSize() override { return static_cast<int>(sizeof(*this)); }

    int NewNetID() override { return ++m_iNetID; }
    void SetMode(int mode) override { m_iMode = mode; }
    void Reset() override;
    void ResetNetID() override { m_iNetID = 0; }
    bool IsEnd() override;
    void AddObjectData(const SNetHeader* header, CMemoryStream* data) override;
    int SendFrame() override;
    void AddTimeData(float time) override;
    void GetData(float time) override;
    bool LoadNetData(SNetHeader* out, CMemoryStream* data) override;
    bool PeekData(void* destination, int n) override;
    bool ReadData(void* destination, int n) override;
    bool SaveReplay(const char* path) override;
    bool LoadReplay(const char* path) override;
    void SetNetIDCounter(int value) override { m_iNetID = value; }
    int GetNetIDPrefix() override { return static_cast<int>(static_cast<std::uint32_t>(m_iNetID) & 0xFF000000u); }
    CMemoryStream* GetFrameBuffer() override { return &m_Frame; }
    CMemoryStream* GetSendBuffer() override { return &m_Send; }
    CMemoryStream* GetReplayBuffer() override { return &m_Replay; }
    int GetFrameCount() override { return m_iRecorded; }
    void SetBufferSize(int megabytes) override;
    void RefuseRecord(const char* what) override;

    int GetMode() const { return m_iMode; }
    bool IsHost() const { return m_bHost; }
    void SetHost(bool host) { m_bHost = host; }
    int GetFrameLength() const { return m_iFrameLength; }
    int GetReplayReadPos() const { return m_iReadPos; }
    // Replay data from memory (tests, the replay file's reader): length and bytes.
    void SetRecording(const void* data, std::int32_t length);

private:
    // Ends the replay of damaged data, with one log line.
    void EndDamaged(const char* what);
public:
    bool IsDamaged() const { return m_bDamaged; }
    // What ended the play of a damaged replay, and where.
    const std::string& GetDamage() const { return m_Damage; }
private:

    int m_iMode = kNetOff;
    bool m_bHost = false;
    std::int32_t m_iNetID = 0;
    std::int32_t m_iRecorded = 0;
    std::int32_t m_iFrameLength = 0;
    std::int32_t m_iReadPos = 0;
    CMemoryStream m_Replay;
    CMemoryStream m_Frame;
    CMemoryStream m_Send;
    bool m_bOverflow = false;
    bool m_bDamaged = false;
    std::string m_Damage;
};

IInterface* CreateNetStream();

// The frames of a recording, checked: each frame's length, time and records. Used by the
// replay dump and tests. False (with what and where) at the first damaged frame.
struct SReplayRecordInfo {
    SNetHeader header;
    std::int32_t iLength;
    std::int32_t iOffset;  // of the record's data, from the recording's start
};
struct SReplayFrameInfo {
    float fTime;
    std::int32_t iBytes;
    std::int32_t iFirstRecord;  // index into the record list
    std::int32_t iRecordCount;
};
bool WalkReplayFrames(const std::uint8_t* data, std::int32_t length, std::vector<SReplayFrameInfo>& frames,
                      std::vector<SReplayRecordInfo>& records, std::string& error);

// Whether a recording could hold a frame at this time. The race clock is a float summed a frame
// (at most a second) at a time: it stops advancing near 1.7e7 s, so a time past kMaxReplayTime,
// or one not finite, was never recorded and would hold a play at that frame for ever.
constexpr float kMaxReplayTime = 1.0e7f;
bool IsRecordableFrameTime(float time);
