/*
 * Picks the font folder for the screen, loads a font for each atlas image found in it, and answers
 * lookups by name. Init lists the subfolders, lets ChooseFontFolder pick one, and stores each font
 * in m_Fonts at the index of its name ID. GetFont is therefore a name lookup followed by a bounds
 * check. The manager owns the fonts and deletes them in its destructor.
 */
#include "resources/FontManager.h"

#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "resources/ResourceEngine.h"
#include "resources/Font.h"
#include "graphics/Graphic.h"
#include "platform/WinFile.h"

CFontManager* g_pFontManager = nullptr;
CFont* g_pFontSmall = nullptr;
CFont* g_pFontBig = nullptr;

namespace {

// The %n count lets the test reject trailing text: "1024x768" passes, "1024x768old" stops at a
// character that is not the end.
bool ReadsAsResolution(const char* name, int* w, int* h) {
    int a = 0, b = 0, used = 0;
    if (std::sscanf(name, "%dx%d%n", &a, &b, &used) != 2 || name[used] != 0) return false;
    if (a < 1 || b < 1) return false;
    *w = a;
    *h = b;
    return true;
}

template <typename F>
void ForEachEntry(const std::string& pattern, F f) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE || !find) return;
    do f(data);
    while (FindNextFileA(find, &data));
    FindClose(find);
}

}  // namespace

std::string ChooseFontFolder(const std::vector<std::string>& names, int screenWidth, int screenHeight) {
    if (screenWidth <= 0 || screenHeight <= 0) return {};
    float best = 1000.0f;
    std::string chosen;
    for (const std::string& name : names) {
        int w, h;
        if (!ReadsAsResolution(name.c_str(), &w, &h)) continue;
        float r = std::max(static_cast<float>(w) / static_cast<float>(screenWidth),
                           static_cast<float>(h) / static_cast<float>(screenHeight));
        // For a 1024x768 screen, 1280x1024 (ratio 1.33) replaces the start value, 800x600 (0.78)
        // replaces that, and 1024x768 (1.0) replaces 800x600. Once best is at most 1, a larger
        // folder can no longer win.
        if ((r <= 1.0f && r > best) || (best > 1.0f && r < best)) {
            best = r;
            chosen = name;
        }
    }
    return chosen;
}

CFontManager::CFontManager() {}

CFontManager::~CFontManager() {
    for (CFont* f : m_Fonts) {
        if (!f) continue;
        // The global shortcuts are borrowed pointers, so they are cleared before their font is
        // deleted.
        if (f == g_pFontSmall) g_pFontSmall = nullptr;
        if (f == g_pFontBig) g_pFontBig = nullptr;
        f->Done();
        delete f;
    }
    m_Fonts.clear();
    if (g_pFontManager == this) g_pFontManager = nullptr;
}

void CFontManager::Init() {
    XTRY
        for (CFont*& f : m_Fonts) f = nullptr;
        const std::string folder = MakeBasePath("Data\\Fonts");
        std::vector<std::string> names;
        ForEachEntry(folder + "\\*", [&](const WIN32_FIND_DATAA& d) {
            if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) names.emplace_back(d.cFileName);
        });
        m_sFolder = ChooseFontFolder(names, graph.m_iScreenWidth, graph.m_iScreenHeight);
        const std::string fonts = m_sFolder.empty() ? folder : folder + "\\" + m_sFolder;
        std::vector<std::string> files;
        ForEachEntry(fonts + "\\*.dds", [&](const WIN32_FIND_DATAA& d) {
            if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.emplace_back(d.cFileName);
        });
        for (const std::string& file : files) {
            // The four characters are ".dds"; a file with nothing before them has no font name.
            if (file.size() <= 4) continue;
            std::string name = file.substr(0, file.size() - 4);
            SNameID id(name.c_str());
            if (FindID(id) >= 0) continue;
            AddRecord(id, true);
            auto* font = new CFont();
            font->Init((m_sFolder.empty() ? name : m_sFolder + "\\" + name).c_str());
            // The new ID can lie past the end of the array, so the array grows to the record count
            // before the store.
            if (static_cast<int>(m_Fonts.size()) < GetCount()) m_Fonts.resize(static_cast<size_t>(GetCount()), nullptr);
            m_Fonts[static_cast<size_t>(id.iID)] = font;
        }
    XCATCH("CFontManager::Init()")
}

CFont* CFontManager::GetFont(SNameID& id) {
    ResolveID(id);
    if (id.iID < 0 || id.iID >= static_cast<int>(m_Fonts.size())) return nullptr;
    return m_Fonts[static_cast<size_t>(id.iID)];
}
