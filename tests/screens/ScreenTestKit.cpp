/*
 * Runs a screen dialog frame by frame against fakes. The fixture's constructor puts its own input,
 * text database and sound hook into the globals and resets the services, and the destructor undoes
 * this. Open builds a dialog on a registered screen and must come before any frame is run. A frame
 * sets the cursor, ticks the clock, fills the input and then calls the dialog, so that the dialog
 * sees the state of that same frame.
 */
#include "tests/screens/ScreenTestKit.h"

#include <algorithm>

#include "screens/ProfileServices.h"
#include "screens/ScreenFactories.h"

namespace screentest {

void RegisterScreens(ScreenSlots& slots) {
    slots.Add("IGUID_CStartScreenUI", CreateStartScreen);
    slots.Add("IGUID_CAutorsScreenUI", CreateAutorsScreen);
    slots.Add("IGUID_CDialogScreenUI", CreateDialogScreen);
    slots.Add("IGUID_CGameMenuScreenUI", CreateGameMenuScreen);
    slots.Add("IGUID_CHTMLScreenUI", CreateHTMLScreen);
    slots.Add("IGUID_CFinishScreenSingleUI", CreateFinishScreenSingle);
    slots.Add("IGUID_CFinishScreenBackgroundUI", CreateFinishScreenBackground);
    slots.Add("IGUID_CFinishScreenNetUI", CreateFinishScreenNet);
    slots.Add("IGUID_CReplayShowScreenUI", CreateShowReplayScreen);
    slots.Add("IGUID_CSelectModScreenUI", CreateSelectModScreen);
    slots.Add("IGUID_CRoadSelectScreenChampUI", CreateRoadSelectScreenChamp);
    slots.Add("IGUID_CGliderSelectScreenUI", CreateGliderSelectScreen);
    slots.Add("IGUID_CNewPlayerScreenUI", CreateNewPlayerScreen);
    slots.Add("IGUID_CPlayerSelectScreenUI", CreatePlayerSelectScreen);
    slots.Add("IGUID_CRoadSelectScreenQuickUI", CreateRoadSelectScreenQuick);
}

ScreenFixture::ScreenFixture(float dt, int w, int h) : clock(dt), width(w), height(h) {
    m_pSavedInput = g_pInput;
    g_pInput = &input;
    m_pSavedTexts = GetTextDB();
    SetTextDB(&texts);
    ClearRaceExit();
    g_ScreenServices = SScreenServices{};
    g_ProfileServices = SProfileServices{};
    g_iDialogAnswer = 0;
    SetUISoundHook([this](EUISoundRequest r, const SNameID& key) {
        if (r == EUISoundRequest::Play) played.push_back(key.GetText());
    });
    RegisterScreens(slots);
}

// The dialog goes first, while the fakes it uses are still installed. The sound hook holds this
// fixture's address, so it is removed before the members are destroyed.
ScreenFixture::~ScreenFixture() {
    dialog.reset();
    SetUISoundHook(nullptr);
    g_ScreenServices = SScreenServices{};
    g_ProfileServices = SProfileServices{};
    SetTextDB(m_pSavedTexts);
    g_pInput = m_pSavedInput;
    ClearRaceExit();
}

void ScreenFixture::Open(const char* id, std::intptr_t param) {
    dialog = std::make_unique<CUIDialog>();
    graphic = new uitest::RecordingGraphic();
    // The size is set before CreateScreen, because screens place their controls by it.
    graphic->m_iWidth = width;
    graphic->m_iHeight = height;
    SNameID name(id);
    dialog->CreateScreen(ResolveInterfaceSlot(name), true, graphic);
    dialog->BeginRound(param);
}

void ScreenFixture::Step(int x, int y, bool left, int key) {
    m_Cursor = POINT{x, y};
    clock.Tick();
    input.Frame(x, y, left);
    if (key >= 0) input.PressKey(key);
    dialog->Frame();
}

// Three frames, so that the dialog sees the cursor arrive, the button go down and the button come
// up as separate changes.
void ScreenFixture::Click(int x, int y) {
    Step(x, y, false);
    Step(x, y, true);
    Step(x, y, false);
}

void ScreenFixture::Choose(CComboBox* list, int item) {
    const RECT closed = list->m_Rect;
    ClickCentre(closed);
    // The open list's rows lie one item height apart below the box's own row.
    const int h = list->m_iItemHeight;
    // For a box with its top at 100 and items 20 high, item 2 is clicked at 100 + 3 * 20 + 10 =
    // 170, the middle of its row.
    Click((closed.left + closed.right) / 2, closed.top + (item + 1) * h + h / 2);
}

void ScreenFixture::Tap(int x, int y) {
    Step(x, y, false);
    m_Cursor = POINT{x, y};
    clock.Tick();
    // The button is reported as up even in the frame of the tap; the press shows only in the tap
    // flag.
    input.Frame(x, y, false);
    input.tap = true;
    dialog->Frame();
}

void ScreenFixture::Wheel(int x, int y, float turn) {
    m_Cursor = POINT{x, y};
    clock.Tick();
    input.Frame(x, y, false);
    input.wheel = turn;
    dialog->Frame();
}

int ScreenFixture::Count(const char* sound) const {
    return static_cast<int>(std::count(played.begin(), played.end(), std::string(sound)));
}

}  // namespace screentest
