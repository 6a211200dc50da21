// The track list read from its ini file.
#include "objects/TrackManager.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unordered_map>
#include <vector>

#include "engine/FileManager.h"
#include "engine/Log.h"
#include "resources/ModelManager.h"
#include "resources/ResourceEngine.h"
#include "resources/TextureManager.h"

namespace {

CTrackManager* g_pTrackList = nullptr;

// Sections in file order with their key=value lines; keys compare without case and the
// first of equal keys wins, as the private-profile calls read them.
struct SIniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
};

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Room for the section names, each with its terminator, as the section-name list is read.
constexpr size_t kSectionNameRoom = 60000;

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A repeated section continues the first of its name (whose keys win, being first); the
// names are found through a map, so a long file parses in linear time.
std::vector<SIniSection> ParseIni(const std::string& text) {
    std::vector<SIniSection> sections;
    std::unordered_map<std::string, size_t> byName;
    size_t nameRoom = 0;
    SIniSection* current = nullptr;
    bool full = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            if (close == std::string::npos) continue;
            std::string name = Trim(line.substr(1, close - 1));
            auto [it, added] = byName.emplace(LowerAscii(name), sections.size());
            if (added) {
                nameRoom += name.size() + 1;
                if (nameRoom > kSectionNameRoom) {
                    // Beyond the room for names: the rest of the file is not read.
                    if (!full) g_Log.Error("CTrackManager::Init too many sections; the rest are ignored");
                    full = true;
                    byName.erase(it);
                    current = nullptr;
                    continue;
                }
                sections.push_back({name, {}});
            }
            current = &sections[it->second];
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || !current) continue;
        current->keys.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
    return sections;
}

std::string Value(const SIniSection& section, const char* key) {
    for (const auto& [k, v] : section.keys)
        if (strcasecmp(k.c_str(), key) == 0) return v;
    return {};
}

int IntValue(const SIniSection& section, const char* key, int fallback) {
    std::string v = Value(section, key);
    if (v.empty()) return fallback;
    return std::atoi(v.c_str());
}

// The id of a file named by a path: the text after its last backslash.
SNameID FileId(const std::string& path) {
    size_t slash = path.find_last_of('\\');
    return MakeNameID(slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
}

// A track list may name a model or pictures the tables lack (a track added beside the game's
// own): they become local records with the list's path, so the carousels can show them.
void RegisterModel(const std::string& path, SNameID id) {
    if (!g_pModelManager || g_pModelManager->HasID(id) || !g_pModelManager->AddRecord(id, true)) return;
    SModelRecord* r = g_pModelManager->GetRecord(id.iID);
    if (!r) return;
    std::snprintf(r->szFileName, sizeof(r->szFileName), "%s", path.c_str());
    r->fRadius = 0.0f;
    // The measuring load gives the record its radius; a model that does not load keeps 1.
    g_pModelManager->GetModelForce(id);
    r = g_pModelManager->GetRecord(id.iID);
    if (r && r->fRadius == 0.0f) r->fRadius = 1.0f;
}

void RegisterTexture(const std::string& path, SNameID id) {
    if (!g_pTextureManager || g_pTextureManager->HasID(id) || !g_pTextureManager->AddRecord(id, true)) return;
    if (STextureRecord* r = g_pTextureManager->GetRecord(id.iID)) {
        *r = STextureRecord{};
        std::snprintf(r->szFileName, sizeof(r->szFileName), "%s", path.c_str());
    }
}

bool ReadText(const char* path, std::string& out) {
    IFileHandler* file = OpenFileHandler(path, true);
    if (!file) return false;
    int length = file->GetLength();
    // A track list is a few lines per track; anything larger is not one.
    constexpr int kMaxLength = 1 << 20;
    bool ok = length >= 0 && length <= kMaxLength;
    if (!ok) g_Log.Error("CTrackManager::Init track list of %d bytes refused", length);
    if (ok) {
        out.resize(static_cast<size_t>(length));
        ok = length == 0 || ReadFully(file, out.data(), length);
    }
    CloseFileHandler(file);
    return ok;
}

}  // namespace

CTrackManager* GetTrackList() { return g_pTrackList; }
void SetTrackList(CTrackManager* list) { g_pTrackList = list; }

CTrackManager::CTrackManager() : m_DefaultRecord{}, m_Records(sizeof(STrackInfo), &m_DefaultRecord) {
    m_DefaultRecord.iLaps = 1;
    m_DefaultRecord.iTimeFlow = 1;
    SetRecordTable(&m_Records);
}

CTrackManager::~CTrackManager() {
    if (g_pTrackList == this) g_pTrackList = nullptr;
}

bool CTrackManager::Init(const char* path) {
    XTRY
        if (!path) return false;
        m_sPath = std::string(g_szBaseFolder) + path;
        size_t slash = m_sPath.find_last_of('\\');
        CDefaultManager::Init(MakeNameID(slash == std::string::npos ? m_sPath.c_str() : m_sPath.c_str() + slash + 1));
        std::string text;
        if (!ReadText(m_sPath.c_str(), text)) return true;
        for (const SIniSection& section : ParseIni(text)) {
            SNameID id = MakeNameID(section.name.c_str());
            if (FindID(id) < 0) AddRecord(id, true);
            STrackInfo* info = GetTrack(id);
            if (!info) continue;
            *info = m_DefaultRecord;
            std::snprintf(info->szFileName, sizeof(info->szFileName), "%s", Value(section, "FileName").c_str());
            std::string weather = Value(section, "DefaultWeather").substr(0, 30);
            info->idDefaultWeather = MakeNameID(weather.c_str());
            info->iLaps = IntValue(section, "Laps", 1);
            info->iTimeFlow = IntValue(section, "TimeFlow", 1);
            std::string model = Value(section, "Model").substr(0, 259);
            if (!model.empty()) {
                info->idModel = FileId(model);
                RegisterModel(model, info->idModel);
            }
            const struct {
                const char* key;
                SNameID STrackInfo::*field;
            } images[] = {{"TexMap", &STrackInfo::idTexMap},
                          {"TexMapPreview", &STrackInfo::idTexMapPreview},
                          {"TexMapDisable", &STrackInfo::idTexMapDisable},
                          {"TexMapLarge", &STrackInfo::idTexMapLarge}};
            for (const auto& image : images) {
                std::string value = Value(section, image.key).substr(0, 259);
                if (value.empty()) continue;
                info->*image.field = FileId(value);
                RegisterTexture(value, info->*image.field);
            }
        }
        return true;
    XCATCH("CTrackManager::Init()")
}
