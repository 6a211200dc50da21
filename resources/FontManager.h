#pragma once
// CFontManager: finds the bitmap fonts below "Data\Fonts", loads every one at start-up and
// hands them out by name. Fonts come in sets drawn for screen resolutions, one folder
// "%dx%d" per set; the set that best fits the device's screen is taken.
#include <string>
#include <vector>

#include "engine/DefaultManager.h"

class CFont;

// The resolution folder for a screen among folder names: the largest ratio
// max(w / screen w, h / screen h) that is at most 1, else the smallest; names that do not
// read as "%dx%d" with both at least 1 are ignored; "" when none fits.
std::string ChooseFontFolder(const std::vector<std::string>& names, int screenWidth, int screenHeight);

class CFontManager : public CDefaultManager {
public:
    CFontManager();
    ~CFontManager() override;
    int GetObjectSize() override { return sizeof(*this); }

    using CDefaultManager::Init;
    virtual void Init();
    virtual CFont* GetFont(SNameID& id);
    // The resolution folder taken by Init ("" when the fonts lie in "Data\Fonts").
    const std::string& GetFolder() const { return m_sFolder; }

private:
    std::vector<CFont*> m_Fonts;
    std::string m_sFolder;
};

extern CFontManager* g_pFontManager;
extern CFont* g_pFontSmall;
extern CFont* g_pFontBig;
