/*
 * Fetches and posts race records over HTTP and keeps the fetched tables in memory. An Open method
 * answers from its table when it can; otherwise it builds a query, passes it to SendRequest,
 * parses the reply and fills the table. An Add method goes the same way but looks at just the
 * first character of the reply. LoadSettings has to run before a request, because an empty host
 * switches requests off. Cancel and CancelRequests are meant for another thread and share two
 * flags and the locked socket number with the running request.
 */
#include "game/NetRecords.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/BasePath.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/OptionsManager.h"
#include "engine/Seal.h"
#include "game/GameAccaunt.h"
#include "game/NetClientDP.h"
#include "game/XqApp.h"
#include "objects/TrackManager.h"
#include "platform/Socket.h"
#include "platform/WinIni.h"

using namespace platform::net;

namespace {

// Holds the busy flag for the length of a request, whichever way it ends.
class CBusy {
public:
    // Keeps a reference, so the flag must outlive this object; below it is a member of the records
    // object whose method is running.
    explicit CBusy(std::atomic<bool>& busy) : m_bBusy(busy) { m_bBusy = true; }
    ~CBusy() { m_bBusy = false; }

private:
    std::atomic<bool>& m_bBusy;
};

// Dropping the carriage return lets replies with either kind of line end parse alike. A blank
// token becomes an empty string.
std::string TrimToken(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return s.substr(a, b - a);
}

// "Name = Bo" and a line feed give the tokens "Name" and "Bo". Empty tokens are kept, so a key
// with an empty value still has its pair.
std::vector<std::string> Tokens(const std::string& body) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : body) {
        if (c == '=' || c == '\n') {
            out.push_back(TrimToken(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last line may lack its line feed; a text that ends with one adds no empty token.
    if (!cur.empty()) out.push_back(TrimToken(cur));
    return out;
}

int GuidHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads hex pairs into the 16 bytes; stops at the first non-digit, the rest keep their values.
void ReadGuid(const std::string& text, std::uint8_t guid[16]) {
    // The bound asks for both digits of a pair, so a single digit left at the end is ignored.
    for (std::size_t i = 0; i < 16 && 2 * i + 1 < text.size(); ++i) {
        const int hi = GuidHexDigit(text[2 * i]), lo = GuidHexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return;
        // "1F" gives 1 * 16 + 15 = 31.
        guid[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
}

// A value too long for the field is cut to size - 1 bytes and still terminated.
void CopyReplyName(char* field, std::size_t size, const std::string& value) {
    std::snprintf(field, size, "%s", value.c_str());
}

// Text that does not begin with a number reads as 0; no error is reported. ReplyFloat behaves the
// same.
int ReplyInt(const std::string& v) { return static_cast<int>(std::strtol(v.c_str(), nullptr, 10)); }
float ReplyFloat(const std::string& v) { return std::strtof(v.c_str(), nullptr); }

std::string RequestFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Output beyond 511 characters is cut. The callers format single numbers with it and append names
// and request texts as strings, which have no such limit.
std::string RequestFormat(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Walks a reply: the count, a skipped token, then keys with values; "Record" stores the
// assembled record. The count is bounded by kMaxRecords and by the records present.
template <typename Record, typename Apply>
void ParseReply(const std::string& body, const Record& start, std::vector<Record>& out, Apply apply) {
    // Cleared before the first return, so an empty body gives an empty list and not the rows of an
    // earlier call.
    out.clear();
    const std::vector<std::string> tokens = Tokens(body);
    if (tokens.empty()) return;
    // A first token that is no number counts as 0 records, and a negative one is raised to 0.
    long n = std::strtol(tokens[0].c_str(), nullptr, 10);
    n = std::clamp<long>(n, 0, CNetRecords::kMaxRecords);
    Record record = start;
    bool pending = false;
    // "Record" stands alone and advances by one token; a key takes its value along and advances by
    // two. With a count of 1, the tokens "Name", "A", "Record", "Name", "B" store A, and B is
    // surplus.
    for (std::size_t i = 2; i < tokens.size();) {
        const std::string& key = tokens[i];
        if (key == "Record") {
            if (static_cast<long>(out.size()) < n) out.push_back(record);  // surplus records skipped
            pending = false;
            ++i;
            continue;
        }
        if (i + 1 >= tokens.size()) break;  // a key without a value ends the reply
        apply(record, key, tokens[i + 1]);
        pending = true;
        i += 2;
    }
    // The last record may come without its closing "Record"; pending tells that keys were read
    // since the previous one.
    if (pending && static_cast<long>(out.size()) < n) out.push_back(record);
}

}  // namespace

// Gives Seal a key even if LoadSettings has not been called.
CNetRecords::CNetRecords() { m_Settings.key = DefaultKey(); }

std::vector<std::uint8_t> CNetRecords::DefaultKey() {
    // Built at run time from a stored text and two further bytes; all non-zero.
    static const char kText[] = "Velkor online records: requests made by the game itself.";
    static_assert(sizeof(kText) - 1 == 56, "the stored text is 56 bytes");
    // Takes the 56 characters without the terminator, which would put a zero byte into the key.
    // The two bytes added below make it 58.
    std::vector<std::uint8_t> key(kText, kText + 56);
    key.push_back(0x7B);
    key.push_back(0xC4);
    return key;
}

void CNetRecords::LoadSettings() {
    XTRY
    const char* iniPath = g_OptionsManager.GetIniPath();
    // Falls back to the config file under the base path when the options manager names no file.
    const std::string ini = iniPath && *iniPath ? std::string(iniPath) : MakeBasePath(kConfigFile);
    char text[600];
    // There is no default host, and SendRequest refuses to work with an empty one: without this
    // entry the online tables stay off.
    GetPrivateProfileStringA("NET", "RecordsHost", "", text, 256, ini.c_str());
    m_Settings.sHost = text;
    const UINT port = GetPrivateProfileIntA("NET", "RecordsPort", 80, ini.c_str());
    // The value is unsigned, so an entry of -1 arrives as a huge number, fails the range test and
    // becomes 80.
    m_Settings.iPort = port >= 1 && port <= 65535 ? static_cast<int>(port) : 80;
    GetPrivateProfileStringA("NET", "RecordsPath", "records.phtml", text, 256, ini.c_str());
    // The default passed above covers a missing entry; this test covers one that is present but
    // empty.
    m_Settings.sPath = text[0] ? text : "records.phtml";
    GetPrivateProfileStringA("NET", "RecordsKey", "", text, sizeof(text), ini.c_str());
    // Set before the entry is read, so loading again after a key was removed or mistyped does not
    // keep the earlier one.
    m_Settings.key = DefaultKey();
    if (text[0]) {
        std::vector<std::uint8_t> key;
        const bool ok = ParseSealKeyHex(text, key) && key.size() == kKeyLength &&
                        std::find(key.begin(), key.end(), 0) == key.end();
        if (ok) m_Settings.key = key;
        else g_Log.Error("CNetRecords: RecordsKey must be %d non-zero bytes in hex digits; the default is used",
                         kKeyLength);
    }
    XCATCH("CNetRecords::LoadSettings")
}

// A null name clears the stored one, whereas a null guid leaves the stored bytes as they are.
void CNetRecords::SetPlayer(const char* name, const std::uint8_t guid[16]) {
    m_sPlayer = name ? name : "";
    if (guid) std::memcpy(m_PlayerGuid, guid, 16);
}

// Gives 32 upper-case hex digits in byte order, the form ReadGuid reads back.
std::string CNetRecords::GuidText(const std::uint8_t guid[16]) {
    std::string out;
    for (int i = 0; i < 16; ++i) out += RequestFormat("%02X", guid[i]);
    return out;
}

std::string CNetRecords::Line(const char* key, const std::string& value) {
    // A line break inside a value would start a key of its own on the server.
    std::string v = value;
    // A name "A", line feed, "Rating = 9" goes out as the one value "A Rating = 9".
    std::replace(v.begin(), v.end(), '\n', ' ');
    std::replace(v.begin(), v.end(), '\r', ' ');
    return std::string(key) + " = " + v + "\n";
}

// The complemented CRC of the plain text goes in front as a signed decimal and a space, then both
// are encrypted together with RC4 and written in hex. A text of 100 bytes with the prefix "-12345
// " makes 107 bytes and 214 digits. The receiver needs the same key and order to undo it.
std::string CNetRecords::Seal(const std::string& text, const std::vector<std::uint8_t>& key) {
    const std::int32_t crc = static_cast<std::int32_t>(~Crc32(static_cast<std::int32_t>(text.size()), text.data()));
    std::string p = RequestFormat("%d ", crc) + text;
    // Encrypts in place; p keeps its length but may now hold zero bytes, so it must be handled by
    // size and not as a C string.
    Rc4Crypt(static_cast<std::int32_t>(key.size()), key.data(), static_cast<std::int32_t>(p.size()), p.data());
    std::string hex;
    hex.reserve(p.size() * 2);
    // The unsigned type matters: a negative char would be widened and printed as eight digits
    // instead of two.
    for (unsigned char c : p) hex += RequestFormat("%02X", c);
    return hex;
}

// The extra 5 in the content length is the "data=" in front of the hex digits. Hex digits need no
// escaping in a form body.
std::string CNetRecords::HttpRequest(const std::string& host, const std::string& path, const std::string& sealed) {
    // Header lines end with a single line feed, as the record server expects.
    return "POST /" + path + " HTTP/1.0\nHost: " + host +
           "\nConnection: close\nContent-type: application/x-www-form-urlencoded\nContent-length: " +
           std::to_string(sealed.size() + 5) + "\n\ndata=" + sealed;
}

// Takes what follows the first blank line, which may be empty. The status line is not looked at,
// so judging the answer is left to whoever reads the body.
bool CNetRecords::ReplyBody(const std::string& reply, std::string& body) {
    const std::size_t at = reply.find("\r\n\r\n");
    if (at == std::string::npos) return false;
    body = reply.substr(at + 4);
    return true;
}

void CNetRecords::Cancel() {
    // Set before the shutdown, so the request's thread, woken from its wait, already finds the
    // flag.
    m_bCancel = true;
    // Under the lock the request's thread takes before it closes: the number shut is still
    // this exchange's socket, never one the system has since handed to another open.
    std::lock_guard<std::mutex> lock(m_SocketLock);
    // Shuts the socket without closing it; closing stays with SendRequest, which opened it.
    if (m_iSocket >= 0) Shutdown(m_iSocket);
}

void CNetRecords::CancelRequests() {
    // SendRequest clears m_bCancel when it begins but leaves this flag alone, so later requests
    // are refused as well.
    m_bClosed = true;
    Cancel();
}

bool CNetRecords::SendRequest(const std::string& request, std::string& body) {
    XTRY
    body.clear();
    // A cancel applies to the request under way, so each new request starts with the flag cleared.
    m_bCancel = false;
    if (m_Settings.sHost.empty() || m_bClosed) return false;  // online tables off, or closed
    // A name that never resolves must not hold the screen that leaves either.
    const std::vector<SSocketAddress> addresses =
        ResolveAllCancellable(m_Settings.sHost.c_str(), m_Settings.iPort, 4, m_Settings.iConnectWaitMs, &m_bCancel);
    // Tested before the empty list, so a cancelled lookup is not logged as a failed one.
    if (m_bCancel) return false;
    if (addresses.empty()) {
        g_Log.Error("CNetRecords: can`t resolve the record server \"%.255s\"", m_Settings.sHost.c_str());
        return false;
    }
    int fd = -1;
    for (const SSocketAddress& a : addresses) {
        if (m_bCancel || m_bClosed) break;
        // A host that never answers the connect must not hold the screen that leaves.
        fd = TcpConnect(a, m_Settings.iConnectWaitMs, &m_bCancel);
        if (fd >= 0) break;
    }
    // Nothing is logged here; the Open and Add methods write a network error line for a false
    // result.
    if (fd < 0) return false;
    {
        std::lock_guard<std::mutex> lock(m_SocketLock);
        // From here on Cancel has a socket to shut, which ends a wait for the reply.
        m_iSocket = fd;
    }
    // A close that came while connecting found no socket to shut.
    if (m_bClosed) m_bCancel = true;
    const std::string http = HttpRequest(m_Settings.sHost, m_Settings.sPath, Seal(request, m_Settings.key));
    // A failed send skips the reading loop but still runs through the close below.
    bool ok = !m_bCancel && SendAll(fd, http.data(), http.size(), m_Settings.iConnectWaitMs);
    std::string reply;
    const double start = NetClockSeconds();
    char piece[512];
    while (ok) {
        // The wait given here bounds one silence. A server that sends a few bytes now and then
        // would pass it, which is why the total time is checked too.
        const long n = ReceiveSome(fd, piece, sizeof(piece), m_Settings.iReplyWaitMs);
        // The request asks for the connection to be closed, so its end marks the end of the reply;
        // a content length in the reply is not used.
        if (n == 0) break;  // the server closed: the reply is whole
        if (n < 0 || m_bCancel) {
            g_Log.Error("CNetRecords: the record server %s", n == -2 ? "went silent" : "broke the connection");
            // Size and time are tested before the piece is added, so the collected reply does not
            // grow past kMaxReply.
            ok = false;
        } else if (reply.size() + static_cast<std::size_t>(n) > kMaxReply) {
            g_Log.Error("CNetRecords: the record server's reply is over %zu bytes", kMaxReply);
            ok = false;
        } else if (NetClockSeconds() - start > m_Settings.fTotalSeconds) {
            g_Log.Error("CNetRecords: the record server's reply took over %.0f s", m_Settings.fTotalSeconds);
            ok = false;
        } else {
            reply.append(piece, static_cast<std::size_t>(n));
        }
    }
    {
        // The number is withdrawn before CloseSocket, so a Cancel that comes later finds -1 and
        // leaves the system's next socket alone.
        std::lock_guard<std::mutex> lock(m_SocketLock);
        m_iSocket = -1;
    }
    CloseSocket(fd);
    // A socket shut by Cancel can read like one the server closed, and a cut reply would then pass
    // for a whole one.
    if (ok && m_bCancel) ok = false;
    if (ok && !ReplyBody(reply, body)) {
        g_Log.Error("CNetRecords: the record server's reply has no blank line after its headers");
        ok = false;
    }
    return ok;
    XCATCH("CNetRecords::SendRequest")
}

// Gives 0 when the record was accepted, 1 when no usable reply came and 2 when the reply does not
// begin with '1'.
int CNetRecords::PostRecord(const std::string& request) {
    std::string body;
    if (!SendRequest(request, body)) return 1;
    return !body.empty() && body[0] == '1' ? 0 : 2;
}

void CNetRecords::ParseChampionshipReply(const std::string& body, std::vector<SChampionshipRecord>& out) {
    SChampionshipRecord start;
    // Clears the raw summary bytes too, so values the reply does not name read as zero.
    std::memset(&start, 0, sizeof(start));
    ParseReply(body, start, out, [](SChampionshipRecord& r, const std::string& key, const std::string& v) {
        SChampionshipSummary s;
        // The record holds its summary as plain bytes. Each key therefore works on a typed copy,
        // which is written back at the end; a change made without that write would be lost.
        std::memcpy(&s, r.summary, sizeof(s));
        s.bUploaded = 1;
        // A rating goes to two places, the record's uRating and the summary's iRating2. An unknown
        // key changes nothing but the uploaded mark.
        if (key == "Name") CopyReplyName(r.szName, sizeof(r.szName), v);
        else if (key == "GUID") ReadGuid(v, r.guid);
        else if (key == "Rating") r.uRating = static_cast<std::uint32_t>(s.iRating2 = ReplyInt(v));
        else if (key == "TotalTime") s.fTotalTime = ReplyFloat(v);
        else if (key == "AverageSpeed") s.fAverageSpeed = ReplyFloat(v);
        else if (key == "MaxSpeed") s.fMaxSpeed = ReplyFloat(v);
        else if (key == "Killed") s.iKills = ReplyInt(v);
        else if (key == "Outed") s.iKnockedOut = ReplyInt(v);
        else if (key == "Accuracy") s.iAccuracy = ReplyInt(v);
        else if (key == "WinCount") s.iWins = ReplyInt(v);
        else if (key == "LossCount") s.iLosses = ReplyInt(v);
        else if (key.compare(0, 7, "Upgrade") == 0 && key.size() > 7) {
            const int index = ReplyInt(key.substr(7));
            // "Upgrade3" sets slot 3. "Upgrade7" fails the range, and "Upgrade12" fails both the
            // range and the length test.
            if (index >= 0 && index <= 4 && key.size() == 8) s.iUpgrades[index] = ReplyInt(v);  // others skipped
        }
        std::memcpy(r.summary, &s, sizeof(s));
    });
}

void CNetRecords::ParseTrackReply(const std::string& body, std::vector<STrackRecord>& out) {
    STrackRecord start{};
    // The fields are set directly in the record, as this type has no packed summary to copy back.
    // Unknown keys are skipped here too.
    ParseReply(body, start, out, [](STrackRecord& r, const std::string& key, const std::string& v) {
        r.bUploaded = 1;
        if (key == "Name") CopyReplyName(r.szName, sizeof(r.szName), v);
        else if (key == "GUID") ReadGuid(v, r.guid);
        else if (key == "Value") r.fValue = ReplyFloat(v);
        else if (key == "BestLapTime") r.fBestLap = ReplyFloat(v);
        else if (key == "AverageSpeed") r.fAverageSpeed = ReplyFloat(v);
        else if (key == "MaxSpeed") r.fMaxSpeed = ReplyFloat(v);
        else if (key == "GliderID") r.idConfig = SNameID(v.c_str());
        else if (key == "Killed") r.iKills = ReplyInt(v);
        else if (key == "Outed") r.iKnockedOut = ReplyInt(v);
        else if (key == "Accuracy") r.iAccuracy = ReplyInt(v);
        else if (key == "Rating") r.iRating = ReplyInt(v);
    });
}

namespace {

// Stores the records as raw bytes, so Record must be a type that memcpy may copy; one with a
// string or vector member would break.
template <typename Record>
void FillTable(SRecordTable& table, const std::vector<Record>& records) {
    table.records.assign(records.size() * sizeof(Record), 0);
    if (!records.empty()) std::memcpy(table.records.data(), records.data(), table.records.size());
    // Set even for an empty list, so a table the server has no rows for is not asked for again
    // without reload.
    table.bLoaded = true;
    table.bDecoded = true;
}

}  // namespace

// The first line names the request and the others are "key = value" pairs. Name and GUID are those
// of SetPlayer.
std::string CNetRecords::ChampionshipQuery(int difficulty) const {
    std::string request = "Get Championship Records\n";
    request += Line("Difficulty", std::to_string(difficulty));
    request += Line("Name", m_sPlayer);
    request += Line("GUID", GuidText(m_PlayerGuid));
    return request;
}

std::string CNetRecords::TrackQuery(int difficulty, const char* track, int category) const {
    std::string request = "Get Track Records\n";
    request += Line("Difficulty", std::to_string(difficulty));
    // A null track goes out as an empty value, so the line is still there.
    request += Line("TrackID", track ? track : "");
    request += Line("CategoryID", std::to_string(category));
    request += Line("Name", m_sPlayer);
    request += Line("GUID", GuidText(m_PlayerGuid));
    return request;
}

std::string CNetRecords::ChampionshipRecordRequest(int difficulty, const char* profile, const std::uint8_t* guid,
                                                   std::uint32_t rating, const SChampionshipSummary& s) {
    // Stands in for a null guid, so the request still carries a GUID line with 32 digits.
    std::uint8_t zero[16] = {};
    std::string request = "Add Championship Record\n";
    request += Line("Difficulty", std::to_string(difficulty));
    request += Line("Name", profile ? profile : "");
    // Goes out signed, matching ReplyInt on the way back: 4294967295 is sent as -1.
    request += Line("Rating", std::to_string(static_cast<int>(rating)));
    request += Line("GUID", GuidText(guid ? guid : zero));
    // "%f" writes six decimals, so 83.25 is sent as 83.250000.
    request += Line("TotalTime", RequestFormat("%f", s.fTotalTime));
    request += Line("AverageSpeed", RequestFormat("%f", s.fAverageSpeed));
    request += Line("MaxSpeed", RequestFormat("%f", s.fMaxSpeed));
    request += Line("Killed", std::to_string(s.iKills));
    request += Line("Outed", std::to_string(s.iKnockedOut));
    request += Line("Accuracy", std::to_string(s.iAccuracy));
    request += Line("WinCount", std::to_string(s.iWins));
    request += Line("LossCount", std::to_string(s.iLosses));
    // Sends Upgrade0 to Upgrade4, the same keys ParseChampionshipReply accepts.
    for (int i = 0; i < 5; ++i) request += Line(("Upgrade" + std::to_string(i)).c_str(), std::to_string(s.iUpgrades[i]));
    return request;
}

std::string CNetRecords::TrackRecordRequest(int difficulty, const char* track, int category, const char* profile,
                                            const std::uint8_t* guid, float value, const STrackRecord& stats) {
    std::uint8_t zero[16] = {};
    char config[32];
    // The copy gets its own terminator, so an id that fills all 32 bytes still ends; its last byte
    // is dropped.
    std::memcpy(config, stats.idConfig.szID, 32);
    config[31] = '\0';
    std::string request = "Add Track Record\n";
    request += Line("Difficulty", std::to_string(difficulty));
    request += Line("TrackID", track);
    request += Line("CategoryID", std::to_string(category));
    request += Line("Name", profile ? profile : "");
    // The figure comes from the value argument; stats.fValue is not sent.
    request += Line("Value", RequestFormat("%f", value));
    request += Line("GUID", GuidText(guid ? guid : zero));
    request += Line("GliderID", config);
    request += Line("BestLapTime", RequestFormat("%f", stats.fBestLap));
    request += Line("AverageSpeed", RequestFormat("%f", stats.fAverageSpeed));
    request += Line("MaxSpeed", RequestFormat("%f", stats.fMaxSpeed));
    request += Line("Killed", std::to_string(stats.iKills));
    request += Line("Outed", std::to_string(stats.iKnockedOut));
    request += Line("Accuracy", std::to_string(stats.iAccuracy));
    request += Line("Rating", std::to_string(stats.iRating));
    return request;
}

bool CNetRecords::OpenChampionshipRecords(int difficulty, bool reload) {
    XTRY
    if (difficulty < 0 || difficulty >= kDifficulties) return false;
    // Set before the table is looked up, so the choice stays current even if loading fails.
    m_iCurrentDifficulty = difficulty;
    SRecordTable& table = m_Champ[difficulty];
    // Comes before the online test, so a table loaded earlier can still be shown offline.
    if (!reload && table.bLoaded) return true;
    if (!IsOnline()) return false;
    // Raised for the network part alone; an answer from memory does not touch the flag.
    CBusy busy(m_bBusy);
    std::string body;
    // On failure the table is left as it was, so a failed reload keeps the rows loaded before.
    if (!SendRequest(ChampionshipQuery(difficulty), body)) {
        g_Log.Error("ERROR: CNetRecords - network error");
        return false;
    }
    std::vector<SChampionshipRecord> records;
    ParseChampionshipReply(body, records);
    FillTable(table, records);
    return true;
    XCATCH("CNetRecords::OpenChampionshipRecords")
}

bool CNetRecords::OpenTrackRecords(int difficulty, SNameID& track, int category, bool reload) {
    XTRY
    if (difficulty < 0 || difficulty >= kDifficulties || category < 0 || category >= kCategories) return false;
    m_iCurrentDifficulty = difficulty;
    m_iCurrentCategory = category;
    m_CurrentTrack = track;
    const int slot = TrackSlot(m_CurrentTrack);
    // Hands the caller the index that m_CurrentTrack holds after TrackSlot, even when the slot
    // turns out negative.
    track.iID = m_CurrentTrack.iID;
    if (slot < 0) return false;
    SRecordTable& table = m_Tracks[difficulty][category][slot];
    if (!reload && table.bLoaded) return true;
    if (!IsOnline()) return false;
    CBusy busy(m_bBusy);
    std::string body;
    // The server gets the track's text; the slot just picks the table on this machine.
    if (!SendRequest(TrackQuery(difficulty, m_CurrentTrack.szID, category), body)) {
        g_Log.Error("ERROR: CNetRecords - network error");
        return false;
    }
    std::vector<STrackRecord> records;
    ParseTrackReply(body, records);
    FillTable(table, records);
    return true;
    XCATCH("CNetRecords::OpenTrackRecords")
}

bool CNetRecords::AddChampionshipRecord(int difficulty, const char* profile, const std::uint8_t* guid,
                                        std::uint32_t rating, const SChampionshipSummary& s) {
    XTRY
    if (!IsOnline()) return false;
    CBusy busy(m_bBusy);
    const std::string request = ChampionshipRecordRequest(difficulty, profile, guid, rating, s);
    // A successful post does not change the tables in memory; the new record shows up there after
    // a reload.
    const int result = PostRecord(request);
    if (result == 2) g_Log.Error("ERROR: CNetRecords - Server did not accept record.");
    if (result == 1) g_Log.Error("ERROR: CNetRecords - Network error.");
    return result == 0;
    XCATCH("CNetRecords::AddChampionshipRecord")
}

bool CNetRecords::AddTrackRecord(int difficulty, SNameID& track, int category, const char* profile,
                                 const std::uint8_t* guid, float value, const STrackRecord& stats) {
    XTRY
    if (category < 0 || category >= kCategories) return false;
    CTrackManager* list = GetTrackList();
    if (!list) return false;
    // An index of -2 is looked up in the track list first. One that is still negative afterwards
    // is refused, so no record is sent for a track the list does not know.
    if (track.iID == -2) list->ResolveID(track);
    if (track.iID < 0 || !IsOnline()) return false;
    CBusy busy(m_bBusy);
    const std::string request = TrackRecordRequest(difficulty, track.szID, category, profile, guid, value, stats);
    const int result = PostRecord(request);
    if (result == 2) g_Log.Error("ERROR: CNetRecords - Server did not accept record.");
    if (result == 1) g_Log.Error("ERROR: CNetRecords - Network error.");
    // The success is the player-facing console line, not a log entry.
    if (result == 0) std::fputs("Track record added.\n", stdout);
    return result == 0;
    XCATCH("CNetRecords::AddTrackRecord")
}

// Makes the object on the heap and hands it over; no request is sent yet.
IInterface* CreateNetRecords() {
    auto* records = new CNetRecords;
    records->LoadSettings();
    // The get requests name who asks: the current profile.
    if (CGameAccaunt* profile = CurrentProfile()) {
        std::uint8_t guid[16];
        // Copies the profile's guid as bytes, since SetPlayer takes a plain array. Without a
        // current profile SetPlayer is not called.
        std::memcpy(guid, &profile->m_Guid, sizeof(guid));
        records->SetPlayer(profile->GetName(), guid);
    }
    return records;
}
