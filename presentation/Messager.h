#pragma once
// CMessager: the race's in-race menu host and its message log. Messages are mark-up lines with
// a colour and a time stamp, kept in a ring of records; the log's window fades old lines out
// after 18 s (gone at 20 s) and flashes new ones from black through white to their colour;
// the text panel over it scrolls the window and opens the links in it.
//
// A full ring or a full text store drops the oldest message, never the new one. Blocks keep
// the ring index of their record, and each message's id (when none is given) comes from a
// counter, so no block ever points at a record reused by a later message.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/markup/HTMLObject.h"
#include "ui/toolkit/BaseMenu.h"

class CHtmlControl;
class CMessager;

struct SMessageRecord {
    char szID[32];
    float fTime;  // the resource engine's clock when added
};

// How a line of the given age is drawn: false when it is not drawn at all; otherwise the
// colour (0xAARRGGBB) of the text and of its shadow.
bool MessageLineLook(float age, bool paused, DWORD colour, float baseAlpha, DWORD* text, DWORD* shadow);

class CMessageWindow : public CHTMLObject {
public:
    CMessageWindow(CMessager* owner, int left, int top, int right, int bottom);

    void RenderText(const RECT& rect, int font, const char* text, DWORD colour) override;
    // The two draws of a line (shadow, then text); the font draws them, tests record them.
    virtual void DrawLine(int x, int y, int width, const char* text, DWORD argb);

private:
    CMessager* m_pOwner;
};

class CMessager : public CBaseMenu {
public:
    static constexpr int kCapacity = 10000;
    static constexpr DWORD kColours[5] = {0xA0A0A0, 0x40FF40, 0xFF2020, 0xFAF95E, 0xFFFFFF};

    CMessager();
    ~CMessager() override;

    void Init() override;
    void OnNotify(int code) override;

    // The id may be null; colour -1 adds the text without a colour tag.
    void AddMessage(const char* id, int colour, const char* text);
    void UpdateState(bool expanded);
    void OnCommand(int command);
    // The start of a race: no lines, both ring indices 0.
    void ClearLog();
    // The race's input step while the race is paused: the panel gets the mouse and runs once.
    void RunPanel(int x, int y);
    // Drawn at the end of the race's overlay.
    void RenderControls() { RenderControl(); }
    // The host's veil over the paused race: it rises while the host is shown (UpdateState),
    // falls once it is hidden, and is not drawn at all when it has fallen.
    bool VeilShown() const { return !m_bDone || m_fMapFade > 0; }

    // A smaller ring (tests); the log is cleared.
    void SetRingCapacity(int capacity);
    // The record of a block's ring index; null when out of range.
    const SMessageRecord* RecordAt(int index) const;
    int MessageCount() const;
    CMessageWindow* GetWindow() { return m_pWindow; }
    CHtmlControl* GetControl() { return m_pControl; }

    // Whether the race is paused (lines then stay at full strength); the game installs it.
    std::function<bool()> m_IsPaused;
    // The clock of the time stamps (the resource engine's by default).
    std::function<float()> m_Clock;
    // The font line height of "small" (Init; 16 without a font).
    int m_iLineHeight = 16;

private:
    void DropOldest();

    std::vector<SMessageRecord> m_Ring;
    int m_iOldest = 0;
    int m_iNext = 0;
    int m_iCapacity = kCapacity;
    CMessageWindow* m_pWindow = nullptr;  // owned
    CHtmlControl* m_pControl = nullptr;   // owned by the control list
    std::uint32_t m_uIdCounter = 0;
};

// The one host of the race, made with the race objects (null before and after).
CMessager* GetMessager();
void SetMessager(CMessager* messager);
