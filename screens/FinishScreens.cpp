/*
 * Builds, draws and drives the screens that follow a race, laid over its replay: the standings,
 * the statistics and a panel that plays, slows, restarts or saves the recording. Each derived
 * Init, Render and OnCommand runs an ancestor's version and adds its own part, so the members set
 * by the base are ready for the code after that call. Button codes arrive in OnCommand, while
 * ProcessMessages polls the save, the leave keys and the end of the replay stream. The ways out
 * found here wait for a running save before they call Finish or ask a question. The game is
 * reached through the hooks of g_ScreenServices, which are tested before use because they may be
 * null.
 */
#include "screens/FinishScreens.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/FrameTimer.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "resources/GraphicInterface.h"
#include "scene/RenderUtils.h"
#include "screens/DialogScreen.h"
#include "screens/ReplaySaver.h"
#include "screens/ScreenServices.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/ListItems.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/ScrollList.h"
#include "ui/widgets/UIHelpers.h"

namespace {

// Kept outside the screen objects, since a member would start over with each newly created screen
// and the race would be counted again.
bool g_bRaceStatTaken = false;

// A press of one of these in ProcessMessages is turned into command 10101, the same one the
// Continue button sends.
constexpr int kLeaveKeys[] = {513, 28, 1, 57};

void ShowCursorAsDialog(bool visible) {
    if (g_ScreenServices.pfnSetCursorVisible) g_ScreenServices.pfnSetCursorVisible(visible);
}

// Without the hook the idle time is 0, which is below the 5 second limit in
// CFinishScreenSingle::Render and so keeps that screen drawn.
float IdleTime() { return g_ScreenServices.pfnIdleTime ? g_ScreenServices.pfnIdleTime() : 0.0f; }

// Makes one panel button from two pictures of the same texture row: the pressed one starts 31
// texels to the right of the normal one (57 against 26). The hover state reuses the normal
// picture, so pointing at the button does not change its look. It starts unselected;
// UpdateSpeedButtons decides later which buttons are lit.
CImageRadioButton* PanelButton(const RECT& rect, std::uint16_t command, int row) {
    auto* b = new CImageRadioButton();
    b->Init(rect, "", 0, command);
    b->SetDefaultTexture(SNameID("TEX_MENU_ELEMENTS"));
    const RECT normal{26, row, 26 + 256, row + 512};
    const RECT pressed{57, row, 57 + 256, row + 512};
    b->m_Sprites[CImageButton::STATE_DISABLED] = normal;
    b->m_Sprites[CImageButton::STATE_NORMAL] = normal;
    b->m_Sprites[CImageButton::STATE_HOVER] = normal;
    b->m_Sprites[CImageButton::STATE_PRESSED] = pressed;
    b->m_RadioSprites[0] = normal;
    b->m_RadioSprites[1] = normal;
    b->m_RadioSprites[2] = pressed;
    b->m_RadioSprites[3] = pressed;
    b->m_bImageMode = true;
    b->SetFont(SNameID("small"));
    b->m_bCaptionClickable = true;
    b->m_bSelected = false;
    return b;
}

// With plus set the time is meant as a gap to the leader, as UpdateChampList uses it; the
// statistics pass false.
std::string FormatTime(float t, bool plus) {
    char buf[32];
    FormatRaceTime(buf, sizeof(buf), plus, t);
    return buf;
}

// The format must hold exactly one floating-point conversion, because a single double is passed.
// Results longer than 63 characters are cut.
std::string Printf(const char* format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), format, value);
    return buf;
}

}  // namespace

// Has to run before each race: while the flag is still set, CFinishScreen::Init skips adding the
// race to the profile.
void OnRacePrepared() { g_bRaceStatTaken = false; }
bool RaceStatisticsTaken() { return g_bRaceStatTaken; }

// ------------------------------------------------------------------------ CBaseFinishScreen

CBaseFinishScreen::CBaseFinishScreen() = default;

// Defined here because the header only forward-declares CReplaySaver, and the unique_ptr needs the
// complete type to delete it.
CBaseFinishScreen::~CBaseFinishScreen() {
    // A window closed during a save deletes the screen: the writer finishes first.
    WaitForSave();
}

void CBaseFinishScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CScreenUI::Init(graphic, input);
    m_Caption = TextName("INT_FINISH_CAPTION");
    m_SpeedRect.left = ScaleX(1);
    m_SpeedRect.top = ScaleY(110);
    m_SpeedRect.right = m_SpeedRect.left + ScaleX(150);
    m_SpeedRect.bottom = m_SpeedRect.top + ScaleY(50);
    // This size stands in when there is no graphic interface to ask.
    int w = 1024, h = 768;
    if (m_pGraphic) m_pGraphic->GetScreenSize(&w, &h);
    m_pContinue = new CImageButton();
    // Placed from the right edge: the margin is scaled but the button keeps its 408 by 51 pixels.
    // With a width of 1024 and a scale of one, left is 1024 - 26 - 408 = 590 and the button ends
    // at 998.
    const int left = w - ScaleX(26) - 408, top = ScaleY(693);
    m_pContinue->Init(RECT{left, top, left + 408, top + 51}, TextName("INT_FINISH_CONTINUE").c_str(), 0, 10101);
    m_pContinue->m_bNoHighlight = true;
    SetStandartButtonData(m_pContinue);
    m_pContinue->m_iTextAlign = 5;
    AddControl(m_pContinue);
    XCATCH("CBaseFinishScreen::Init")
}

// Adds the buttons whose bits are set in flags, from left to right, and leaves no gap for those
// left out. Call it once per screen: a second call would add another set of buttons and point the
// members at those.
void CBaseFinishScreen::AddReplayControlPanel(int flags) {
    XTRY
    struct SPanel {
        int bit;
        std::uint16_t command;
        int row;
        CImageRadioButton* CBaseFinishScreen::*field;
        const char* tip;  // the pictures carry no words: the hovered button names itself
    };
    // The order of the rows is the order on the screen, which differs from the order of the bits.
    // The third number picks the row of the picture in the texture.
    static const SPanel kPanel[] = {{0x01, 12003, 319, &CBaseFinishScreen::m_pPlay, "INT_REPLAY_PLAY"},
                                    {0x02, 12004, 338, &CBaseFinishScreen::m_pPause, "INT_REPLAY_PAUSE"},
                                    {0x10, 12007, 376, &CBaseFinishScreen::m_pSlower, "INT_REPLAY_SLOWER"},
                                    {0x20, 12008, 357, &CBaseFinishScreen::m_pFaster, "INT_REPLAY_FASTER"},
                                    {0x04, 12005, 395, &CBaseFinishScreen::m_pRestart, "INT_REPLAY_FROM_START"},
                                    {0x08, 12006, 414, &CBaseFinishScreen::m_pSave, "INT_REPLAY_SAVE"}};
    // These are layout units, scaled on use. With all six buttons x runs 10, 45, 80, 115, 150, 185
    // and ends at 220, where the notice begins.
    int x = 10;
    for (const SPanel& p : kPanel) {
        if (!(flags & p.bit)) continue;
        const int left = ScaleX(static_cast<float>(x)), top = ScaleY(640);
        CImageRadioButton* b = PanelButton(RECT{left, top, left + 30, top + 18}, p.command, p.row);
        b->SetToolTip(TextName(p.tip).c_str());
        // Members of buttons that were not asked for stay null, so the other methods test them
        // before use.
        this->*p.field = b;
        AddControl(b);
        x += 35;
    }
    // The save's notice follows the panel on its row.
    int w = 1024, h = 768;
    if (m_pGraphic) m_pGraphic->GetScreenSize(&w, &h);
    // The box is 24 pixels high and the buttons 18, so starting 3 pixels higher centres the notice
    // on their row.
    m_SaveNoticeRect = RECT{ScaleX(static_cast<float>(x)), ScaleY(640) - 3, w - ScaleX(14), ScaleY(640) + 21};
    UpdateSpeedButtons();
    XCATCH("CBaseFinishScreen::AddReplayControlPanel")
}

void CBaseFinishScreen::SetIgnorySleepingControls() {
    XTRY
    if (g_ScreenServices.pfnAddSleepingControls) g_ScreenServices.pfnAddSleepingControls();
    XCATCH("CBaseFinishScreen::SetIgnorySleepingControls")
}

// Lights the buttons from the actual time scale and pause state, not from the last click, so a
// change made elsewhere shows correctly after the next call. Restart and Save are left alone.
void CBaseFinishScreen::UpdateSpeedButtons() {
    const float s = ScreenTimeScale();
    const bool paused = ScreenPaused();
    for (CImageRadioButton* b : {m_pPlay, m_pPause, m_pSlower, m_pFaster})
        if (b) b->m_bSelected = false;
    // Pause is tested apart from the rates, so a replay paused at scale 0.5 lights both Pause and
    // Slower. Play needs a scale of exactly 1 and no pause.
    if (m_pPause && (paused || s == 0)) m_pPause->m_bSelected = true;
    if (m_pSlower && s > 0 && s < 1) m_pSlower->m_bSelected = true;
    else if (m_pFaster && s > 1) m_pFaster->m_bSelected = true;
    else if (m_pPlay && s == 1 && !paused) m_pPlay->m_bSelected = true;
}

// Gives "x2" for a scale of 2 and "x1/4" for 0.25, where 1.0 / 0.25 is 4. The pause case comes
// before the division, which keeps a scale of 0 away from it.
std::string CBaseFinishScreen::SpeedText() const {
    const float s = ScreenTimeScale();
    const bool paused = ScreenPaused();
    if (s == 1 && !paused) return std::string();
    if (s == 0 || paused) return TextName("COCKPIT_PAUSE").c_str();
    if (s >= 1) return Printf("x%1.0f", s);
    return Printf("x1/%1.0f", 1.0 / s);
}

void CBaseFinishScreen::Render() {
    XTRY
    CScreenUI::Render();
    const std::string text = SpeedText();
    if (!text.empty() && m_pGraphic) {
        SNameID small("small");
        m_pGraphic->SetFont(small);
        UI::DrawText(m_SpeedRect, text.c_str(), 1, this, 0xFFFFFFFF, nullptr, false);
    }
    // The notice is drawn as long as its text is not empty: the "saving" text stays until
    // FinishSave or a failed start replaces it.
    if (!m_SaveNotice.empty() && m_pGraphic) {
        SNameID small("small");
        m_pGraphic->SetFont(small);
        UI::DrawText(m_SaveNoticeRect, m_SaveNotice.c_str(), 1, this, 0xFFFFFFFF, nullptr, true);
    }
    XCATCH("CBaseFinishScreen::Render()")
}

void CBaseFinishScreen::ProcessMessages() {
    XTRY
    CScreenUI::ProcessMessages();
    // Polled on each pass, so a finished save gets its notice and frees Continue without blocking
    // the screen.
    PollSave();
    // The keys call OnCommand directly and so work even while the Continue button is disabled by a
    // save; Continue then waits for the writer. The IsDone test keeps a second key in the same
    // pass from continuing twice.
    if (m_pInput)
        for (int key : kLeaveKeys)
            if (!IsDone() && m_pInput->IsKeyPressed(key)) OnCommand(10101, 0);
    // The recording ran out although the player neither finished nor dropped out, so the screen
    // gives way to a notice. If the hook that reports the player's state is absent, the player
    // counts as still racing.
    if (!IsDone() && m_bAutoHide && g_ScreenServices.pfnStreamAtEnd && g_ScreenServices.pfnStreamAtEnd() &&
        !(g_ScreenServices.pfnPlayerFinishedOrOut && g_ScreenServices.pfnPlayerFinishedOrOut())) {
        ShowCursorAsDialog(true);
        // Cleared so this branch does not run again on this object. The screen made after the
        // notice starts with its own value, which OnParam corrects.
        m_bAutoHide = false;
        WaitForSave();
        // The dialog comes back with NoticeCode(), which leads to a new screen of this kind.
        AskQuestion(this, 1, TextName("INT_REPLAY_SHORTAGE").c_str(), NoticeCode());
    }
    XCATCH("CBaseFinishScreen::ProcessMessages()")
}

void CBaseFinishScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CScreenUI::OnCommand(code, param);
    switch (code) {
    case 10101: Continue(); break;
    case 12003:
        // The pause is lifted first and the rate is then set to 1, so Play returns to normal speed
        // from a pause as well as from slow or fast motion.
        if (ScreenPaused() && g_ScreenServices.pfnTogglePause) g_ScreenServices.pfnTogglePause();
        if (g_ScreenServices.pfnSetTimeScale) g_ScreenServices.pfnSetTimeScale(1.0f);
        break;
    case 12004:
        // This is a toggle: a second press resumes the replay at the rate it had.
        if (g_ScreenServices.pfnTogglePause) g_ScreenServices.pfnTogglePause();
        break;
    case 12006:
        // m_pSaver stays set after the save has ended, so a later 12006 is ignored even if the
        // first attempt failed. A screen whose panel has no Save button ignores the command too.
        if (m_pSaver || !m_pSave) break;  // one save per screen
        m_pSave->SetEnabled(false);
        m_pSave->Hide();
        if (m_pContinue) m_pContinue->SetEnabled(false);
        m_pSaver = std::make_unique<CReplaySaver>();
        m_SaveNotice = TextName("INT_REPLAY_SAVING").c_str();
        // When the start fails, the outcome is settled here at once: Continue is enabled again and
        // the notice says that nothing was saved.
        if (!m_pSaver->Start()) {
            if (m_pContinue) m_pContinue->SetEnabled(true);
            m_SaveNotice = TextName("INT_REPLAY_NOT_SAVED").c_str();
        }
        break;
    case 12007:
        if (g_ScreenServices.pfnChangeTimeScale) g_ScreenServices.pfnChangeTimeScale(false);
        break;
    case 12008:
        if (g_ScreenServices.pfnChangeTimeScale) g_ScreenServices.pfnChangeTimeScale(true);
        break;
    default: break;
    }
    // Runs after the switch so that the lit buttons reflect the rate the command has just set.
    UpdateSpeedButtons();
    XCATCH("CBaseFinishScreen::OnCommand")
}

// Waits for the writer before the state changes. From state 12 the game goes to 15, from any other
// state to 3, and the screen finishes with 1008 in both cases.
void CBaseFinishScreen::Continue() {
    XTRY
    WaitForSave();
    ScreenSetAppState(ScreenAppState() == 12 ? 15 : 3);
    Finish(1008);
    XCATCH("CBaseFinishScreen::Continue")
}

bool CBaseFinishScreen::IsSaving() const { return m_pSaver && m_pSaver->IsRunning(); }

// Blocks until the running save has ended and then reports it; does nothing when no save is
// running. Use it before leaving the screen, and PollSave within the frame loop.
void CBaseFinishScreen::WaitForSave() {
    if (IsSaving()) FinishSave();
}

void CBaseFinishScreen::PollSave() {
    if (IsSaving() && m_pSaver->IsDone()) FinishSave();
}

// Needs a non-null m_pSaver, which both callers ensure through IsSaving. Wait comes first so that
// the path and the result are read only when the writer has finished with them.
void CBaseFinishScreen::FinishSave() {
    m_pSaver->Wait();
    const std::string& path = m_pSaver->m_sPath;
    // The link gets the path up to the last backslash: "replays\\a.rpl" gives "replays". A path
    // without a backslash is passed whole.
    if (m_pSaver->m_bWritten && g_ScreenServices.pfnReplayFolderLink)
        g_ScreenServices.pfnReplayFolderLink(path.substr(0, path.rfind('\\')).c_str());
    if (m_pSaver->m_bWritten) {
        // The text's "%s" takes the file's name; it is not used as a format.
        std::string notice = TextName("INT_REPLAY_SAVED").c_str();
        // Without a backslash rfind returns npos, and npos + 1 wraps to 0, so the whole path is
        // taken as the file name.
        const std::string file = path.substr(path.rfind('\\') + 1);
        const size_t at = notice.find("%s");
        if (at != std::string::npos) notice.replace(at, 2, file);
        else notice += " " + file;
        m_SaveNotice = notice;
    } else {
        m_SaveNotice = TextName("INT_REPLAY_NOT_SAVED").c_str();
    }
    if (m_pContinue) m_pContinue->SetEnabled(true);
}

// ---------------------------------------------------------------------------- CFinishScreen

CXAnsiString CFinishScreen::GetHeaderResults(int place) {
    // Places 1 to 9 have a text each and everything else shares the text for 0: place 3 reads
    // INT_FINISH_PLACE3, place 12 reads INT_FINISH_PLACE0.
    XTRY
    const std::string key = "INT_FINISH_PLACE" + std::to_string(place >= 1 && place <= 9 ? place : 0);
    return TextName(key.c_str());
    XCATCH("CFinishScreen::GetHeaderResults()")
}

void CFinishScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CBaseFinishScreen::Init(graphic, input);
    m_Caption = TextName("INT_FINISH_CAPTION");
    // Turns layout units into a pixel rectangle; position and size are scaled separately and then
    // added.
    auto box = [this](int x, int y, int w, int h) {
        const int l = ScaleX(static_cast<float>(x)), t = ScaleY(static_cast<float>(y));
        return RECT{l, t, l + ScaleX(static_cast<float>(w)), t + ScaleY(static_cast<float>(h))};
    };
    m_CaptionRect2 = box(580, 144, 395, 30);
    m_ListRect = box(580, 175, 395, 410);
    m_FrameRect = box(25, 150, 525, 470);
    m_NoteRect = box(580, 590, 395, 50);
    m_ToggleShown = POINT{ScaleX(180), ScaleY(560)};
    m_ToggleHidden = POINT{ScaleX(10), ScaleY(610)};

    m_pStatFrame = new CFrameUI();
    m_pStatFrame->Init(m_FrameRect, nullptr);
    // The text for place 0 is the default header and stays if the results do not contain the
    // player.
    m_pStatFrame->SetHeader(GetHeaderResults(0).c_str());
    std::vector<SFinishResult> results;
    // Remembered for ShowStatistics, which must not bring back a list that has nothing in it.
    m_bHasResults = g_ScreenServices.pfnGetResults && g_ScreenServices.pfnGetResults(results) && !results.empty();
    const std::string profile = ScreenProfileName();
    // The player's own row is found by profile name. With no match m_iPlace stays 0 and m_bNotWon
    // stays false.
    for (const SFinishResult& r : results) {
        if (r.sName != profile) continue;
        m_iPlace = r.iPlace;
        // A player who left the network race has no place to show.
        if (!r.bKilled && !r.bLeft) m_pStatFrame->SetHeader(GetHeaderResults(r.iPlace).c_str());
        // Being killed counts as not winning even in first place; in other tournament modes the
        // note is never shown.
        m_bNotWon = ScreenTournamentMode() == 0 && (r.bKilled || r.iPlace != 1);
    }
    AddControl(m_pStatFrame);
    SFinishStat stat;
    // The place is stored in the profile together with these statistics, so the results loop above
    // has to come first.
    if (g_ScreenServices.pfnGetRaceStat) g_ScreenServices.pfnGetRaceStat(stat);
    // Every finish screen of one race initialises in state 9; the race counts once.
    if (ScreenAppState() == 9 && !g_bRaceStatTaken) {
        g_bRaceStatTaken = true;
        if (g_ScreenServices.pfnAddRaceToProfile) g_ScreenServices.pfnAddRaceToProfile(stat, m_iPlace);
    }

    m_pTable = new CDataTable();
    m_pTable->Init(RECT{m_FrameRect.left + 10, m_FrameRect.top + 60, m_FrameRect.right - 10, m_FrameRect.bottom - 10});
    m_pTable->m_fSplit = 60.0f;
    // A null key gives an empty label; together with an empty value it makes a blank row between
    // groups.
    auto row = [this](const char* key, const std::string& value, DWORD valueColour = 0xFFFFFFFF) {
        m_pTable->AddLines(key ? TextName(key) : CXAnsiString(""), CXAnsiString(value.c_str()), 0xFFFFFFFF, valueColour);
    };
    // A race time of 0 would divide by zero, so the average is then 0; the accuracies below are
    // guarded in the same way.
    const float avg = stat.fRaceTime != 0 ? stat.fDistance / stat.fRaceTime : 0.0f;
    // Starting with 100.0f makes the whole expression floating point: 3 hits in 4 shots give 75,
    // while the integer division 3 / 4 would give 0.
    const float acc = stat.iShots != 0 ? 100.0f * stat.iHits / stat.iShots : 0.0f;
    const float accR = stat.iRocketShots != 0 ? 100.0f * stat.iRocketHits / stat.iRocketShots : 0.0f;
    row("INT_FINISH_STAT_TOTALTIME", FormatTime(stat.fRaceTime, false));
    row("INT_FINISH_STAT_BESTLAP", FormatTime(stat.fBestLap, false));
    row(nullptr, "");
    row("INT_FINISH_STAT_MAXSPEED", Printf("%0.0f", stat.fMaxSpeed));
    row("INT_FINISH_STAT_AVGSPEED", Printf("%0.0f", avg));
    row(nullptr, "");
    row("INT_FINISH_STAT_KILLED", std::to_string(stat.iKills));
    row("INT_FINISH_STAT_OUTED", std::to_string(stat.iOuted));
    row(nullptr, "");
    row("INT_FINISH_STAT_ACCURACY", Printf("%0.0f%%", acc));
    row("INT_FINISH_STAT_ACCURACY_R", Printf("%0.0f%%", accR));
    row(nullptr, "");
    // The cast drops the fraction, so 99.9 is shown as 99.
    row("INT_FINISH_STAT_SCORE", std::to_string(static_cast<int>(stat.fScore)), 0xFFFFD400);
    AddControl(m_pTable);

    m_pToggle = new CImageRadioButton();
    m_pToggle->Init(RECT{m_ToggleShown.x, m_ToggleShown.y, m_ToggleShown.x + 20, m_ToggleShown.y + 20},
                    TextName("INT_FINISH_STATS_HIDE").c_str(), 0, 12002);
    m_pToggle->SetDefaultTexture(SNameID("TEX_MENU_ELEMENTS"));
    // The hovered pictures lie 21 texels above the plain ones, and the pressed ones 21 texels to
    // the right.
    const RECT n{90, 21, 90 + 256, 21 + 512}, hv{90, 0, 90 + 256, 512}, p{111, 21, 111 + 256, 21 + 512},
        ph{111, 0, 111 + 256, 512};
    m_pToggle->m_Sprites[CImageButton::STATE_DISABLED] = n;
    m_pToggle->m_Sprites[CImageButton::STATE_NORMAL] = n;
    m_pToggle->m_Sprites[CImageButton::STATE_HOVER] = hv;
    m_pToggle->m_Sprites[CImageButton::STATE_PRESSED] = p;
    m_pToggle->m_RadioSprites[0] = n;
    m_pToggle->m_RadioSprites[1] = hv;
    m_pToggle->m_RadioSprites[2] = p;
    m_pToggle->m_RadioSprites[3] = ph;
    m_pToggle->m_bImageMode = true;
    m_pToggle->SetFont(SNameID("small"));
    m_pToggle->m_bCaptionClickable = true;
    // The button must start in step with m_bStatsShown, because OnCommand reads the wanted state
    // from the button.
    m_pToggle->m_bSelected = m_bStatsShown;
    AddControl(m_pToggle);

    m_pList = new CListUI();
    m_pList->Init(m_ListRect, this);
    // Comes after the frame, table and toggle exist, since an empty result list makes this call
    // move them.
    UpdateChampList();
    AddControl(m_pList);
    XCATCH("CFinishScreen::Init")
}

// Rebuilds the list from the current results, so it can be called repeatedly. If the results hook
// is absent or returns false, the list is left empty and nothing is hidden or moved.
void CFinishScreen::UpdateChampList() {
    XTRY
    if (!m_pList) return;
    m_pList->Clear();
    std::vector<SFinishResult> results;
    if (!g_ScreenServices.pfnGetResults || !g_ScreenServices.pfnGetResults(results)) return;
    const std::string profile = ScreenProfileName();
    for (size_t i = 0; i < results.size(); ++i) {
        const SFinishResult& r = results[i];
        auto* item = new CEnemyListItem();
        item->Init(RECT{0, 0, 0, 0});
        // Leaving takes precedence over being killed, and a time of 0 leaves the text empty. The
        // first entry shows its full time and the others their gap to it: 95.0 and 97.5 seconds
        // give 95.0 and then a gap of 2.5. This relies on the leader being first in the results.
        if (r.bLeft) item->m_TimeText = TextName("COCKPIT_MECH_LEFT");
        else if (r.bKilled) item->m_TimeText = TextName("COCKPIT_MECH_KILLED");
        else if (r.fTime != 0) item->m_TimeText = FormatTime(i == 0 ? r.fTime : r.fTime - results[0].fTime, i != 0).c_str();
        char caption[96];
        // Long names are cut so that the caption fits into 95 characters.
        std::snprintf(caption, sizeof(caption), "%d. %s", r.iPlace, r.sName.c_str());
        item->m_Caption = caption;
        item->m_iStars = r.iStars;
        m_pList->AddControl(item);
        if (r.sName == profile) {
            // The player's own row is selected and scrolled to by its index in the results, which
            // equals its index in the freshly cleared list.
            m_pList->m_iSelected = static_cast<int>(i);
            if (m_pList->m_pScrollBar) {
                m_pList->m_pScrollBar->SetPos(static_cast<int>(i));
                m_pList->m_pScrollBar->m_bRefresh = true;
            }
            m_pList->RefreshControls();
            item->m_dwTextColor = r.bKilled ? 0x7FFFD400 : 0xFFFFD400;
        } else {
            item->m_dwTextColor = r.bKilled ? 0xFFA9A9A9 : 0xFFFFFFFF;
        }
    }
    if (results.empty()) {
        m_pList->Hide();
        if (m_bShiftWhenEmpty && !m_bShifted) {
            // Without a list the statistics take the middle; once per screen.
            m_bShifted = true;
            const int dx = ScaleX(200);
            if (m_pStatFrame) m_pStatFrame->Move(dx, 0);
            if (m_pTable) m_pTable->Move(dx, 0);
            if (m_pToggle) m_pToggle->Move(dx, 0);
            // The toggle's resting point moves along with it; otherwise the animation in Render
            // would slide it back to the old place.
            m_ToggleShown.x += dx;
        }
    }
    XCATCH("CFinishScreen::UpdateChampList")
}

// Shows or hides the whole results part while the toggle, Continue and the replay panel stay as
// they are.
void CFinishScreen::ShowStatistics(bool show) {
    XTRY
    m_bStatsShown = show;
    m_bFadeIn = show ? 1 : 0;
    if (m_pToggle) m_pToggle->SetText(TextName(show ? "INT_FINISH_STATS_HIDE" : "INT_FINISH_STATS_SHOW").c_str());
    for (int i = 0; i < GetControlCount(); ++i) {
        IControl* c = GetControl(i);
        // Skipping the panel also keeps a Save button that command 12006 has hidden from being
        // shown again.
        if (c == m_pToggle || c == m_pContinue || c == m_pPlay || c == m_pPause || c == m_pSlower || c == m_pFaster ||
            c == m_pRestart || c == m_pSave)
            continue;
        if (show) c->Show();
        else c->Hide();
    }
    // The loop above has shown the list as well, so without results it is hidden again.
    if (show && !m_bHasResults && m_pList) m_pList->Hide();
    XCATCH("CFinishScreen::ShowStatistics()")
}

void CFinishScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CBaseFinishScreen::OnCommand(code, param);
    // Takes the new state from the button rather than inverting m_bStatsShown, so that the picture
    // and the panel agree.
    if (code == 12002 && m_pToggle) ShowStatistics(m_pToggle->m_bSelected);
    XCATCH("CFinishScreen::OnCommand()")
}

// Draws the controls, then the texts that belong to the open statistics, and moves the toggle a
// step towards its resting point. The step starts from the toggle's present position, so a switch
// in mid-slide turns round from there.
void CFinishScreen::Render() {
    XTRY
    CBaseFinishScreen::Render();
    if (!m_pToggle) return;
    RECT r = m_pToggle->GetRect();
    POINT at{r.left, r.top};
    if (m_bStatsShown) {
        // The heading is tied to the list, so it disappears when the list is hidden for lack of
        // results.
        if (m_pList && m_pList->m_bVisible && m_pGraphic) {
            SNameID small("small");
            m_pGraphic->SetFont(small);
            UI::DrawText(m_CaptionRect2, TextName("INT_FINISH_RACERS").c_str(), 0, this, 0xFFFFFFFF, nullptr, false);
        }
        if (m_bNotWon && m_pGraphic) {
            SNameID small("small");
            m_pGraphic->SetFont(small);
            UI::DrawText(m_NoteRect, TextName("INT_FINISH_STAGE_AGAIN").c_str(), 8, this, 0xFFFFD400, nullptr, false);
        }
        UI::PointAnimation(m_ToggleShown, at, 300.0f, m_fToggleCarry);
    } else {
        UI::PointAnimation(m_ToggleHidden, at, 300.0f, m_fToggleCarry);
    }
    m_pToggle->SetRect(RECT{at.x, at.y, at.x + 20, at.y + 20});
    XCATCH("CFinishScreen::Render()")
}

// ---------------------------------------------------------------------- CFinishScreenSingle

void CFinishScreenSingle::Init(IGraphicInterface* graphic, IInput* input) {
    // The flags value 63 is 1 + 2 + 4 + 8 + 16 + 32, so all six panel buttons are made.
    XTRY
    CFinishScreen::Init(graphic, input);
    // Save is offered on every showing: the recording is whole after the replay was restarted,
    // and a player who went back to the start and pressed where Save stood saved nothing.
    AddReplayControlPanel(63);
    SetIgnorySleepingControls();
    XCATCH("CFinishScreenSingle::Init")
}

// The screen vanishes only when three things hold: at least 5 seconds idle, statistics folded away
// and auto-hide on. At 4.9 seconds it is still drawn. The cursor follows the same choice, and the
// toggle's slide stands still while nothing is drawn.
void CFinishScreenSingle::Render() {
    XTRY
    if (IdleTime() < 5.0f || m_bStatsShown || !m_bAutoHide) {
        ShowCursorAsDialog(true);
        m_bDrawn = true;
        CFinishScreen::Render();
    } else {
        ShowCursorAsDialog(false);
        m_bDrawn = false;
    }
    XCATCH("CFinishScreenSingle::Render")
}

void CFinishScreenSingle::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CFinishScreen::OnCommand(code, param);
    // The save has to end before the state changes and the stream is rewound. The IsDone test
    // keeps a screen that is already leaving from finishing a second time.
    if (code == 12005 && !IsDone()) {
        WaitForSave();
        ScreenSetAppState(10);
        if (g_ScreenServices.pfnRewindStream) g_ScreenServices.pfnRewindStream();
        Finish(0);
    }
    XCATCH("CFinishScreenSingle::OnCommand()")
}

// Takes what the notice dialog hands back; a null or empty array means there is nothing to take.
void CFinishScreenSingle::OnParam(std::intptr_t data) {
    XTRY
    auto* array = reinterpret_cast<CScreenParamArray*>(data);
    if (!array || array->GetCount() == 0) return;
    // The constructor turns auto-hide on, so without this the new screen would raise the same
    // notice again at the end of the stream. The answer is reset to 0 so that it is used once.
    if (g_iDialogAnswer == 1) {
        m_bAutoHide = false;
        g_iDialogAnswer = 0;
    }
    array->RemoveAll();
    XCATCH("CFinishScreenSingle::OnParam")
}

// Calls CFinishScreen::Init and passes over the single-race form, so no replay panel is made.
// Continue and the toggle are only hidden, and the leave keys still work through ProcessMessages.
void CFinishScreenSingleBackground::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CFinishScreen::Init(graphic, input);
    if (m_pContinue) m_pContinue->Hide();
    if (m_pToggle) m_pToggle->Hide();
    ShowCursorAsDialog(false);
    XCATCH("CFinishScreenSingleBackground::Init")
}

// Passes over the single-race Render, which would show the cursor and apply the idle rule.
void CFinishScreenSingleBackground::Render() {
    XTRY
    ShowCursorAsDialog(false);
    CFinishScreen::Render();
    XCATCH("CFinishScreenSingleBackground::Render")
}

// The results are refreshed first because the base Init reads them for the header, the player's
// place and the list.
void CFinishScreenNet::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    if (g_ScreenServices.pfnUpdateResults) g_ScreenServices.pfnUpdateResults();
    CFinishScreen::Init(graphic, input);
    XCATCH("CFinishScreenNet::Init")
}

// The list is rebuilt on every pass, so a racer's changed time or state shows up while the screen
// is open.
void CFinishScreenNet::ProcessMessages() {
    XTRY
    if (g_ScreenServices.pfnUpdateResults) g_ScreenServices.pfnUpdateResults();
    UpdateChampList();
    CBaseFinishScreen::ProcessMessages();
    XCATCH("CFinishScreenNet::ProcessMessages")
}

// These return bare objects: the controls exist only after Init has run.
IInterface* CreateFinishScreenSingle() { return new CFinishScreenSingle(); }
IInterface* CreateFinishScreenBackground() { return new CFinishScreenSingleBackground(); }
IInterface* CreateFinishScreenNet() { return new CFinishScreenNet(); }
