/*
 * Builds a race set-up menu whose two pages live side by side in one root group; changing page
 * only hides and shows controls. Init fills the lists from the glider manager, the track manager
 * and the stage configurations. ProcessMessages then copies a changed selection into the matching
 * panel, while OnCommand handles the buttons and ends the menu through Finish. Contact with the
 * game goes through one shared set of optional functions, which should be set before Init because
 * the start and stage configurations are read there once.
 */
#include "legacy_menus/RaceMenu.h"

#include <cstring>

#include "engine/Log.h"
#include "legacy_menus/LegacyProfiles.h"
#include "legacy_menus/MessageBoxes.h"
#include "objects/GliderManager.h"
#include "objects/TrackManager.h"
#include "objects/equipment/EquipmentLinks.h"
#include "objects/equipment/MechConfig.h"
#include "resources/GraphicInterface.h"

namespace {
// Init gives these codes to the buttons and OnCommand switches on them, so they must stay distinct
// and fit in 16 bits.
constexpr std::uint16_t kTrackPage = 10100, kGliderPage = 10101, kLeave = 10102, kStart = 10103, kChoose = 20100;
// The same value as the fill in DrawLegacyPanelFrame.
constexpr DWORD kItemColour = 0x40008800;

// The static inside the function is built on first use, so the links can be set or read before
// other globals are ready. Returning a reference lets the setter replace the same object that the
// menu reads.
SLegacyRaceLinks& Links() {
    static SLegacyRaceLinks links;
    return links;
}

// The record id travels in m_Name, and that is what ProcessMessages and OnCommand later read back
// as the lookup key. The caption starts empty and may be filled in by the caller.
CControlListItem* NewItem(const SNameID& model, const char* id) {
    auto* item = new CControlListItem();
    item->Init(RECT{0, 0, 60, 60}, "", 0, 0);
    item->m_ModelId = model;
    item->m_Name.SetText(id);
    item->m_dwCaptionColour = kItemColour;
    return item;
}

// An id that fails either test is not passed to SetUID, so the panel keeps showing what it had.
bool Known(const SNameID& id) { return !id.IsEmpty() && id.iID != -1; }
}  // namespace

// Replaces all four functions together: a link left empty in the new set is switched off even if
// it was set before.
void SetLegacyRaceLinks(SLegacyRaceLinks links) { Links() = std::move(links); }
SLegacyRaceLinks& GetLegacyRaceLinks() { return Links(); }

CRaceMenu::CRaceMenu() = default;

// During destruction the virtual call reaches CRaceMenu's own Done, not an override in a derived
// class.
CRaceMenu::~CRaceMenu() { Done(); }

void CRaceMenu::Init(IGraphicInterface* graphic, IInput* input) {
    XTRY
    CUI::Init(graphic, input);
    // These values stand when there is no graphic interface. Only the root rectangle follows the
    // real screen size; the controls below keep fixed coordinates laid out for 1024 by 768.
    int sw = 1024, sh = 768;
    if (graphic) graphic->GetScreenSize(&sw, &sh);
    SetRect(RECT{0, 0, sw, sh});
    m_pRootGroup = new CGroupControl();
    m_pRootGroup->Init(m_Rect, this);
    auto button = [&](RECT r, const char* caption, std::uint16_t command) {
        auto* b = new CButton();
        b->Init(r, LegacyCp(caption).c_str(), 0, command);
        m_pRootGroup->AddControl(b);
        return b;
    };
    auto list = [&](RECT r) {
        auto* l = new CControlList();
        l->Init(r, this);
        l->m_bDraggable = 0;
        m_pRootGroup->AddControl(l);
        return l;
    };
    m_pTrackPage = button(RECT{102, 38, 422, 120}, "Выбрать трассу", kTrackPage);
    m_pGliderPage = button(RECT{588, 38, 980, 120}, "Выбрать глайдер", kGliderPage);
    m_pLeave = button(RECT{663, 677, 915, 740}, "Выход в главное меню", kLeave);
    m_pStart = button(RECT{80, 672, 478, 740}, "Начать Гонку", kStart);
    m_pGliders = list(RECT{611, 198, 950, 281});
    m_pGliderPanel = new CEnemyGliderInfo();
    m_pGliderPanel->Init(RECT{612, 318, 952, 658}, this);
    m_pRootGroup->AddControl(m_pGliderPanel);
    m_pTracks = list(RECT{44, 198, 512, 281});
    m_pTrackPanel = new CRoadInfoWindow();
    m_pTrackPanel->Init(RECT{44, 316, 518, 658}, this);
    m_pRootGroup->AddControl(m_pTrackPanel);
    // Lies inside the rectangle of m_pGliderPanel (612 to 952 across, 318 to 658 down), and the
    // stage list below overlaps both track-page lists, so the two pages must not be visible
    // together.
    m_pChoose = button(RECT{665, 360, 887, 441}, "Выбрать глайдер", kChoose);
    m_pStageGliders = list(RECT{122, 158, 881, 261});
    m_pConfigPanel = new CPlayerGliderInfo();
    m_pConfigPanel->Init(RECT{114, 360, 618, 737}, this);
    m_pRootGroup->AddControl(m_pConfigPanel);
    // Shows the stored start configuration at once; afterwards this menu changes the panel only on
    // kChoose.
    if (Links().getStartConfig) m_pConfigPanel->SetUID(SNameID(Links().getStartConfig().c_str()));

    if (CGliderManager* gliders = GetGliderManager()) {
        for (int i = 0; i < gliders->GetCount(); ++i) {
            SDefaultManagerItem& entry = gliders->GetItem(i);
            SNameID key = entry.id;
            auto* record = static_cast<SGliderRecord*>(gliders->FindRecord(key));
            // An entry without a record is left out, because the item takes its model from the
            // record.
            if (!record) continue;
            m_pGliders->AddControl(NewItem(record->Model, key.GetText()));
        }
    }
    if (CTrackManager* tracks = GetTrackList()) {
        for (int i = 0; i < tracks->GetCount(); ++i) {
            SNameID key = tracks->GetItem(i).id;
            STrackInfo* track = tracks->GetTrack(key);
            if (!track) continue;
            CControlListItem* item = NewItem(track->idModel, key.GetText());
            // The caption is for display only; the lookup key remains the id in m_Name.
            item->m_Caption = track->szFileName;
            m_pTracks->AddControl(item);
        }
    }
    if (Links().stageConfigs) {
        CMechConfigManager* configs = g_EquipmentLinks.pConfigs;
        for (const std::string& id : Links().stageConfigs()) {
            SNameID key(id.c_str());
            // Stays default-constructed if the configuration or its glider record can't be found.
            // Unlike the two loops above, this one still adds the item, so each stage id gets an
            // entry in the list.
            SNameID model;
            if (SMechEqp* config = configs ? configs->GetConfig(key) : nullptr) {
                CGliderManager* gliders = GetGliderManager();
                SNameID glider = config->ids[SMechEqp::kGlider];
                auto* record = gliders ? static_cast<SGliderRecord*>(gliders->FindRecord(glider)) : nullptr;
                if (record) model = record->Model;
            }
            m_pStageGliders->AddControl(NewItem(model, id.c_str()));
        }
    }
    m_pRootGroup->SetColors(SControlColors{0, 0, 0xFF35699E, 0xFF194B7F, 0xFF5094C6, 0xFFFFFFFF});
    SetRootControl(m_pRootGroup);
    // Must come after all the controls are made: the show and hide loops skip null pointers, so a
    // control created later would miss the first page choice.
    ShowScreenRoadSelect();
    XCATCH("CRaceMenu::Init()")
}

void CRaceMenu::ConfirmQuitToMenu() {
    XTRY
    m_iPending = 1;
    auto* box = new CMessageBox();
    const RECT r{0, 0, 300, 150};
    box->Init(&r, this, LBS_OK | LBS_CANCEL | LBS_CENTRE_SCREEN);
    box->AddLine(LegacyCp("Хотите покинуть игру,"));
    box->AddLine(LegacyCp("и выйти в главное меню?"));
    box->SetTitle(LegacyCp("Выход из текущей игры").c_str());
    // The root group takes the box over. With no root group there is nothing to hold it, so it is
    // deleted here and a null pointer is registered below instead of a dangling one.
    if (m_pRootGroup) m_pRootGroup->AddControl(box);
    else delete box;
    SetMessageBox(m_pRootGroup ? box : nullptr);
    XCATCH("CGameMenu::ConfirmQuitToMenu()")
}

// Leaves out the two page buttons and the leave button, which therefore stay on both pages. A new
// page control has to be added here and to the Show method of its page, or it will remain visible
// on the other page.
void CRaceMenu::HideElements() {
    XTRY
    for (IControl* c : std::initializer_list<IControl*>{m_pStart, m_pGliders, m_pGliderPanel, m_pTracks, m_pTrackPanel,
                                                         m_pChoose, m_pStageGliders, m_pConfigPanel})
        if (c) c->Hide();
    XCATCH("CRaceMenu::HideElements()")
}

// Hides the controls of both pages first, so the result is the same whichever page was showing.
void CRaceMenu::ShowScreenRoadSelect() {
    XTRY
    HideElements();
    for (IControl* c : std::initializer_list<IControl*>{m_pStart, m_pGliders, m_pGliderPanel, m_pTracks, m_pTrackPanel})
        if (c) c->Show();
    XCATCH("CRaceMenu::ShowScreenRoadSelect()")
}

void CRaceMenu::ShowScreenGliderSelect() {
    XTRY
    HideElements();
    for (IControl* c : std::initializer_list<IControl*>{m_pChoose, m_pStageGliders, m_pConfigPanel})
        if (c) c->Show();
    XCATCH("CRaceMenu::ShowScreenGliderSelect()")
}

void CRaceMenu::ProcessMessages() {
    XTRY
    CUI::ProcessMessages();
    // Runs after the base class has handled input, which may have changed the selection. Comparing
    // with the id in the panel means SetUID runs when the choice changes and not on each pass.
    if (CControlListItem* item = m_pGliders ? m_pGliders->GetSelectedItem() : nullptr) {
        if (item->m_Name != m_pGliderPanel->m_GliderId && Known(item->m_Name)) m_pGliderPanel->SetUID(item->m_Name);
    }
    if (CControlListItem* item = m_pTracks ? m_pTracks->GetSelectedItem() : nullptr) {
        if (item->m_Name != m_pTrackPanel->m_TrackId && Known(item->m_Name)) {
            // SetUID records the id even if no track is found, so the comparison above fails next
            // time and the lookup isn't repeated. For the same reason setTrackFile is called once
            // per change of track.
            m_pTrackPanel->SetUID(item->m_Name);
            CTrackManager* tracks = GetTrackList();
            SNameID key = item->m_Name;
            if (STrackInfo* track = tracks ? tracks->GetTrack(key) : nullptr)
                if (Links().setTrackFile) Links().setTrackFile(track->szFileName);
        }
    }
    XCATCH("CRaceMenu::ProcessMessages()")
}

void CRaceMenu::OnCommand(std::uint32_t code, UICommandParam param) {
    XTRY
    CUI::OnCommand(code, param);
    switch (code) {
    case kTrackPage: ShowScreenRoadSelect(); break;
    case kGliderPage: ShowScreenGliderSelect(); break;
    case kLeave: Finish(1006); break;
    case kStart: Finish(LEGACY_RESULT_START_RACE); break;
    case kChoose: {
        CControlListItem* item = m_pStageGliders ? m_pStageGliders->GetSelectedItem() : nullptr;
        // With nothing selected, both the panel and the start configuration stay as they were.
        if (!item) break;
        m_pConfigPanel->SetUID(item->m_Name);
        CMechConfigManager* configs = g_EquipmentLinks.pConfigs;
        // The id is stored only if the manager knows it, so a stage item without a configuration
        // can be picked but can't become the start configuration.
        SNameID key = item->m_Name;
        // The start-up field keeps a configuration id, as it starts out ("CFG_STARTUP").
        if (configs && configs->GetConfig(key) && Links().setStartConfig) Links().setStartConfig(key.GetText());
        break;
    }
    default: break;
    }
    XCATCH("CRaceMenu::OnCommand()")
}

// The new menu has no controls yet; Init must run before it can show anything.
IInterface* CreateRaceMenu() { return new CRaceMenu(); }
