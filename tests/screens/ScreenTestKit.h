#pragma once
// Screens driven through the real screen dialog: the screens registered under their own ids,
// a text database in memory, a fake input whose frames a script sets, the frame clock on a
// fake clock, the interface sounds collected.
#include <map>
#include <string>
#include <vector>

#include "engine/Input.h"
#include "engine/InterfaceRegistry.h"
#include "engine/RaceExitRequest.h"
#include "screens/ScreenServices.h"
#include "script/TextDB.h"
#include "tests/ui/UITestKit.h"
#include "ui/toolkit/ChoiceControls.h"
#include "ui/toolkit/ScreenUI.h"
#include "ui/toolkit/UIDialog.h"
#include "ui/toolkit/UISound.h"

namespace screentest {

// Texts by key: name and text; a missing key answers as the real database does.
class FakeTextDB : public ITextDB {
public:
    SNameID GetGUID() override { return MakeGUID("ITextDB"); }
    int GetObjectSize() override { return sizeof(*this); }
    bool Open() override { return true; }
    void Close() override {}
    bool Exists(SNameID id) override { return m_Texts.count(id.GetText()) != 0; }
    bool GetText(SNameID id, CXAnsiString& text) override {
        auto it = m_Texts.find(id.GetText());
        if (it == m_Texts.end()) {
            text = id.GetText();
            return false;
        }
        text = it->second.second.empty() ? it->second.first.c_str() : it->second.second.c_str();
        return true;
    }
    bool GetTextAndName(SNameID id, CXAnsiString& text, CXAnsiString& name) override {
        GetName(id, name);
        return GetText(id, text);
    }
    bool GetName(SNameID id, CXAnsiString& name) override {
        auto it = m_Texts.find(id.GetText());
        name = it == m_Texts.end() ? id.GetText() : it->second.first.c_str();
        return it != m_Texts.end();
    }
    void Add(const std::string& key, const std::string& name, const std::string& text = "") { m_Texts[key] = {name, text}; }

private:
    std::map<std::string, std::pair<std::string, std::string>> m_Texts;
};

// Registers factories under ids for the fixture's lifetime.
class ScreenSlots {
public:
    int Add(const char* id, InterfaceFactory f) {
        int* slot = new int(-1);
        RegisterInterfaceFactory(slot, f, id);
        m_Ids.push_back(id);
        m_Slots.push_back(slot);
        return *slot;
    }
    ~ScreenSlots() {
        for (size_t i = 0; i < m_Ids.size(); ++i) {
            RegisterInterfaceFactory(m_Slots[i], nullptr, m_Ids[i]);
            delete m_Slots[i];
        }
    }

private:
    std::vector<const char*> m_Ids;
    std::vector<int*> m_Slots;
};

void RegisterScreens(ScreenSlots& slots);

struct ScreenFixture {
    explicit ScreenFixture(float dt = 1.0f / 60, int w = 1024, int h = 768);
    ~ScreenFixture();

    // Opens a dialog whose first screen is the one of the id.
    void Open(const char* id, std::intptr_t param = 0);
    // One frame with the cursor at (x, y), the left button held or not, a key going down.
    void Step(int x, int y, bool left = false, int key = -1);
    void Key(int key) { Step(m_Cursor.x, m_Cursor.y, false, key); }
    void Wait(int frames) {
        for (int i = 0; i < frames; ++i) Step(m_Cursor.x, m_Cursor.y);
    }
    // Move, press, release.
    void Click(int x, int y);
    // A press and release that fall in one frame.
    void Tap(int x, int y);
    // One frame with the wheel turned (120 a notch, negative towards the player).
    void Wheel(int x, int y, float turn);
    void ClickCentre(const RECT& r) { Click((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    // Opens a drop-down list with a click and clicks its item, as a player picks a value.
    void Choose(CComboBox* list, int item);
    CScreenUI* Screen() const { return dynamic_cast<CScreenUI*>(dialog->m_pScreen); }
    std::string ScreenId() const { return dialog->m_pScreen ? dialog->m_pScreen->GetGUID().GetText() : "-"; }
    int Count(const char* sound) const;

    uitest::FakeFrameClock clock;
    uitest::FakeInput input;
    FakeTextDB texts;
    ScreenSlots slots;
    std::unique_ptr<CUIDialog> dialog;
    uitest::RecordingGraphic* graphic = nullptr;
    std::vector<std::string> played;
    int width, height;

private:
    IInput* m_pSavedInput;
    ITextDB* m_pSavedTexts;
    POINT m_Cursor{0, 0};
};

}  // namespace screentest
