// Player profiles: the stream by version against bytes laid out by hand, file names that
// cannot leave the profile folder, and saves that keep the last good file.
#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <filesystem>
#include <vector>

#include "engine/Archive.h"
#include "engine/MemoryStream.h"
#include "game/GameAccaunt.h"
#include "PlayerFilesFixture.h"

namespace fs = std::filesystem;

namespace {

// Writes past a size fail while this lives (EFBIG instead of the signal).
class CFileSizeLimit {
public:
    // Only the soft limit is lowered, so the destructor may raise it again without privileges.
    // SIGXFSZ has to be ignored because its default action ends the process before a write could
    // return an error.
    explicit CFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back before the handler does, so no write can meet the low limit while the
    // signal is deadly again.
    ~CFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int);
};

// Little-endian bytes laid out field by field.
class CBytes {
public:
    // The number helpers copy the value as it lies in memory, so the bytes are little-endian only
    // on a little-endian host.
    CBytes& I32(std::int32_t v) { return Raw(&v, 4); }
    CBytes& F32(float v) { return Raw(&v, 4); }
    CBytes& U8(std::uint8_t v) { return Raw(&v, 1); }
    // Gives a field of exactly size bytes: "Anna" in 30 becomes 4 letters and 26 zeros. A longer
    // text is cut and then has no terminator.
    CBytes& Text(const char* text, size_t size) {
        std::vector<char> field(size, 0);
        std::memcpy(field.data(), text, std::min(size, std::strlen(text)));
        return Raw(field.data(), size);
    }
    CBytes& Zero(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    CBytes& Raw(const void* p, size_t n) {
        auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};

// A best-result record of 112 bytes: three integers (12), two 30-byte texts (60) and ten integers
// (40). The leading 2 is the record's own version, separate from the profile's.
CBytes RecordV2(const char* name) {
    CBytes b;
    b.I32(2).I32(11).I32(12).Text(name, 30).Text("GL_HAWK", 30);
    for (int i = 0; i < 10; ++i) b.I32(100 + i);
    return b;
}

// Each version from 3 on appends its fields to the one before, so the older streams are prefixes
// apart from the version number. Version 2 takes 565 bytes; the later additions of 36, 20, 4 and
// 16 bring version 6 to 641.
CBytes ProfileBytes(std::int32_t version) {
    CBytes b;
    b.I32(version);
    CBytes record = RecordV2("Anna");
    b.Raw(record.bytes.data(), record.bytes.size());
    b.U8(1).I32(2);
    // Eight integers and two texts make 92 bytes, the same size as the zero block that follows.
    b.I32(2026).I32(12).I32(1).I32(14).I32(9).I32(5).I32(7).I32(3).Text("14.12.2026", 30).Text("9.5", 30);
    b.Zero(92);
    b.Text("C:\\profiles\\Anna.acc", 260);
    // The index is -2 because a loaded configuration holds that value; with another number here
    // the saved bytes could not match these.
    if (version >= 3) b.Text("CFG_M2_FAST", 32).I32(-2);
    if (version >= 4) b.I32(1).I32(2).I32(3).I32(4).I32(0);
    // A view mode of 0 differs from the default of 1, so a test can tell a value that was read
    // from one that was filled in.
    if (version >= 5) b.I32(0);
    if (version >= 6) for (int i = 0; i < 16; ++i) b.U8(static_cast<std::uint8_t>(i + 1));
    return b;
}

bool Load(CGameAccaunt& profile, const std::vector<std::uint8_t>& bytes) {
    CMemoryStream stream;
    stream.AttachRead(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return profile.LoadFromStream(stream);
}

TEST(Profile, Version6StreamMatchesItsLayoutBothWays) {
    std::vector<std::uint8_t> golden = ProfileBytes(6).bytes;
    CGameAccaunt profile;
    ASSERT_TRUE(Load(profile, golden));
    EXPECT_STREQ(profile.GetName(), "Anna");
    EXPECT_EQ(profile.m_Best.iExtra[1], 12);
    EXPECT_EQ(profile.m_iDifficulty, 2);
    EXPECT_TRUE(profile.m_bChampionshipRecord);
    EXPECT_STREQ(profile.m_GliderConfig.szID, "CFG_M2_FAST");
    EXPECT_EQ(profile.m_iUpgrades[3], 4);
    EXPECT_EQ(profile.m_iViewMode, 0);
    // The id bytes count up from 1, so the last one being 16 shows that the id was read to its end
    // and in order.
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&profile.m_Guid)[15], 16);

    CMemoryStream out;
    out.Reset(16);
    profile.SaveToStream(out);
    // The glider configuration goes out with the index it holds (-2 after a load).
    ASSERT_EQ(out.GetPosition(), static_cast<std::int32_t>(golden.size()));
    // The sizes were asserted equal just before, which keeps this comparison inside both buffers.
    EXPECT_EQ(std::memcmp(out.GetData(), golden.data(), golden.size()), 0);
}

TEST(Profile, OlderVersionsTakeDefaultsAndANewId) {
    struct {
        std::int32_t version;
        const char* config;
        int upgrade3;
        int view;
    } cases[] = {{2, "CFG_M1_BASE", 0, 1}, {3, "CFG_M2_FAST", 0, 1}, {4, "CFG_M2_FAST", 4, 1}, {5, "CFG_M2_FAST", 4, 0}};
    // A field the version lacks must show its default: version 3 brings the configuration but
    // leaves upgrade 3 at 0 and the view at 1, while version 5 brings all three.
    for (const auto& c : cases) {
        CGameAccaunt first, second;
        ASSERT_TRUE(Load(first, ProfileBytes(c.version).bytes)) << c.version;
        // The same bytes are loaded a second time, so a difference between the two ids can only
        // come from the loading.
        ASSERT_TRUE(Load(second, ProfileBytes(c.version).bytes));
        EXPECT_STREQ(first.m_GliderConfig.szID, c.config) << c.version;
        EXPECT_EQ(first.m_iUpgrades[3], c.upgrade3) << c.version;
        EXPECT_EQ(first.m_iViewMode, c.view) << c.version;
        // Below version 6 every load makes a new id.
        EXPECT_NE(std::memcmp(&first.m_Guid, &second.m_Guid, 16), 0) << c.version;
    }
    CGameAccaunt future;
    std::vector<std::uint8_t> bytes = ProfileBytes(6).bytes;
    // Byte 0 is the low byte of the version, so this alone turns 6 into 9.
    bytes[0] = 9;  // a newer version reads as 6
    ASSERT_TRUE(Load(future, bytes));
    // The first id byte is still the 1 from the stream, so no new id was made as for versions
    // below 6.
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(&future.m_Guid)[0], 1);
}

TEST(Profile, DamagedStreamsLeaveTheProfileAsItWas) {
    std::vector<std::uint8_t> golden = ProfileBytes(6).bytes;
    // The cuts are an empty stream, one ending inside the version, one inside the record's second
    // text, and one a single byte short of the id's end. The last still holds the full name
    // "Anna", so "Kept" must survive even when nearly everything was readable.
    for (size_t cut : {size_t(0), size_t(3), size_t(50), golden.size() - 1}) {
        CGameAccaunt profile;
        profile.SetName("Kept");
        std::vector<std::uint8_t> bytes(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(Load(profile, bytes)) << cut;
        EXPECT_STREQ(profile.GetName(), "Kept") << cut;
    }
    // An unknown best-result version: that record stays unread, the rest reads on.
    CBytes odd;
    // The record here is just its version, 7, with no body; the flag and the difficulty 3 follow
    // at once. The zeros cover two 92-byte blocks, the path, the configuration and the upgrades,
    // 500 bytes in all.
    odd.I32(6).I32(7).U8(0).I32(3).Zero(92 + 92 + 260 + 36 + 20).I32(1).Zero(16);
    CGameAccaunt profile;
    EXPECT_TRUE(Load(profile, odd.bytes));
    EXPECT_EQ(profile.m_iDifficulty, 3);
}

TEST(Profile, NamesAreStoredIn30Bytes) {
    CGameAccaunt profile;
    profile.SetName("abcdefghijklmnopqrstuvwxyz01234");  // 31 characters
    CMemoryStream out;
    out.Reset(16);
    profile.SaveToStream(out);
    CGameAccaunt back;
    out.RewindForRead();
    ASSERT_TRUE(back.LoadFromStream(out));
    // 30 characters come back, so the field may be full with no terminator in it, and loading has
    // to end the string itself.
    EXPECT_STREQ(back.GetName(), "abcdefghijklmnopqrstuvwxyz0123");
}

TEST(Profile, FileNamesNeverLeaveTheProfileFolder) {
    struct {
        const char* name;
        const char* file;
    } cases[] = {{"Anna", "Anna"},
                 {"../../x", "______x"},
                 {"a/b", "a_b"},
                 {"a\\b", "a_b"},
                 {"..", "__"},
                 {".", "_"},
                 {"", "_"},
                 {"\xC8\xE2\xE0\xED", "\xC8\xE2\xE0\xED"},  // Cyrillic letters stay
                 {"C:evil", "C_evil"}};
    // Replacement is one for one: "../../x" has six dots and slashes and gives six underscores
    // before the x. An empty name still gets a usable "_".
    for (const auto& c : cases) EXPECT_EQ(ProfileFileName(c.name), c.file) << c.name;
    // Long names are cut to 40 characters.
    EXPECT_EQ(ProfileFileName(std::string(300, 'x').c_str()).size(), 40u);

    CPlayerFilesFixture files;
    SetProfileFolderSource(CPlayerFilesFixture::Folder);
    for (const char* hostile : {"../../x", "a/b", "..", "\xC8\xE2\xE0\xED", "name\nwith\tcontrols"}) {
        CGameAccaunt profile;
        profile.SetName(hostile);
        ASSERT_TRUE(profile.Save()) << hostile;
        std::string path;
        ASSERT_TRUE(profile.GetAccauntFileName(path));
        // A second profile does the reading, so the name checked below can only come from the
        // file.
        CGameAccaunt back;
        ASSERT_TRUE(back.LoadFromFile(path.c_str()));
        EXPECT_STREQ(back.GetName(), hostile);  // the typed name stays the display name
        profile.DeleteFile();
    }
    // Every file the saves made lay inside the folder, and nothing is left beside it.
    EXPECT_TRUE(fs::is_empty(files.Profiles()));
    for (const auto& entry : fs::directory_iterator(files.Dir()))
        EXPECT_TRUE(entry.path().filename() == "profiles" || entry.path().filename() == "Data") << entry.path();
    // Folder answers from a static, so left installed it would go on naming this fixture's folder
    // after its removal.
    SetProfileFolderSource(nullptr);
}

TEST(Profile, AFailedSaveKeepsThePreviousFile) {
    CPlayerFilesFixture files;
    SetProfileFolderSource(CPlayerFilesFixture::Folder);
    CGameAccaunt profile;
    profile.SetName("Boris");
    // The difficulty is 1 here and 3 for the failing save, so a file that was overwritten after
    // all would differ from the bytes kept in before.
    profile.m_iDifficulty = 1;
    ASSERT_TRUE(profile.Save());
    fs::path file = files.Profiles() / "Boris.acc";
    std::string before = testsupport::ReadFile(file);

    // A save whose writes fail midway (a file size limit, as a full disk would) reports it
    // and keeps the file.
    profile.m_iDifficulty = 3;
    bool saved;
    {
        // The limit holds for the whole process, so the inner scope ends it before the checks and
        // the next file write. 64 bytes is far below the 641 of a version 6 stream.
        CFileSizeLimit limit(64);
        saved = profile.Save();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(testsupport::ReadFile(file), before);

    // A file that is not a profile does not load and changes nothing.
    testsupport::WriteFile(files.Profiles() / "junk.acc", "not an archive");
    CGameAccaunt other;
    other.SetName("Kept");
    EXPECT_FALSE(other.LoadFromFile(platform::ToWinPath((files.Profiles() / "junk.acc").string()).c_str()));
    EXPECT_STREQ(other.GetName(), "Kept");
    SetProfileFolderSource(nullptr);
}

TEST(Profile, NamesWithOneSafeFormKeepFilesOfTheirOwn) {
    CPlayerFilesFixture files;
    SetProfileFolderSource(CPlayerFilesFixture::Folder);
    // "a_b" and "a/b" share the safe form "a_b", and "." and the empty name share "_". "A_B"
    // differs from "a_b" only in case, which some file systems ignore.
    const char* names[] = {"a b", "a_b", "A_B", "a/b", ".", ""};
    // Each a profile with its own difficulty, a championship file and a settings file.
    std::vector<std::string> accs;
    for (int i = 0; i < 6; ++i) {
        CGameAccaunt p;
        p.SetName(names[i]);
        // The index serves as the difficulty, so a later load shows whose file was really read.
        p.m_iDifficulty = i;
        std::string acc, trn;
        if (!names[i][0]) {  // no name: nothing to save
            EXPECT_FALSE(p.Save());
            continue;
        }
        ASSERT_TRUE(p.Save()) << names[i];
        ASSERT_TRUE(p.GetAccauntFileName(acc));
        ASSERT_TRUE(p.GetProfileFile(".trn", trn));
        // Both extensions are 4 characters long; without them the paths must agree, so a profile's
        // files share one stem.
        EXPECT_EQ(trn.substr(0, trn.size() - 4), acc.substr(0, acc.size() - 4));
        accs.push_back(acc);
    }
    std::vector<std::string> sorted = accs;
    std::sort(sorted.begin(), sorted.end());
    // Sorting brings equal paths together, since unique only finds neighbours; it returns the end
    // when there were none.
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << "two names share a file";

    // Saved again (found again, not given a new stem), reloaded, one deleted.
    auto load = [&](int i, CGameAccaunt& out) {
        CGameAccaunt p;
        p.SetName(names[i]);
        std::string acc;
        return p.GetAccauntFileName(acc) && out.LoadFromFile(acc.c_str());
    };
    for (int i = 0; i < 5; ++i) {
        CGameAccaunt p;
        ASSERT_TRUE(load(i, p)) << names[i];
        EXPECT_STREQ(p.GetName(), names[i]);
        EXPECT_EQ(p.m_iDifficulty, i);
        ASSERT_TRUE(p.Save());
    }
    // Five names were saved, so five entries mean that saving again added no file and that asking
    // for the ".trn" path created none.
    EXPECT_EQ(std::distance(fs::directory_iterator(files.Profiles()), fs::directory_iterator()), 5);
    CGameAccaunt gone;
    gone.SetName("a_b");
    gone.DeleteFile();
    // Index 1 is "a_b", the deleted one; its look-alikes must keep their own contents.
    for (int i : {0, 2, 3, 4}) {
        CGameAccaunt p;
        ASSERT_TRUE(load(i, p)) << names[i];
        EXPECT_EQ(p.m_iDifficulty, i);
    }
    CGameAccaunt p;
    // The lookup must not fall back to the file of "a b" or "a/b" now that its own is gone.
    EXPECT_FALSE(load(1, p));
    // Deleting a name that was never saved touches no other profile's file.
    CGameAccaunt stranger;
    stranger.SetName("A b");
    stranger.DeleteFile();
    EXPECT_EQ(std::distance(fs::directory_iterator(files.Profiles()), fs::directory_iterator()), 4);
    SetProfileFolderSource(nullptr);
}

}  // namespace
