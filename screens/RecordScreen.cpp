/*
 * Shows championship and track records, local or global, loading them on a worker thread so that
 * the screen never waits for a table. Commands lead to FillTable or GlobalLocalSwitch, which queue
 * a request through Post; Worker runs LoadTable or Upload and hands a result to Deliver;
 * ProcessMessages collects the results and Apply puts them on screen. m_Mutex guards both queues.
 * Controls belong to the screen's thread, while the two record sets are read and written by the
 * worker alone once it runs. Serial numbers tell a wanted table from one that a later request has
 * replaced.
 */
#include "screens/RecordScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/Input.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "objects/TrackManager.h"
#include "resources/GraphicInterface.h"
#include "scene/RenderUtils.h"
#include "screens/ProfileServices.h"
#include "screens/ScreenServices.h"
#include "ui/toolkit/StandardControls.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/Carousel.h"
#include "ui/widgets/ListItems.h"
#include "ui/widgets/OptionControls.h"
#include "ui/widgets/Panels.h"
#include "ui/widgets/ScrollList.h"

namespace {

// Polled in ProcessMessages, where a press over a record becomes command 18005.
constexpr int kRecordsClick = 257;
// Track items send 18100 + k; the command is 16 bits wide.
constexpr int kMaxTrackItems = 1000;

// FillDetail writes its seven values by row number, so this order and its array must change
// together.
const char* const kTrackRows[7] = {"INT_RECORDS_STAT_SCORE",  "INT_RECORDS_STAT_LAPTIME",  "INT_RECORDS_STAT_MAXSPEED",
                                   "INT_RECORDS_STAT_AVGSPEED", "INT_RECORDS_STAT_KILLED", "INT_RECORDS_STAT_OUTED",
                                   "INT_RECORDS_STAT_ACCURACY"};
// The same rule with eight rows: the championship adds wins and losses at index 7.
const char* const kChampRows[8] = {"INT_RECORDS_STAT_SCORE",    "INT_RECORDS_STAT_TOTALTIME", "INT_RECORDS_STAT_MAXSPEED",
                                   "INT_RECORDS_STAT_AVGSPEED", "INT_RECORDS_STAT_KILLED",    "INT_RECORDS_STAT_OUTED",
                                   "INT_RECORDS_STAT_ACCURACY", "INT_RECORDS_STAT_WL_RATIO"};

// Makes a record set by its registered name, or gives null when the name has no slot or the object
// is no IRecords. The screen owns the result and deletes it in its destructor.
IRecords* MakeSet(const char* id) {
    SNameID name(id);
    const int slot = ResolveInterfaceSlot(name);
    return slot >= 0 ? dynamic_cast<IRecords*>(CreateInterface(slot)) : nullptr;
}

// Copies the types while the worker does not run yet, so the screen can later name and format them
// without touching a set in use. The count is held to 0 to 64, the same limits LoadTable and
// Upload apply; a null set gives an empty list.
void CopyTypes(IRecords* set, std::vector<SRecordType>& out) {
    out.clear();
    if (!set) return;
    const int n = std::clamp(set->GetRecordTypeCount(), 0, 64);
    for (int t = 0; t < n; ++t) out.push_back(set->GetRecordType(t));
}

// A name may fill all 32 bytes with no terminator, so the length is bounded instead of trusting a
// zero at the end.
std::string Name32(const char* name) { return std::string(name, strnlen(name, 32)); }

std::string RecordFormat(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof(text), format, v);
    return text;
}
std::string RecordInt(int v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d", v);
    return text;
}

CLabel* MakeLabel(const RECT& r, const char* text, int align) {
    auto* l = new CLabel();
    l->Init(r, text);
    l->SetBorderKind(2);
    l->SetColors(kClearLabelColours);
    // Aligned right or centred in its rectangle, not shrunk to its text.
    l->m_bFitWidth = align == 0 ? 1 : 0;
    l->m_FontKey = SNameID("small");
    l->SetAlignText(align);
    return l;
}

void ButtonLook(CImageButton* b) {
    b->m_bNoHighlight = true;
    b->SetSounds(SNameID("SND_I_MENU_CLICK"), SNameID("SND_I_MENU_TOGGLE"));
    b->m_iTextAlign = 4;
    b->SetFont(SNameID("big"));
    b->m_TextOffset = POINT{0, 7};
    b->m_TextMargins = RECT{32, 0, 0, 0};
}

// Controls that derive from CControl are switched through SetEnabled, others by their flag alone.
// Null is ignored.
void Enable(IControl* c, bool on) {
    if (auto* control = dynamic_cast<CControl*>(c)) control->SetEnabled(on);
    else if (c) c->m_bEnabled = on ? 1 : 0;
}

}  // namespace

std::string RecordValueText(float value, bool time, bool integer) {
    if (time) {
        char text[32];
        FormatRaceTime(text, sizeof(text), false, value);
        return text;
    }
    if (integer) return RecordInt(static_cast<int>(value));
    return RecordFormat("%6.2f", value);
}

CRecordScreen::CRecordScreen() = default;

void CRecordScreen::RequestStop() {
    {
        // Both flags change under the mutex so that the worker cannot test them, find nothing, and
        // fall asleep just after the notification. m_bLeaving ends the thread and m_bCancel ends
        // the loops of a running upload.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bLeaving = true;
        m_bCancel = true;
    }
    // A request in flight to a silent server ends now, so leaving never waits on it.
    if (m_pNetwork) m_pNetwork->CancelRequests();
    m_Wake.notify_all();
}

// Blocks until the queue is empty and no request is being worked on. The second test lets it
// return at once when no thread was started, as nobody would then signal m_Idle.
void CRecordScreen::WaitForWorker() {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Idle.wait(lock, [this] { return (m_Requests.empty() && !m_bWorking) || !m_Worker.joinable(); });
}

CRecordScreen::~CRecordScreen() {
    RequestStop();
    // The worker stops between two records: joined, never killed.
    if (m_Worker.joinable()) m_Worker.join();
    // Only after the join: until then the worker may still be reading from either set.
    delete m_pLocal;
    delete m_pNetwork;
}

// Makes the record sets, copies what the screen needs from them, builds the controls and only then
// starts the worker. Everything the thread reads must exist before that point. The first FillTable
// asks for the local championship.
void CRecordScreen::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CScreenUI::Init(graphic, input);
    m_Caption = TextName("INT_RECORDS_CAPTION");
    m_pLocal = MakeSet("IGUID_IRecords");
    m_pNetwork = MakeSet("IGUID_CNetRecords");
    m_pCurrent = m_pLocal;
    CopyTypes(m_pLocal, m_LocalTypes);
    CopyTypes(m_pNetwork, m_NetworkTypes);
    // Without a current profile the index is -1, which ScreenGetProfile refuses, so difficulty,
    // name and guid stay as they were.
    const int profile = g_ProfileServices.pfnCurrentProfile ? g_ProfileServices.pfnCurrentProfile() : -1;
    SProfileView view;
    if (ScreenGetProfile(profile, view)) {
        // The level indexes the four picture rows below, so it must lie within 0 to 3.
        m_iDifficultyLevel = std::clamp(view.iDifficulty, 0, 3);
        m_sProfileName = view.sName;
        std::memcpy(m_Guid, view.guid, sizeof(m_Guid));
    }
    if (CTrackManager* list = GetTrackList()) {
        // k ends at 999, so the highest item code is 18100 + 999 = 19099, which fits 16 bits.
        // Longer lists are cut and the cut is logged.
        const int n = std::min(list->GetCount(), kMaxTrackItems);
        if (list->GetCount() > kMaxTrackItems) g_Log.Error("CRecordScreen: only the first %d tracks are listed", n);
        for (int k = 0; k < n; ++k) m_Tracks.push_back(list->GetItem(k).id);
    }

    // 1. The difficulty picture.
    m_pDifficulty = new CImageButton();
    // The position follows the scale but the offsets and the size do not: at scale 1 the picture
    // starts at 874, 20 and measures 130 by 63.
    const int dl = static_cast<int>(1024 * m_fScaleX - 150), dt = static_cast<int>(50 * m_fScaleY - 30);
    m_pDifficulty->Init(RECT{dl, dt, dl + 130, dt + 63}, "", 0, 0xF000);
    m_pDifficulty->m_bImageMode = true;
    m_pDifficulty->m_bNoHighlight = true;
    m_pDifficulty->SetDefaultTexture(SNameID("TEX_LEVEL_DIFFICULTY"));
    static const int kRows[4] = {0, 128, 255, 382};
    const int y = kRows[m_iDifficultyLevel];
    // Every sprite gets the same source rectangle, so the picture does not change with the
    // button's state.
    for (RECT& r : m_pDifficulty->m_Sprites) r = RECT{0, y, 512, y + 512};
    AddControl(m_pDifficulty);
    // 2-4. Back, the switch and Cancel.
    const int top = ScaleY(693);
    m_pBack = new CImageButton();
    m_pBack->Init(RECT{ScaleX(26), top, ScaleX(26) + 408, top + 51}, TextName("INT_BACK").c_str(), 0, 10101);
    ButtonLook(m_pBack);
    AddControl(m_pBack);
    const int right = ScaleX(998);
    m_pSwitch = new CImageButton();
    m_pSwitch->Init(RECT{right - 470, top, right, top + 51}, TextName("INT_RECORDS_GLOBAL").c_str(), 0, 18002);
    ButtonLook(m_pSwitch);
    m_pSwitch->m_iTextAlign = 5;
    // The global tables need the online table's class.
    if (!m_pNetwork) m_pSwitch->SetEnabled(false);
    AddControl(m_pSwitch);
    // Shares its right edge with the switch, so only one of them may show. ShowUploading and
    // HideUploading swap the two.
    m_pCancel = new CImageButton();
    m_pCancel->Init(RECT{right - 200, top, right, top + 51}, TextName("INT_CANCEL").c_str(), 0, 18007);
    ButtonLook(m_pCancel);
    m_pCancel->m_iTextAlign = 5;
    m_pCancel->Hide();
    AddControl(m_pCancel);
    // 5. The carousel.
    m_pCarousel = new CControlListUI();
    m_pCarousel->Init(RECT{ScaleX(26), ScaleY(110), ScaleX(26) + ScaleX(972), ScaleY(110) + ScaleY(140)}, this);
    m_pCarousel->SetVisibleCount(5);
    // The championship must be the first item: GlobalLocalSwitch takes carousel index 0 for it.
    // Track k therefore stands at index k + 1, but its command uses k itself.
    auto* champ = new CControlListItemUI();
    champ->Init(RECT{0, 0, 0, 0}, this, 18003);
    champ->SetPicture(SNameID("TEX_MENU_RECORDS_CHAMPIONSHIP"), 128, 128);
    champ->m_Source = RECT{0, 0, 128, 128};
    champ->m_iDisplay = CControlListItemUI::DISPLAY_PICTURE;
    champ->SetText(TextName("INT_RECORDS_CHAMP").c_str());
    m_pCarousel->AddItemControl(champ);
    for (size_t k = 0; k < m_Tracks.size(); ++k) {
        auto* item = new CControlListItemUI();
        item->Init(RECT{0, 0, 0, 0}, this, static_cast<std::uint16_t>(18100 + k));
        STrackView view;
        // A track without a view still gets its item, only without a picture, so each one in
        // m_Tracks can be chosen.
        if (g_ScreenServices.pfnGetTrackView && g_ScreenServices.pfnGetTrackView(m_Tracks[k], view)) {
            item->m_Model = view.model;
            item->SetPicture(view.preview, 128, 128);
            item->m_Source = RECT{0, 0, 128, 128};
            item->m_iDisplay = CControlListItemUI::DISPLAY_PICTURE;
        }
        item->SetText(TextName(m_Tracks[k].GetText()).c_str());
        m_pCarousel->AddItemControl(item);
    }
    m_pCarousel->SetCurSelect(0);
    AddControl(m_pCarousel);
    // 6. The list.
    m_pList = new CRecordsListUI();
    if (m_pGraphic) {
        SNameID big("big");
        m_pGraphic->SetFont(big);
        m_pList->m_iItemHeight = m_pGraphic->TextHeight();
    }
    m_pList->m_iGap = 0;
    m_pList->Init(RECT{ScaleX(28), ScaleY(278), ScaleX(28) + ScaleX(650), ScaleY(278) + ScaleY(365)}, this);
    if (m_pList->m_pFrame) {
        m_pList->m_pFrame->SetTopRightStyle(2);
        m_pList->m_pFrame->SetBottomRightStyle(2);
    }
    AddControl(m_pList);
    // 7. The type combo.
    m_pTypeCombo = new COptionComboBox();
    const int cl = ScaleX(675) - 270, ct = ScaleY(643) - 40;
    m_pTypeCombo->Init(RECT{cl, ct, cl + 210, ct + m_iLineHeight}, TextName("INT_RECORDS_TYPE").c_str(), 18004);
    // The entry's index is the type number: OnCommand stores it in m_iRecordType and the request
    // carries it to OpenTrackRecords.
    for (const SRecordType& t : m_LocalTypes) m_pTypeCombo->AddString(TextName(t.name.GetText()).c_str());
    m_pTypeCombo->SetCurSel(0);
    AddControl(m_pTypeCombo);
    // 8-12. The detail panel.
    auto* frame = new CFrameUI();
    const RECT df{ScaleX(703), ScaleY(278), ScaleX(703) + ScaleX(293), ScaleY(278) + ScaleY(365)};
    frame->Init(df, this);
    frame->SetCornerStyle(2);
    AddControl(frame);
    auto* caption = MakeLabel(RECT{df.left + 10, df.top + 10, df.left + 10 + ScaleX(293) - 20, df.top + 40},
                              TextName("INT_RECORDS_ADDITIONAL").c_str(), 0);
    caption->m_FontKey = SNameID();
    AddControl(caption);
    const int gl = df.left + 10, gt = ScaleY(643) - 50;
    m_pGliderLabel = MakeLabel(RECT{gl, gt, gl + ScaleX(165), gt + 30}, "", 1);
    AddControl(m_pGliderLabel);
    const int tl = ScaleX(703), tt = ScaleY(278) + 40;
    m_pTrackDetail = new CDataTable();
    m_pTrackDetail->Init(RECT{tl, tt, tl + ScaleX(373) - 20, tt + ScaleY(325) - 50});
    for (const char* key : kTrackRows) m_pTrackDetail->AddLines(TextName(key), "0", 0xFFFFFFFF, 0xFFFFFFFF);
    AddControl(m_pTrackDetail);
    // Lies in the same place as the track table. FillTable shows one and hides the other.
    m_pChampDetail = new CDataTable();
    m_pChampDetail->Init(RECT{tl, tt, tl + ScaleX(373) - 20, tt + ScaleY(365) - 50});
    for (const char* key : kChampRows)
        m_pChampDetail->AddLines(TextName(key), std::strcmp(key, "INT_RECORDS_STAT_WL_RATIO") == 0 ? "0/0" : "0",
                                 0xFFFFFFFF, 0xFFFFFFFF);
    AddControl(m_pChampDetail);
    // 13-16.
    const int ul = ScaleX(200), ut = ScaleY(668) + 4;
    m_pUploadingLabel = MakeLabel(RECT{ul, ut, ul + ScaleX(624), ut + 30}, TextName("INT_RECORDS_UPLOADING").c_str(), 2);
    m_pUploadingLabel->Hide();
    AddControl(m_pUploadingLabel);
    m_pLoadingLabel = MakeLabel(RECT{ul, ut, ul + ScaleX(624), ut + 30}, TextName("INT_RECORDS_LOADING").c_str(), 2);
    m_pLoadingLabel->Hide();
    AddControl(m_pLoadingLabel);
    m_pProgress = new CProgressBar();
    const int bl = ScaleX(210), bt = ScaleY(710);
    m_pProgress->m_Rect = RECT{bl, bt, bl + ScaleX(604), bt + 30};
    m_pProgress->m_dwSelBackColor = 0xFFFFD400;
    m_pProgress->m_dwBorderColor = 0xFFFFD400;
    m_pProgress->m_fValue = 0;
    m_pProgress->Hide();
    AddControl(m_pProgress);
    m_pReload = new CImageButton();
    m_pReload->Init(RECT{ScaleX(47), ScaleY(600), ScaleX(47) + 120, ScaleY(600) + 30}, TextName("INT_RECORDS_RELOAD").c_str(),
                    0, 18006);
    m_pReload->m_bNoHighlight = true;
    m_pReload->SetSounds(SNameID("SND_I_MENU_CLICK"), SNameID());
    m_pReload->m_iTextAlign = 4;
    m_pReload->SetFont(SNameID("small"));
    m_pReload->Hide();
    AddControl(m_pReload);

    m_CurrentTrack = SNameID();
    // Any negative index means that no track has been chosen, and FillTable then posts no track
    // request.
    m_iTrackIndex = -2;
    m_iRecordType = 0;
    m_bChampionship = true;
    // The queue is a member: it exists before the worker starts and takes the first request.
    m_Worker = std::thread([this] { Worker(); });
    // The thread already waits, so this first request is taken as soon as it is posted.
    FillTable(false);
    XCATCH("CRecordScreen::Init")
}

// Adds a request to the queue with its own copy of all the worker needs: serial, difficulty, the
// player's guid and which set to read. The worker thus never looks at members that the screen may
// change meanwhile.
void CRecordScreen::Post(SRequest request) {
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        request.uSerial = ++m_uSerial;
        request.iDifficulty = m_iDifficultyLevel;
        std::memcpy(request.guid, m_Guid, sizeof(request.guid));
        // Decided now and not when the request runs, so switching tables afterwards does not
        // redirect one already queued.
        request.bNetwork = m_pCurrent && m_pCurrent == m_pNetwork;
        m_Requests.push_back(std::move(request));
    }
    m_Wake.notify_all();
}

// Empties the list, shows the panels that fit the championship or a track, and posts the request.
// The rows arrive later through Apply. With refresh set, the record set is asked to refresh its
// data as it opens.
void CRecordScreen::FillTable(bool refresh) {
    XTRY
    m_bPlayerLine = m_pCurrent == m_pLocal;
    m_bExtraLine = false;
    m_Rows.clear();
    if (m_pList) m_pList->Clear();
    const bool champ = m_bChampionship;
    if (m_pTrackDetail) champ ? m_pTrackDetail->Hide() : m_pTrackDetail->Show();
    if (m_pGliderLabel) champ ? m_pGliderLabel->Hide() : m_pGliderLabel->Show();
    if (m_pChampDetail) champ ? m_pChampDetail->Show() : m_pChampDetail->Hide();
    if (m_pTypeCombo) champ ? m_pTypeCombo->Hide() : m_pTypeCombo->Show();
    SRequest r;
    r.bRefresh = refresh;
    if (champ) {
        r.eKind = SRequest::Championship;
    } else {
        // Track mode with no track chosen has nothing to load: the details are blanked and the
        // loading label stays as it is.
        if (m_iTrackIndex < 0) {
            FillDetail();
            return;
        }
        r.eKind = SRequest::Track;
        r.track = m_CurrentTrack;
        r.iType = m_iRecordType;
        const std::vector<SRecordType>& types = m_pCurrent == m_pNetwork ? m_NetworkTypes : m_LocalTypes;
        // The flags decide how RecordValueText writes the value. A type number outside the current
        // set's list keeps the request's defaults.
        if (m_iRecordType >= 0 && m_iRecordType < static_cast<int>(types.size())) {
            r.bTime = types[static_cast<size_t>(m_iRecordType)].bSecond != 0;
            r.bInteger = types[static_cast<size_t>(m_iRecordType)].bThird != 0;
        }
    }
    if (m_pLoadingLabel) m_pLoadingLabel->Show();
    Post(std::move(r));
    // Must follow Post, which raised m_uSerial. The worker never changes it, so it is still this
    // request's number. Choosing two tracks quickly may post 4 and then 5: the table for 4 then
    // fails the test in Apply and only 5 is shown.
    m_uShownSerial = m_uSerial;
    FillDetail();
    XCATCH("CRecordScreen::FillTable")
}

// Shows the details of the selected row. List item i and m_Rows[i] describe the same record, so
// the list's selection indexes m_Rows directly; with no selection or no rows, all values are
// blanked.
void CRecordScreen::FillDetail() {
    XTRY
    const int s = m_pList ? m_pList->m_iSelected : -1;
    if (s < 0 || s >= static_cast<int>(m_Rows.size())) {
        for (CDataTable* t : {m_pTrackDetail, m_pChampDetail})
            if (t)
                for (int i = 0; i < t->GetLinesCount(); ++i) t->SetValue(i, "");
        if (m_pGliderLabel) m_pGliderLabel->SetText("");
        return;
    }
    const SRow& row = m_Rows[static_cast<size_t>(s)];
    char time[32];
    if (m_bChampionship) {
        SChampionshipSummary sum;
        // The record keeps its summary as raw bytes. Copying them into a real structure avoids
        // reading through a cast pointer, which could be misaligned.
        std::memcpy(&sum, row.champ.summary, sizeof(sum));
        FormatRaceTime(time, sizeof(time), false, sum.fTotalTime);
        // In the order of kChampRows. "%4.0f" rounds and pads to four characters, so 92.4 becomes
        // "  92".
        const std::string values[8] = {RecordInt(sum.iRating2), time, RecordFormat("%4.0f", sum.fMaxSpeed),
                                       RecordFormat("%4.0f", sum.fAverageSpeed), RecordInt(sum.iKills), RecordInt(sum.iKnockedOut),
                                       RecordInt(sum.iAccuracy) + "%", RecordInt(sum.iWins) + "/" + RecordInt(sum.iLosses)};
        for (int i = 0; i < 8; ++i) m_pChampDetail->SetValue(i, values[i].c_str());
    } else {
        const STrackRecord& t = row.track;
        FormatRaceTime(time, sizeof(time), false, t.fBestLap);
        // In the order of kTrackRows.
        const std::string values[7] = {RecordInt(t.iRating), time, RecordFormat("%4.0f", t.fMaxSpeed), RecordFormat("%4.0f", t.fAverageSpeed),
                                       RecordInt(t.iKills), RecordInt(t.iKnockedOut), RecordInt(t.iAccuracy) + "%"};
        for (int i = 0; i < 7; ++i) m_pTrackDetail->SetValue(i, values[i].c_str());
        // The glider's name as the glider choice shows it; its id only when no text names it.
        SGliderConfigView view;
        CXAnsiString glider;
        if (g_ScreenServices.pfnGetGliderConfig && g_ScreenServices.pfnGetGliderConfig(t.idConfig, view))
            glider = TextName(view.gliderId.GetText());
        m_pGliderLabel->SetText(glider.c_str());
    }
    XCATCH("CRecordScreen::FillDetail")
}

// Changes between the local and the global tables. Going global first uploads the local records,
// and the table is asked for only when the upload's result reaches HideUploading. Going local
// needs no upload and fills at once. The button's caption names the table the next press leads to.
void CRecordScreen::GlobalLocalSwitch() {
    XTRY
    CXAnsiString caption;
    if (m_pCurrent == m_pLocal) {
        if (!m_pNetwork) return;
        m_pCurrent = m_pNetwork;
        caption = TextName("INT_RECORDS_LOCAL");
        m_pReload->Show();
        ShowUploading();
        SRequest r;
        r.eKind = SRequest::Upload;
        // A copy, so the worker walks its own list.
        r.tracks = m_Tracks;
        // Cleared before posting: a cancel left from an earlier upload would otherwise end this
        // one at its first test.
        m_bCancel = false;
        m_fProgress = 0;
        Post(std::move(r));
    } else {
        m_pCurrent = m_pLocal;
        caption = TextName("INT_RECORDS_GLOBAL");
        m_pReload->Hide();
        FillTable(false);
    }
    m_bChampionship = m_pCarousel->GetCurSelect() == 0;
    m_pSwitch->SetText(caption.c_str());
    XCATCH("CRecordScreen::GlobalLocalSwitch")
}

// Puts the screen in its uploading state, with Cancel in place of the switch.
void CRecordScreen::ShowUploading() {
    XTRY
    m_bUploading = true;
    m_pSwitch->Hide();
    m_pCancel->Show();
    m_pUploadingLabel->Show();
    m_pProgress->Show();
    m_pProgress->m_fValue = 0;
    // With these off, Back included, no table can be asked for and the screen cannot be left by
    // its button while the upload runs. HideUploading enables the same five, so the two lists must
    // stay alike.
    for (IControl* c : {static_cast<IControl*>(m_pBack), static_cast<IControl*>(m_pReload),
                        static_cast<IControl*>(m_pTypeCombo), static_cast<IControl*>(m_pList),
                        static_cast<IControl*>(m_pCarousel)})
        Enable(c, false);
    m_Rows.clear();
    m_pList->Clear();
    FillDetail();
    XCATCH("CRecordScreen::ShowUploading")
}

// Runs when the upload's result arrives, whether it finished or was cancelled. It ends by
// requesting the table that GlobalLocalSwitch put off, now from the set in m_pCurrent.
void CRecordScreen::HideUploading() {
    XTRY
    m_bUploading = false;
    m_pSwitch->Show();
    m_pCancel->Hide();
    m_pUploadingLabel->Hide();
    m_pProgress->Hide();
    for (IControl* c : {static_cast<IControl*>(m_pBack), static_cast<IControl*>(m_pReload),
                        static_cast<IControl*>(m_pTypeCombo), static_cast<IControl*>(m_pList),
                        static_cast<IControl*>(m_pCarousel)})
        Enable(c, true);
    FillTable(false);
    XCATCH("CRecordScreen::HideUploading")
}

void CRecordScreen::ProcessMessages() {
    XTRY
    std::deque<SResult> results;
    {
        // The results are taken out under the lock and applied after it is released. Apply can
        // lead through HideUploading and FillTable to Post, which locks the same mutex; held here,
        // it would deadlock. The worker is also not held up while list items are made.
        std::lock_guard<std::mutex> lock(m_Mutex);
        results.swap(m_Results);
    }
    for (SResult& r : results) Apply(r);
    // Read from an atomic that the worker updates after each step, so the bar moves without a
    // result being delivered.
    if (m_bUploading && m_pProgress) m_pProgress->m_fValue = m_fProgress.load();
    CScreenUI::ProcessMessages();
    if (IsDone() || !m_pInput || !m_pList || !m_pInput->IsKeyPressed(kRecordsClick)) return;
    const POINT m = GetMousePos();
    // Shows the details of the record clicked. The base call above has run by then, so the list
    // has had its chance to move the selection.
    if (m_pList->IsPointOverItem(m.x, m.y)) OnCommand(18005, 0);
    XCATCH("CRecordScreen::ProcessMessages()")
}

// Puts one result on screen. An upload's result is handled before the serial is compared, because
// only FillTable sets m_uShownSerial and an upload's number would never match.
void CRecordScreen::Apply(SResult& result) {
    XTRY
    ++m_iApplied;
    if (result.bUpload) {
        HideUploading();
        return;
    }
    // A later request has emptied the list since: this table is no longer wanted.
    if (result.uSerial != m_uShownSerial) return;
    // Rows and list items are replaced together, one item for each row in the same order, as
    // FillDetail relies on.
    m_Rows = std::move(result.rows);
    m_pList->Clear();
    for (const SRow& row : m_Rows) {
        auto* item = new CRecordListItem();
        item->Init(RECT{0, 0, 0, 0});
        item->m_FontKey = SNameID("big");
        item->m_dwTextColor = row.bPlayer ? 0xFFFFD400 : 0xFFFFFFFF;
        // Counted before the item is added, so the first row gets place 1. The extra row is the
        // player's own local record and has no place in the global table, hence -1.
        item->m_iPlace = row.bExtra ? -1 : m_pList->GetItemCount() + 1;
        item->m_iPlaceWidth = 100;
        item->m_NameText = row.sName.c_str();
        item->m_ValueText = row.sValue.c_str();
        if (row.bPlayer) m_bPlayerLine = true;
        if (row.bExtra) m_bExtraLine = true;
        m_pList->AddControl(item);
    }
    // The first record is selected, or none (-1) when the table is empty. The scroll bar takes 0
    // in both cases.
    const int first = m_Rows.empty() ? -1 : 0;
    m_pList->m_iSelected = first;
    if (m_pList->m_pScrollBar) m_pList->m_pScrollBar->SetPos(std::max(first, 0));
    m_pList->RefreshControls();
    FillDetail();
    // Hidden only for the wanted table. A replaced one returned earlier, so the label stays while
    // a newer request is under way.
    m_pLoadingLabel->Hide();
    XCATCH("CRecordScreen::Apply")
}

void CRecordScreen::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CScreenUI::OnCommand(code, param);
    // The base call above may have finished the screen, and no new request should then be posted.
    if (IsDone()) return;
    if (code == 10101) {
        Finish(1006);
    } else if (code == 18002) {
        GlobalLocalSwitch();
    } else if (code == 18003) {
        m_bChampionship = true;
        FillTable(false);
    } else if (code == 18004) {
        // A combo with nothing selected may answer with a negative index; type 0 is used then.
        m_iRecordType = std::max(m_pTypeCombo->GetCurSel(), 0);
        FillTable(false);
    } else if (code == 18005) {
        FillDetail();
    } else if (code == 18006) {
        FillTable(true);
    } else if (code == 18007) {
        // Only raises the flag. The worker notices it between two records and delivers its result,
        // and Apply then restores the controls.
        m_bCancel = true;
    } else if (code >= 18100 && code < 18100 + m_Tracks.size()) {
        m_bChampionship = false;
        // Undoes the numbering from Init: code 18103 is track 3. The test above keeps the index
        // inside m_Tracks.
        m_iTrackIndex = static_cast<int>(code - 18100);
        m_CurrentTrack = m_Tracks[static_cast<size_t>(m_iTrackIndex)];
        FillTable(false);
    }
    XCATCH("CRecordScreen::OnCommand")
}

// ---------------------------------------------------------------------------------- worker

void CRecordScreen::Worker() {
    // Runs one request at a time in the order posted, until the screen is leaving. The mutex is
    // held only to take a request or change m_bWorking, never during the work itself, so the
    // screen can post and collect meanwhile.
    for (;;) {
        SRequest r;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Wake.wait(lock, [this] { return !m_Requests.empty() || m_bLeaving.load(); });
            // Tested before the queue, so requests still waiting are dropped when the screen
            // closes.
            if (m_bLeaving) {
                m_bWorking = false;
                m_Idle.notify_all();
                return;
            }
            r = std::move(m_Requests.front());
            m_Requests.pop_front();
            // Set under the same lock that took the request. Otherwise WaitForWorker could see an
            // empty queue and an idle worker while this request had yet to run.
            m_bWorking = true;
        }
        // An exception that left the thread's function would end the whole program, so it is
        // caught here, logged, and the loop goes on.
        try {
            if (r.eKind == SRequest::Upload) Upload(r);
            else LoadTable(r);
        } catch (...) {
            g_Log.Error("RecordScreenLoadThread: Unknown Error");
        }
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bWorking = false;
        }
        m_Idle.notify_all();
    }
}

// No notification is needed: the screen looks at m_Results each time ProcessMessages runs.
void CRecordScreen::Deliver(SResult result) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Results.push_back(std::move(result));
}

// Reads one table on the worker's thread and turns it into rows with finished texts, so that Apply
// only has to make items.
void CRecordScreen::LoadTable(const SRequest& r) {
    IRecords* set = r.bNetwork ? m_pNetwork : m_pLocal;
    SResult result;
    result.uSerial = r.uSerial;
    result.bChampionship = r.eKind == SRequest::Championship;
    // An empty result is still delivered, or the loading label would stay up for good.
    if (!set) {
        Deliver(std::move(result));
        return;
    }
    bool player = false;
    auto mine = [&](const std::uint8_t* guid) { return std::memcmp(guid, r.guid, 16) == 0; };
    if (result.bChampionship) {
        if (set->OpenChampionshipRecords(r.iDifficulty, r.bRefresh)) {
            const int n = set->GetChampionshipRecordCount();
            // Stopping is tested for each record, so closing the screen waits for one record at
            // most and not for the whole table.
            for (int i = 0; i < n && !Stopping(); ++i) {
                SRow row;
                row.champ = set->GetChampionshipRecord(i);
                row.sName = Name32(row.champ.szName);
                row.sValue = RecordInt(static_cast<int>(row.champ.uRating));
                row.bPlayer = mine(row.champ.guid);
                player = player || row.bPlayer;
                result.rows.push_back(std::move(row));
            }
            // A global table without the player ends with the player's own local record.
            if (!player && r.bNetwork && m_pLocal && m_pLocal->OpenChampionshipRecords(r.iDifficulty, false)) {
                const int m = m_pLocal->GetChampionshipRecordCount();
                for (int i = 0; i < m && !Stopping(); ++i) {
                    const SChampionshipRecord& c = m_pLocal->GetChampionshipRecord(i);
                    if (!mine(c.guid)) continue;
                    SRow row;
                    row.champ = c;
                    row.sName = Name32(c.szName);
                    row.sValue = RecordInt(static_cast<int>(c.uRating));
                    // Apply colours the row for bPlayer and leaves out its place number for
                    // bExtra.
                    row.bPlayer = row.bExtra = true;
                    result.rows.push_back(std::move(row));
                }
            }
        }
    } else {
        SNameID track = r.track;
        const int types = std::clamp(set->GetRecordTypeCount(), 0, 64);
        // Opens every type of the track, passing on the refresh, and then opens the wanted one
        // again without it. The last open decides which records are read: with three types and
        // type 1 wanted, the order is 0, 1, 2 and then 1.
        for (int u = 0; u < types && !Stopping(); ++u) set->OpenTrackRecords(r.iDifficulty, track, u, r.bRefresh);
        if (!Stopping() && set->OpenTrackRecords(r.iDifficulty, track, r.iType, false)) {
            const int n = set->GetTrackRecordCount();
            for (int j = 0; j < n && !Stopping(); ++j) {
                SRow row;
                row.track = set->GetTrackRecord(j);
                row.sName = Name32(row.track.szName);
                row.sValue = RecordValueText(row.track.fValue, r.bTime, r.bInteger);
                row.bPlayer = mine(row.track.guid);
                player = player || row.bPlayer;
                result.rows.push_back(std::move(row));
            }
            // As with the championship, a global table that lacks the player gets the player's
            // local record at its end, formatted with the same flags.
            if (!player && r.bNetwork && m_pLocal && m_pLocal->OpenTrackRecords(r.iDifficulty, track, r.iType, false)) {
                const int m = m_pLocal->GetTrackRecordCount();
                for (int j = 0; j < m && !Stopping(); ++j) {
                    const STrackRecord& t = m_pLocal->GetTrackRecord(j);
                    if (!mine(t.guid)) continue;
                    SRow row;
                    row.track = t;
                    row.sName = Name32(t.szName);
                    row.sValue = RecordValueText(t.fValue, r.bTime, r.bInteger);
                    row.bPlayer = row.bExtra = true;
                    result.rows.push_back(std::move(row));
                }
            }
        }
    }
    Deliver(std::move(result));
}

// Sends the local records not yet marked as uploaded, for all four difficulties: the championship
// first, then every type of every track. A result is delivered on each normal way out, cancelled
// or not, because the screen leaves its uploading state only on receiving it.
void CRecordScreen::Upload(const SRequest& r) {
    IRecords* local = m_pLocal;
    IRecords* net = m_pNetwork;
    SResult done;
    done.bUpload = true;
    done.uSerial = r.uSerial;
    if (!local || !net) {
        Deliver(std::move(done));
        return;
    }
    const int types = std::clamp(local->GetRecordTypeCount(), 0, 64);
    // One step for the championship and one for each pair of track and type, in four difficulties:
    // 10 tracks and 3 types give 4 * (30 + 1) = 124 steps. The added 1 also keeps the divisor
    // above zero when there are no tracks.
    const float total = 4.0f * (static_cast<float>(r.tracks.size()) * static_cast<float>(types) + 1.0f);
    int step = 0;
    // Cancel and leaving both end the loops, tested before every record.
    auto go = [this] { return !m_bCancel.load() && !Stopping(); };
    for (int e = 0; e < 4 && go(); ++e) {
        if (local->OpenChampionshipRecords(e, false)) {
            const int n = local->GetChampionshipRecordCount();
            for (int i = 0; i < n && go(); ++i) {
                const SChampionshipRecord c = local->GetChampionshipRecord(i);
                // A first summary byte other than zero means the record has been sent already, as
                // bUploaded does for tracks.
                if (c.summary[0]) continue;
                SChampionshipSummary summary;
                std::memcpy(&summary, c.summary, sizeof(summary));
                // Each mark is saved at once: a cancelled or broken upload keeps the marks made.
                if (net->AddChampionshipRecord(e, c.szName, c.guid, c.uRating, summary)) local->MarkUploadedChamp(i);
            }
        }
        // Counted even when the table could not be opened, so an upload that runs to its end
        // arrives at exactly 1.
        m_fProgress = static_cast<float>(++step) / total;
        for (int u = 0; u < types && go(); ++u)
            for (size_t k = 0; k < r.tracks.size() && go(); ++k) {
                SNameID track = r.tracks[k];
                if (local->OpenTrackRecords(e, track, u, false)) {
                    const int n = local->GetTrackRecordCount();
                    for (int j = 0; j < n && go(); ++j) {
                        const STrackRecord t = local->GetTrackRecord(j);
                        if (t.bUploaded) continue;
                        // Marked only after the network set accepted it, so a record that failed
                        // is tried again at the next upload.
                        if (net->AddTrackRecord(e, track, u, t.szName, t.guid, t.fValue, t)) local->MarkUploadedTrack(j);
                    }
                }
                m_fProgress = static_cast<float>(++step) / total;
            }
    }
    Deliver(std::move(done));
}

IInterface* CreateRecordScreen() { return new CRecordScreen(); }
