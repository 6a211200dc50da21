// The online record table against a loopback HTTP server started by the test: replies,
// refusals, damaged and hostile replies, the sealing, and the bounds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "engine/Seal.h"
#include "game/NetRecords.h"
#include "platform/PathResolver.h"
#include "platform/Socket.h"
#include "support/TestSupport.h"

using namespace platform::net;

namespace {

enum class EReply { Text, Silent, Endless };

// Accepts one connection, reads the request, then answers as told.
class HttpOnce {
public:
    HttpOnce(EReply kind, std::string reply = "") {
        SSocketAddress a;
        ResolveAddress("127.0.0.1", 0, a);
        listener = TcpListen(a);
        LocalAddress(listener, a);
        port = a.Port();
        thread = std::thread([this, kind, reply] {
            const int fd = TcpAccept(listener, 5000);
            if (fd < 0) return;
            accepted = true;
            char piece[4096];
            for (int i = 0; i < 1000 && request.find("data=") == std::string::npos; ++i) {
                const long n = ReceiveSome(fd, piece, sizeof(piece), 5000);
                if (n <= 0) break;
                request.append(piece, static_cast<std::size_t>(n));
            }
            // The body: Content-length bytes after the blank line.
            const std::size_t at = request.find("\n\n");
            // A client that gave up (cancelled) may have sent no header at all.
            const std::size_t header = request.find("Content-length: ");
            const std::size_t length =
                header == std::string::npos ? 0 : std::strtoul(request.c_str() + header + 16, nullptr, 10);
            for (int i = 0; i < 1000 && at != std::string::npos && request.size() < at + 2 + length; ++i) {
                const long n = ReceiveSome(fd, piece, sizeof(piece), 5000);
                if (n <= 0) break;
                request.append(piece, static_cast<std::size_t>(n));
            }
            if (kind == EReply::Text) {
                SendAll(fd, reply.data(), reply.size(), 5000);
            } else if (kind == EReply::Silent) {
                ReceiveSome(fd, piece, sizeof(piece), 5000);  // until the client gives up
            } else {
                const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
                SendAll(fd, head.data(), head.size(), 1000);
                std::string chunk(65536, '9');
                for (int i = 0; i < 64 && SendAll(fd, chunk.data(), chunk.size(), 2000); ++i) {
                }
            }
            CloseSocket(fd);
        });
    }
    ~HttpOnce() {
        thread.join();
        CloseSocket(listener);
    }
    SNetRecordsSettings Settings() const {
        SNetRecordsSettings s;
        s.sHost = "127.0.0.1";
        s.iPort = port;
        s.key = CNetRecords::DefaultKey();
        // Long enough for a loaded machine's reply: only a silent server's row waits it out.
        s.iReplyWaitMs = 10000;
        return s;
    }
    // The request's text, deciphered.
    std::string Text() const {
        const std::size_t at = request.find("data=");
        if (at == std::string::npos) return "";
        const std::string hex = request.substr(at + 5);
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        const std::vector<std::uint8_t> key = CNetRecords::DefaultKey();
        Rc4Crypt(static_cast<std::int32_t>(key.size()), key.data(), static_cast<std::int32_t>(bytes.size()), bytes.data());
        return bytes;
    }

    int listener = -1, port = 0;
    std::atomic<bool> accepted{false};
    std::string request;
    std::thread thread;
};

std::string Http(const std::string& body) { return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body; }

}  // namespace

TEST(NetRecords, SealAndRequestForm) {
    const std::vector<std::uint8_t> key = CNetRecords::DefaultKey();
    ASSERT_EQ(key.size(), 58u);
    EXPECT_EQ(std::count(key.begin(), key.end(), 0), 0);
    std::string sealed = CNetRecords::Seal("abc", key);
    EXPECT_EQ(sealed.size(), std::string("891568578 abc").size() * 2);
    std::string bytes;
    for (std::size_t i = 0; i < sealed.size(); i += 2) bytes += static_cast<char>(std::stoi(sealed.substr(i, 2), nullptr, 16));
    Rc4Crypt(58, key.data(), static_cast<std::int32_t>(bytes.size()), bytes.data());
    EXPECT_EQ(bytes, "891568578 abc");
    EXPECT_EQ(sealed, [&] { std::string u = sealed; for (char& c : u) c = static_cast<char>(std::toupper(c)); return u; }());
    // A negative checksum is written signed.
    EXPECT_EQ(CNetRecords::Seal("a", key).size(), std::string("-390611389 a").size() * 2);

    const std::string http = CNetRecords::HttpRequest("rec.example", "records.phtml", "ABCD");
    EXPECT_EQ(http, "POST /records.phtml HTTP/1.0\nHost: rec.example\nConnection: close\n"
                    "Content-type: application/x-www-form-urlencoded\nContent-length: 9\n\ndata=ABCD");
    const std::uint8_t guid[16] = {0x01, 0xAB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
    EXPECT_EQ(CNetRecords::GuidText(guid), "01AB00000000000000000000000000FF");
}

TEST(NetRecords, PostRecordReplies) {
    const struct {
        EReply kind;
        std::string reply;
        int result;
    } rows[] = {
        {EReply::Text, Http("1"), 0},
        {EReply::Text, Http("1 accepted"), 0},
        {EReply::Text, Http("0"), 2},
        {EReply::Text, Http(""), 2},
        {EReply::Text, "HTTP/1.0 200 OK\r\n1", 1},  // no blank line after the headers
        {EReply::Text, "", 1},
        {EReply::Silent, "", 1},
        {EReply::Endless, "", 1},  // over the 1 MiB cap
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.reply);
        HttpOnce server(r.kind, r.reply);
        CNetRecords records;
        SNetRecordsSettings s = server.Settings();
        if (r.kind == EReply::Silent) s.iReplyWaitMs = 200;
        records.SetSettings(s);
        EXPECT_EQ(records.PostRecord("Add Track Record\n"), r.result);
    }
}

// Without a host the online tables are off, which is no network error: a player who opened the
// global tables of a game without a record server found "network error" lines in error.log.
TEST(NetRecords, OnlineTablesOffWithoutAHost) {
    testsupport::TempDir dir("net-records-off");
    const std::string savedLog = g_Log.GetFolder();
    g_Log.SetFolder(platform::ToWinPath(dir.Str()).c_str());
    g_Log.ForgetLastMessage();
    CNetRecords records;
    SNetRecordsSettings s;
    records.SetSettings(s);
    EXPECT_EQ(records.PostRecord("x"), 1);
    EXPECT_FALSE(records.OpenChampionshipRecords(0, true));
    SNameID track("TRACK_02");
    EXPECT_FALSE(records.OpenTrackRecords(0, track, 0, true));
    EXPECT_FALSE(records.AddChampionshipRecord(0, "Ann", nullptr, 1, SChampionshipSummary{}));
    EXPECT_FALSE(records.IsBusy());
    EXPECT_EQ(testsupport::ReadFile(dir.Path() / "error.log"), "");
    g_Log.SetFolder(savedLog.c_str());
}

TEST(NetRecords, ChampionshipTableFromAReply) {
    HttpOnce server(EReply::Text, Http("3\nOK\nName=Ann\nGUID=00112233445566778899aabbccddeeff\nRating=7\nKilled=4\n"
                                       "Upgrade2=3\nUpgrade7=9\nUpgrade=5\nRecord\nName=Bob\nRating=5\nRecord\n"
                                       "Name=Cy\nTotalTime=12.5\nKilled"));
    CNetRecords records;
    records.SetSettings(server.Settings());
    const std::uint8_t guid[16] = {1};
    records.SetPlayer("Me\nGUID = forged", guid);
    ASSERT_TRUE(records.OpenChampionshipRecords(2, true));
    EXPECT_FALSE(records.IsBusy());
    ASSERT_EQ(records.GetChampionshipRecordCount(), 3);
    const SChampionshipRecord& ann = records.GetChampionshipRecord(0);
    EXPECT_STREQ(ann.szName, "Ann");
    EXPECT_EQ(ann.guid[1], 0x11);
    EXPECT_EQ(ann.guid[15], 0xFF);
    EXPECT_EQ(ann.uRating, 7u);
    SChampionshipSummary s;
    std::memcpy(&s, ann.summary, sizeof(s));
    EXPECT_EQ(s.bUploaded, 1);
    EXPECT_EQ(s.iRating2, 7);
    EXPECT_EQ(s.iUpgrades[2], 3);
    // Missing keys carry over from the record before; the last record, cut short, still counts.
    const SChampionshipRecord& bob = records.GetChampionshipRecord(1);
    std::memcpy(&s, bob.summary, sizeof(s));
    EXPECT_EQ(s.iKills, 4);
    EXPECT_EQ(bob.guid[15], 0xFF);
    std::memcpy(&s, records.GetChampionshipRecord(2).summary, sizeof(s));
    EXPECT_FLOAT_EQ(s.fTotalTime, 12.5f);
    // The player's name went on one line: its line break would have forged a key.
    const std::string text = server.Text();
    EXPECT_NE(text.find(" Get Championship Records\nDifficulty = 2\nName = Me GUID = forged\nGUID = 01000000"),
              std::string::npos)
        << text;
}

TEST(NetRecords, HostileRepliesAreBounded) {
    std::vector<STrackRecord> track;
    // A count of 10^9 with one record present gives one record.
    CNetRecords::ParseTrackReply("1000000000\nx\nName=A\nRecord\n", track);
    EXPECT_EQ(track.size(), 1u);
    // More "Record" keys than announced: the surplus is skipped.
    CNetRecords::ParseTrackReply("1\nx\nName=A\nRecord\nName=B\nRecord\nName=C\nRecord\n", track);
    ASSERT_EQ(track.size(), 1u);
    EXPECT_STREQ(track[0].szName, "A");
    // Long fields are cut; a glider id longer than an id is cut the way ids are.
    const std::string longName(300, 'n'), longGuid(80, 'F');
    CNetRecords::ParseTrackReply("1\nx\nName=" + longName + "\nGUID=" + longGuid + "\nGliderID=" + longName +
                                     "\nValue=1.5\nRecord\n",
                                 track);
    ASSERT_EQ(track.size(), 1u);
    EXPECT_EQ(std::strlen(track[0].szName), 31u);
    EXPECT_EQ(track[0].guid[15], 0xFF);
    EXPECT_EQ(std::strlen(track[0].idConfig.szID), 31u);
    EXPECT_EQ(track[0].bUploaded, 1);
    // Records never exceed the cap, whatever the count says.
    std::string many = "5000\nx\n";
    for (int i = 0; i < 1200; ++i) many += "Name=P\nRecord\n";
    CNetRecords::ParseTrackReply(many, track);
    EXPECT_EQ(track.size(), static_cast<std::size_t>(CNetRecords::kMaxRecords));
    std::vector<SChampionshipRecord> champ;
    for (const char* body : {"", "-5\nx\nName=A\nRecord\n", "abc", "2\n"}) {
        CNetRecords::ParseChampionshipReply(body, champ);
        EXPECT_TRUE(champ.empty()) << body;
    }
}

TEST(NetRecords, CancelFromAnotherThread) {
    HttpOnce server(EReply::Silent);
    CNetRecords records;
    SNetRecordsSettings s = server.Settings();
    s.iReplyWaitMs = 20000;
    records.SetSettings(s);
    std::atomic<bool> finished{false};
    // Cancels until the request gives up (the first cancels may come before it connects).
    std::thread canceller([&] {
        for (int i = 0; i < 5000 && !finished; ++i) {
            if (server.accepted) records.Cancel();
            WaitReadable(-1, 2);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(records.PostRecord("x"), 1);
    finished = true;
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

// Leaving the records screen closes its table: the request waiting on a silent server ends at
// once (its reply wait is far longer than the test), and later requests go nowhere.
TEST(NetRecords, ClosedTableEndsTheRequestInFlightAndRefusesLaterOnes) {
    HttpOnce server(EReply::Silent);
    CNetRecords records;
    SNetRecordsSettings s = server.Settings();
    s.iReplyWaitMs = 600000;
    s.fTotalSeconds = 3600.0;
    records.SetSettings(s);
    int result = -1;
    std::thread worker([&] { result = records.PostRecord("x"); });
    for (int i = 0; i < 5000 && !server.accepted; ++i) WaitReadable(-1, 2);
    records.CancelRequests();
    worker.join();
    EXPECT_EQ(result, 1);
    std::string body;
    EXPECT_FALSE(records.SendRequest("y", body));
}


// A record host that never answers the connect (its accept queue is full, so the kernel drops
// our SYNs): leaving the records screen still ends the request at once, although the connect
// wait is far longer than the test.
TEST(NetRecords, ClosedTableEndsAConnectThatIsNeverAnswered) {
    SSocketAddress a;
    ResolveAddress("127.0.0.1", 0, a);
    const int listener = TcpListen(a, 0);
    ASSERT_GE(listener, 0);
    LocalAddress(listener, a);
    std::vector<int> queued;
    bool full = false;
    for (int i = 0; i < 16 && !full; ++i) {
        const int fd = TcpConnect(a, 300);
        if (fd >= 0) queued.push_back(fd);
        else full = true;
    }
    ASSERT_TRUE(full) << "the loopback listener's queue never filled";
    CNetRecords records;
    SNetRecordsSettings s;
    s.sHost = "127.0.0.1";
    s.iPort = a.Port();
    s.key = CNetRecords::DefaultKey();
    s.iConnectWaitMs = 600000;
    records.SetSettings(s);
    std::atomic<bool> finished{false};
    int result = -1;
    std::thread worker([&] {
        result = records.PostRecord("x");
        finished = true;
    });
    WaitReadable(-1, 100);
    const auto start = std::chrono::steady_clock::now();
    records.CancelRequests();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(finished);
    EXPECT_EQ(result, 1);
    for (int fd : queued) CloseSocket(fd);
    CloseSocket(listener);
}

// The record host given by name: the lookup runs beside the request, so a name that resolves
// is used as an address would be, and leaving the records screen ends a lookup that never
// comes back (the test's resolver holds it until released); the abandoned lookup then ends on
// its own without touching the request that left.
TEST(NetRecords, AHostNameIsLookedUpBesideTheRequestAndItsLookupCanBeLeft) {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, released = false;
    SSocketAddress target;
    SetNameResolver([&](const std::string& host, int port, std::size_t) {
        std::unique_lock<std::mutex> guard(lock);
        entered = true;
        changed.notify_all();
        if (host == "hangs.records.test") changed.wait(guard, [&] { return released; });
        SSocketAddress a = target;
        a.SetPort(port);
        return std::vector<SSocketAddress>{a};
    });
    {
        HttpOnce server(EReply::Text, Http("1"));
        ResolveAddress("127.0.0.1", 0, target);
        CNetRecords records;
        SNetRecordsSettings s = server.Settings();
        s.sHost = "records.test";
        records.SetSettings(s);
        EXPECT_EQ(records.PostRecord("x"), 0);
        EXPECT_NE(server.request.find("Host: records.test"), std::string::npos);
    }
    CNetRecords records;
    SNetRecordsSettings s;
    s.sHost = "hangs.records.test";
    s.iPort = 80;
    s.key = CNetRecords::DefaultKey();
    s.iConnectWaitMs = 600000;
    records.SetSettings(s);
    entered = false;
    int result = -1;
    std::thread worker([&] { result = records.PostRecord("x"); });
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return entered; }));
    }
    records.CancelRequests();
    worker.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(NameLookupsRunning(), 1);
    {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
    }
    changed.notify_all();
    for (int i = 0; i < 15000 && NameLookupsRunning() > 0; ++i) WaitReadable(-1, 2);
    EXPECT_EQ(NameLookupsRunning(), 0);
    SetNameResolver({});
}
