#pragma once
// CNetRecords: the record tables of the online record server. Same tables as CRecords; reading
// and adding become requests: "Key = value" lines, sealed (the text's CRC-32 as a signed
// decimal, a blank, the text; RC4 under the request key; upper-case hex) and posted over
// HTTP/1.0. The reply body is plain text: a count, then key=value tokens with "Record" closing
// each record. The sealing only marks a request as the game's own: it is obfuscation, not
// security. Every exchange is bounded: connect and reply time-outs, a 1 MiB reply, 1,000
// records; Cancel ends it from another thread. Without a RecordsHost the online tables are off.
#include <atomic>
#include <mutex>
#include <cstdint>
#include <string>
#include <vector>

#include "game/Records.h"

struct SNetRecordsSettings {
    std::string sHost;  // empty: online tables off, no name lookup
    int iPort = 80;
    std::string sPath = "records.phtml";
    std::vector<std::uint8_t> key;  // 58 non-zero bytes
    int iConnectWaitMs = 10000;
    int iReplyWaitMs = 10000;  // the longest pause between pieces of the reply
    double fTotalSeconds = 60.0;  // the whole exchange, on the platform clock
};

class CNetRecords : public CRecords {
public:
    static constexpr std::size_t kMaxReply = 1 << 20;
    static constexpr int kMaxRecords = 1000;
    static constexpr int kKeyLength = 58;

    CNetRecords();
    SNameID GetGUID() override { return MakeGUID("CNetRecords"); }
    int GetObjectSize() override { return sizeof(*this); }

    bool OpenChampionshipRecords(int difficulty, bool reload) override;
    bool AddChampionshipRecord(int difficulty, const char* profile, const std::uint8_t* guid, std::uint32_t rating,
                               const SChampionshipSummary& summary) override;
    bool OpenTrackRecords(int difficulty, SNameID& track, int category, bool reload) override;
    bool AddTrackRecord(int difficulty, SNameID& track, int category, const char* profile, const std::uint8_t* guid,
                        float value, const STrackRecord& stats) override;
    bool MarkUploadedTrack(int) override { return true; }
    bool MarkUploadedChamp(int) override { return true; }

    // The HTTP exchange: true with the reply body, false on a network error.
    virtual bool SendRequest(const std::string& request, std::string& body);
    // 0 accepted (the body begins with "1"), 2 refused, 1 a network error.
    virtual int PostRecord(const std::string& request);

    // Ends a running exchange (any thread); the next one runs again.
    void Cancel();
    // Ends a running exchange and every later one at once (the records screen is left).
    void CancelRequests() override;
    // Settings from [NET] RecordsHost, RecordsPort, RecordsPath, RecordsKey.
    void LoadSettings();
    void SetSettings(const SNetRecordsSettings& settings) { m_Settings = settings; }
    const SNetRecordsSettings& GetSettings() const { return m_Settings; }
    // Without a host the online tables are off: their operations fail without an error line.
    bool IsOnline() const { return !m_Settings.sHost.empty(); }
    // Who asks (the get requests carry the player's name and GUID).
    void SetPlayer(const char* name, const std::uint8_t guid[16]);

    // The request texts and their parts, for tests and the tool.
    static std::string GuidText(const std::uint8_t guid[16]);
    static std::string Seal(const std::string& text, const std::vector<std::uint8_t>& key);
    static std::string HttpRequest(const std::string& host, const std::string& path, const std::string& sealed);
    // The body after the first blank line; false when the reply has none.
    static bool ReplyBody(const std::string& reply, std::string& body);
    // Parses a reply into records (sizes of SChampionshipRecord or STrackRecord).
    static void ParseChampionshipReply(const std::string& body, std::vector<SChampionshipRecord>& out);
    static void ParseTrackReply(const std::string& body, std::vector<STrackRecord>& out);
    static std::vector<std::uint8_t> DefaultKey();

    // The request texts.
    std::string ChampionshipQuery(int difficulty) const;
    std::string TrackQuery(int difficulty, const char* track, int category) const;
    static std::string ChampionshipRecordRequest(int difficulty, const char* profile, const std::uint8_t* guid,
                                                 std::uint32_t rating, const SChampionshipSummary& summary);
    static std::string TrackRecordRequest(int difficulty, const char* track, int category, const char* profile,
                                          const std::uint8_t* guid, float value, const STrackRecord& stats);

private:
    static std::string Line(const char* key, const std::string& value);

    SNetRecordsSettings m_Settings;
    std::string m_sPlayer;
    std::uint8_t m_PlayerGuid[16] = {};
    std::mutex m_SocketLock;  // the socket's number is shut and released under it
    int m_iSocket = -1;
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bClosed{false};
};

IInterface* CreateNetRecords();
