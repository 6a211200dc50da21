// CNetStream: the send, frame and replay buffers of the world's object traffic.
#include "objects/NetStream.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "engine/Log.h"
#include "engine/OptionsManager.h"
#include "objects/WorldLinks.h"
#include "platform/PathResolver.h"
#include "platform/WinTime.h"
#include "platform/WinFile.h"

// Moves object records between three buffers. When recording, AddObjectData and AddTimeData build
// a frame in m_Send and SendFrame appends it, with its length in front, to m_Replay. In a replay
// GetData copies the frames that are due into m_Frame, from which LoadNetData, PeekData and
// ReadData take their data. Reset prepares the buffers for the current mode, and IsEnd reports a
// full buffer, damage or the end of the recording. SaveReplay and LoadReplay exchange the
// recording with a file, while WalkReplayFrames checks one without a stream.
SNetStreamStats g_NetStreamStats;

namespace {

// Channel number of a time record, which is this number and a float, 8 bytes in all, without the
// header and length of an object record.
constexpr std::int32_t kTimeRecord = 1;
// The replay size of the options as a stream last took it (the option is process-wide too).
int s_iTakenReplayMB = 0;

// A size the option cannot give (missing, empty, wrapped past the integer range: all <= 0)
// takes the options screen's own default for an empty box, so a replay is still recorded.
constexpr int kDefaultReplayMB = 5;
int ReplayMegabytes(int option) { return option > 0 ? option : kDefaultReplayMB; }

// Copied byte by byte because a record may start at an address that is not a multiple of four.
std::int32_t ReadInt(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

constexpr DWORD kRefusalWindowMs = 5000;
constexpr int kRefusalsPerWindow = 8;
// Guards the window start, its count and the suppressed number. The two totals change outside the
// lock and are atomic for that reason.
std::mutex g_RefusalLock;
DWORD g_uRefusalWindowStart = 0;
int g_iRefusalWindowCount = 0;
long g_iRefusalsSuppressed = 0;
std::atomic<long> g_iRecordRefusalsSeen{0};
std::atomic<long> g_iRecordRefusalsLogged{0};

}  // namespace

namespace {

// Counts the refusal, ends the replay if asked, then logs within the window's limit. Of 20
// refusals in one window 8 are logged and 12 suppressed; the first one after the window reports
// those 12 before its own text.
void LogRecordRefusal(bool endReplay, const char* format, va_list args) {
    ++g_iRecordRefusalsSeen;
    char text[384];
    std::vsnprintf(text, sizeof(text), format, args);
    // This comes before the limit is checked, so a refusal that is not logged still ends the
    // replay.
    if (INetStream* stream = g_WorldLinks.pStream; stream && endReplay) stream->RefuseRecord(text);
    long suppressed = 0;
    {
        std::lock_guard<std::mutex> lock(g_RefusalLock);
        const DWORD now = GetTickCount();
        // The unsigned difference stays right when the tick count wraps round to zero.
        if (now - g_uRefusalWindowStart >= kRefusalWindowMs) {
            g_uRefusalWindowStart = now;
            g_iRefusalWindowCount = 0;
            suppressed = g_iRefusalsSuppressed;
            g_iRefusalsSuppressed = 0;
        }
        if (g_iRefusalWindowCount >= kRefusalsPerWindow) {
            ++g_iRefusalsSuppressed;
            return;
        }
        ++g_iRefusalWindowCount;
    }
    // The lock is released by now, so writing the log does not hold up other threads that refuse a
    // record.
    ++g_iRecordRefusalsLogged;
    if (suppressed) g_Log.Error("net records: %ld further refusals not logged", suppressed);
    g_Log.Error("%s", text);
}

}  // namespace

void RefuseNetRecord(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogRecordRefusal(true, format, args);
    va_end(args);
}

// Shares the count and log window of RefuseNetRecord but lets a running replay go on.
void DropForeignNetRecord(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogRecordRefusal(false, format, args);
    va_end(args);
}

// The suppressed number is dropped without being reported; the seen and logged totals stay.
void RestartNetRecordRefusalWindow() {
    std::lock_guard<std::mutex> lock(g_RefusalLock);
    g_uRefusalWindowStart = GetTickCount();
    g_iRefusalWindowCount = 0;
    g_iRefusalsSuppressed = 0;
}

SNetRecordRefusals GetNetRecordRefusals() { return {g_iRecordRefusalsSeen.load(), g_iRecordRefusalsLogged.load()}; }

IInterface* CreateNetStream() { return new (std::nothrow) CNetStream(); }

CNetStream::CNetStream() {
    m_Frame.Reset(kFrameBufferSize);
    m_Send.Reset(kSendBufferSize);
    // The option is remembered as read, before the default is applied, because Reset compares it
    // with the raw option again.
    s_iTakenReplayMB = g_OptionsManager.GetInt("ReplayBufferSizeMB", "CONFIG");
    SetBufferSize(ReplayMegabytes(s_iTakenReplayMB));
}

void CNetStream::SetBufferSize(int megabytes) {
    // The limit also keeps the product below within an int: 200 megabytes are 209715200 bytes.
    const int mb = std::clamp(megabytes, 0, 200);
    m_Replay.Reset(mb * 1048576);
}

void CNetStream::SetRecording(const void* data, std::int32_t length) {
    length = std::max(length, 0);
    // A buffer that is large enough is kept, so its capacity says nothing about the recording's
    // length; m_iRecorded does.
    if (m_Replay.GetCapacity() < length) m_Replay.Reset(length);
    m_Replay.SetPosition(0);
    if (length) m_Replay.Write(data, length);
    m_iRecorded = length;
    m_iReadPos = 0;
    m_bDamaged = false;
    m_Damage.clear();
}

// Works on the current mode, so m_iMode has to be set before the call.
void CNetStream::Reset() {
    switch (m_iMode) {
    case kNetLive:
        g_NetStreamStats = SNetStreamStats{};
        m_Send.SetPosition(0);
        break;
    case kNetRecord: {
        // A new recording takes a replay size the options changed since it was last taken
        // (Options' Apply between races); a race paused behind the menus keeps the buffer it
        // records into, and a size set by hand stays while the option does not change.
        const int mb = g_OptionsManager.GetInt("ReplayBufferSizeMB", "CONFIG");
        if (mb != s_iTakenReplayMB) {
            s_iTakenReplayMB = mb;
            SetBufferSize(ReplayMegabytes(mb));
        }
        // SendFrame does not raise this value. Zero lets a later Reset in replay mode take the
        // length from the buffer's write position.
        m_iRecorded = 0;
        m_Replay.SetPosition(0);
        m_Send.SetPosition(0);
        g_NetStreamStats = SNetStreamStats{};
        break;
    }
    case kNetReplay:
        m_Frame.SetPosition(0);
        m_iFrameLength = 0;
        // "Not set" is 0: replay what was just recorded or loaded.
        if (m_iRecorded == 0) m_iRecorded = m_Replay.GetPosition();
        m_iReadPos = 0;
        g_NetStreamStats.iFramesRead = g_NetStreamStats.iBytesRead = g_NetStreamStats.iLargestFrame = 0;
        m_bDamaged = false;
        m_Damage.clear();
        break;
    default:
        break;
    }
    m_bOverflow = false;
}

// A recording ends when its buffer is full, a replay at damage or its last byte; in live mode
// there is no end.
bool CNetStream::IsEnd() {
    if (m_iMode == kNetRecord) return m_bOverflow;
    if (m_iMode == kNetReplay) return m_bDamaged || m_iReadPos >= m_iRecorded;
    return false;
}

void CNetStream::EndDamaged(const char* what) {
    // Only the first damage is noted, so later calls do not replace its position and reason.
    if (!m_bDamaged) {
        char text[448];
        std::snprintf(text, sizeof(text), "damaged replay at byte %d of %d: %s", m_iReadPos, m_iRecorded, what);
        m_Damage = text;
        g_Log.Error("CNetStream::GetData %s", text);
    }
    m_bDamaged = true;
}

// Has an effect only in a replay; refusals while recording or live leave the stream as it is.
void CNetStream::RefuseRecord(const char* what) {
    if (m_iMode == kNetReplay) EndDamaged(what);
}

void CNetStream::AddObjectData(const SNetHeader* header, CMemoryStream* data) {
    if (!header || !data) return;
    // The first record of a frame is preceded by a time record, since GetData expects one at the
    // front and AddTimeData fills it in place.
    if (m_Send.GetPosition() == 0) {
        const std::int32_t channel = kTimeRecord;
        const float time = -1.0f;  // overwritten by the frame's AddTimeData
        m_Send.Write(&channel, 4);
        m_Send.Write(&time, 4);
    }
    const std::int32_t n = data->GetPosition();
    const std::int32_t space = m_Send.GetCapacity() - m_Send.GetPosition();
    // A record needs 16 bytes of header, 4 of length and its data, and is dropped whole if it does
    // not fit. With 120 bytes left, 99 bytes of data go in and 100 do not.
    if (n < 0 || n + 20 >= space) return;  // a full frame drops further records
    m_Send.Write(header, 16);
    m_Send.Write(&n, 4);
    if (n) m_Send.Write(data->GetData(), n);
}

int CNetStream::SendFrame() {
    if (IsEnd()) return 0;
    if (m_iMode != kNetLive && m_iMode != kNetRecord) return 0;
    const std::int32_t length = m_Send.GetPosition();
    if (m_iMode == kNetRecord) {
        // Summed in 64 bits so that it cannot overflow. The extra 4 bytes are the length in front
        // of the frame: 300 bytes take 304.
        const std::int64_t need = static_cast<std::int64_t>(m_Replay.GetPosition()) + length + 4;
        if (need > m_Replay.GetCapacity()) {
            m_bOverflow = true;  // recording stops for good
            // Said once: the replay will end here, mid-race, which nothing else explains.
            g_Log.Error("CNetStream::SendFrame the replay buffer (%d bytes) is full after %d frames: the recording "
                        "ends here (ReplayBufferSizeMB)",
                        m_Replay.GetCapacity(), g_NetStreamStats.iFramesSent);
        } else {
            m_Replay.Write(&length, 4);
            if (length) m_Replay.Write(m_Send.GetData(), length);
        }
    }
    ++g_NetStreamStats.iFramesSent;
    g_NetStreamStats.iBytesSent += length;
    g_NetStreamStats.iLargestFrame = std::max(g_NetStreamStats.iLargestFrame, length);
    // The next recorded frame starts empty; live mode leaves the send buffer as it is.
    if (m_iMode == kNetRecord) m_Send.SetPosition(0);
    return length;
}

// Belongs before SendFrame. A frame left with the placeholder -1 would count as due at once in
// GetData for any time from 0 on.
void CNetStream::AddTimeData(float time) {
    if (m_iMode != kNetLive && m_iMode != kNetRecord) return;
    const std::int32_t channel = kTimeRecord;
    if (m_Send.GetPosition() == 0) {
        m_Send.Write(&channel, 4);
        m_Send.Write(&time, 4);
        return;
    }
    std::memcpy(m_Send.GetData(), &channel, 4);
    std::memcpy(m_Send.GetData() + 4, &time, 4);
}

// Appends all due frames to m_Frame, so one call can serve several. With frames at 0.02, 0.04 and
// 0.06, a call for 0.05 takes the first two and leaves the third.
void CNetStream::GetData(float time) {
    XTRY
    if (IsEnd()) return;
    if (m_iMode == kNetReplay) {
        m_Frame.SetPosition(0);
        const std::uint8_t* data = m_Replay.GetData();
        // Reads are bounded by what the buffer can hold, while the loop runs to m_iRecorded; a
        // recorded length beyond the buffer thus ends as damage.
        const std::int32_t recorded = std::min(m_iRecorded, m_Replay.GetCapacity());
        while (m_iReadPos < m_iRecorded) {
            if (m_iReadPos > recorded - 4) {
                EndDamaged("frame length cut off");
                break;
            }
            const std::int32_t length = ReadInt(data + m_iReadPos);
            // The length is compared with the bytes left, because adding to a length near the
            // integer maximum would overflow.
            if (length < 0 || length > recorded - m_iReadPos - 4) {
                EndDamaged("frame runs past the recording");
                break;
            }
            const std::uint8_t* frame = data + m_iReadPos + 4;
            if (length < 8 || ReadInt(frame) != kTimeRecord) {
                g_Log.Error("Invalid startup replay header");
            } else {
                float frameTime;
                std::memcpy(&frameTime, frame + 4, 4);
                // Has to come before the comparison with time: a NaN is not greater than anything
                // and would pass as due.
                if (!IsRecordableFrameTime(frameTime)) {
                    char what[96];
                    std::snprintf(what, sizeof(what), "frame time %g the recording could not hold",
                                  static_cast<double>(frameTime));
                    EndDamaged(what);
                    break;
                }
                // m_iReadPos has not moved yet, so the next call meets this frame again.
                if (frameTime > time) break;
            }
            // A frame that does not fit behind others waits for the next call; only one too large
            // for an empty buffer is damage.
            if (length > m_Frame.GetCapacity() - m_Frame.GetPosition()) {
                // Never larger than the frame buffer when written; such a frame is damage.
                if (m_Frame.GetPosition() == 0) EndDamaged("frame larger than the frame buffer");
                break;
            }
            if (length) m_Frame.Write(frame, length);
            m_iReadPos += 4 + length;
        }
        m_iFrameLength = m_Frame.GetPosition();
    } else if (m_iMode == kNetLive) {
        m_iFrameLength = m_Frame.GetPosition();
    } else {
        return;
    }
    ++g_NetStreamStats.iFramesRead;
    g_NetStreamStats.iBytesRead += m_iFrameLength;
    XCATCH("CNetStream::GetData")
}

// Takes one object record at the frame position: 12 bytes of data move it on by 32. A time record
// is laid out differently and has to be read past with ReadData first.
bool CNetStream::LoadNetData(SNetHeader* out, CMemoryStream* data) {
    XTRY
    const std::int32_t pos = m_Frame.GetPosition();
    if (pos >= m_iFrameLength || pos < 0) return false;
    const std::uint8_t* p = m_Frame.GetData() + pos;
    // Stays -1 when fewer than 20 bytes are left, so a cut-off header is refused by the same test
    // as a bad length.
    std::int32_t n = -1;
    if (m_iFrameLength - pos >= 20) n = ReadInt(p + 16);
    if (n < 0 || n > m_iFrameLength - pos - 20) {
        // A record past its frame ends the frame.
        g_Log.Error("CNetStream::LoadNetData record at byte %d runs past its frame of %d bytes", pos, m_iFrameLength);
        // Without a usable length the next record cannot be found, so the rest of the frame is
        // skipped.
        m_Frame.SetPosition(m_iFrameLength);
        return false;
    }
    if (out) std::memcpy(out, p, 16);
    if (data) {
        data->SetPosition(0);
        if (data->GetCapacity() < n) data->Grow(n - data->GetCapacity());
        if (n) data->Write(p + 20, n);
        data->RewindForRead();  // ready for the record's reader
    }
    m_Frame.SetPosition(pos + 20 + n);
    return true;
    XCATCH("CNetStream::LoadNetData")
}

// Leaves the position alone, so a channel number can be looked at before choosing how to read the
// record. On false nothing is copied.
bool CNetStream::PeekData(void* destination, int n) {
    const std::int32_t pos = m_Frame.GetPosition();
    if (pos >= m_iFrameLength || pos < 0 || n < 0 || n > m_iFrameLength - pos) return false;
    std::memcpy(destination, m_Frame.GetData() + pos, n);
    return true;
}

bool CNetStream::ReadData(void* destination, int n) {
    if (!PeekData(destination, n)) return false;
    m_Frame.SetPosition(m_Frame.GetPosition() + n);
    return true;
}

bool CNetStream::SaveReplay(const char* path) {
    XTRY
    if (!path) return false;
    const std::int32_t length = std::clamp(m_iRecorded, 0, m_Replay.GetCapacity());
    // The magic and the length make 8 bytes in front of the frames, the offset LoadReplay seeks
    // to.
    std::string bytes(kMagic, 4);
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    if (length) bytes.append(reinterpret_cast<const char*>(m_Replay.GetData()), length);
    if (!platform::WriteFileAtomically(path, bytes)) {
        g_Log.Error("CNetStream::SaveReplay Can`t write %s", path);
        return false;
    }
    return true;
    XCATCH("CNetStream::SaveReplay")
}

bool CNetStream::LoadReplay(const char* path) {
    XTRY
    if (!path) return false;
    std::FILE* f = platform::OpenFile(path, "rb");
    if (!f) return false;
    char magic[4];
    std::int32_t length = -1;
    const bool head = std::fread(magic, 1, 4, f) == 4 && std::fread(&length, 1, 4, f) == 4;
    if (!head || std::memcmp(magic, kMagic, 4) != 0 || length < 0 || length > kMaxReplayLength) {
        std::fclose(f);
        g_Log.Error("CNetStream::LoadReplay %s is not a replay (magic or length %d)", path, length);
        return false;
    }
    // Never trust the length for the allocation: take what the file holds.
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 8, SEEK_SET);
    // The clamp also covers a failed ftell, whose -1 would give -9. If the header claims 1000
    // bytes and the file has 508, 500 are read.
    const std::int32_t available = static_cast<std::int32_t>(std::clamp<long>(size - 8, 0, kMaxReplayLength));
    const std::int32_t want = std::min(length, available);
    if (m_Replay.GetCapacity() < want) m_Replay.Reset(want);
    const std::int32_t got = want ? static_cast<std::int32_t>(std::fread(m_Replay.GetData(), 1, want, f)) : 0;
    std::fclose(f);
    // fread filled the buffer directly, so the stream's position has to be set by hand.
    m_Replay.SetPosition(got);
    m_iRecorded = got;  // a short file keeps only what was read
    m_iReadPos = 0;
    m_bDamaged = false;
    m_Damage.clear();
    // The result is false for a short file, yet the bytes read stay loaded and can be replayed.
    if (got != length) {
        g_Log.Error("CNetStream::LoadReplay %s holds %d of %d bytes", path, got, length);
        return false;
    }
    return true;
    XCATCH("CNetStream::LoadReplay")
}

// The sign does not matter for the limit: -5 passes if 5 does.
bool IsRecordableFrameTime(float time) { return std::isfinite(time) && std::fabs(time) <= kMaxReplayTime; }

// Lists all frames and their object records, stopping at the first fault with its text in error.
// The frame list then holds only complete frames, but the record list may include records of the
// broken one. On success error is left unchanged.
bool WalkReplayFrames(const std::uint8_t* data, std::int32_t length, std::vector<SReplayFrameInfo>& frames,
                      std::vector<SReplayRecordInfo>& records, std::string& error) {
    frames.clear();
    records.clear();
    char text[160];
    std::int32_t pos = 0;
    while (pos < length) {
        const int index = static_cast<int>(frames.size());
        if (length - pos < 4) {
            std::snprintf(text, sizeof(text), "frame %d: length cut off at byte %d", index, pos);
            error = text;
            return false;
        }
        const std::int32_t n = ReadInt(data + pos);
        if (n < 8 || n > length - pos - 4) {
            std::snprintf(text, sizeof(text), "frame %d: length %d at byte %d runs past the recording", index, n, pos);
            error = text;
            return false;
        }
        const std::uint8_t* frame = data + pos + 4;
        if (ReadInt(frame) != kTimeRecord) {
            std::snprintf(text, sizeof(text), "frame %d: no time record at byte %d", index, pos + 4);
            error = text;
            return false;
        }
        SReplayFrameInfo info{};
        std::memcpy(&info.fTime, frame + 4, 4);
        info.iBytes = n;
        info.iFirstRecord = static_cast<std::int32_t>(records.size());
        // Starts behind the leading time record, which was checked above.
        std::int32_t at = 8;
        while (at < n) {
            // With fewer than 4 bytes left there is no channel to read; -1 leads on to the header
            // check, which reports the cut.
            const std::int32_t channel = n - at >= 4 ? ReadInt(frame + at) : -1;
            // Further time records inside a frame are stepped over and not listed.
            if (channel == kTimeRecord && n - at >= 8) {
                at += 8;
                continue;
            }
            SReplayRecordInfo r{};
            if (n - at < 20) {
                std::snprintf(text, sizeof(text), "frame %d: record header cut off at byte %d", index, pos + 4 + at);
                error = text;
                return false;
            }
            std::memcpy(&r.header, frame + at, 16);
            r.iLength = ReadInt(frame + at + 16);
            if (r.iLength < 0 || r.iLength > n - at - 20) {
                std::snprintf(text, sizeof(text), "frame %d: record length %d at byte %d runs past the frame", index,
                              r.iLength, pos + 4 + at);
                error = text;
                return false;
            }
            // Counted from the start of the recording to the record's data: a frame at 100 with
            // its record at 8 gives 100 + 4 + 8 + 20 = 132.
            r.iOffset = pos + 4 + at + 20;
            records.push_back(r);
            at += 20 + r.iLength;
        }
        // iFirstRecord is the list's size before this frame, so 7 before and 10 now make 3
        // records.
        info.iRecordCount = static_cast<std::int32_t>(records.size()) - info.iFirstRecord;
        frames.push_back(info);
        pos += 4 + n;
    }
    return true;
}
