/*
 * Parses a text script into steps and plays them as SDL events, so that a program can be walked
 * through without a player. After a load, the caller calls Frame before each event pump and
 * AfterPresent after each present. Frame advances a step index and a phase count and pushes at
 * most one event a call; a shot is only noted there and written by AfterPresent. Mouse and key
 * events carry marks by which OnlyInputScriptEvents tells them from real input. Errors end in
 * Fail, and the state stays Failed until another load.
 */
#include "platform/InputScript.h"

#include <SDL.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/PlatformLog.h"
#include "platform/WinFile.h"
#include "platform/d3d8/D3DDeviceControl.h"

namespace platform {

namespace {

constexpr std::size_t kMaxScriptBytes = 1 << 20;
constexpr std::size_t kMaxSteps = 100000;
constexpr int kMaxCoordinate = 16384;
constexpr int kMaxFrames = 10000000;
constexpr int kDefaultScreenWait = 1800;

// The whole string must be a number in lo..hi: "12a" fails because parsing stops before the end,
// and a value too large for int fails through ec. On false, out may already be changed.
bool ParseInt(const std::string& s, int lo, int hi, int& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end && out >= lo && out <= hi;
}

// Splits UTF-8 into characters; false for a malformed sequence.
bool SplitUtf8(const std::string& text, std::vector<std::string>& out) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte in first place gives 0 and is refused.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (int k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return true;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Takes the text after the first occurrence of word and drops a single space, so further spaces
// belong to the result: "type  hi" gives " hi".
std::string Rest(const std::string& line, const std::string& word) {
    std::size_t at = line.find(word);
    at = at == std::string::npos ? line.size() : at + word.size();
    if (at < line.size() && line[at] == ' ') ++at;
    return line.substr(at);
}

}  // namespace

// Stops at the first bad line but leaves the steps before it in the output. CInputScript goes to
// Failed then, so it does not play them.
bool ParseInputScript(const std::string& text, std::vector<SScriptStep>& steps, std::string& error) {
    steps.clear();
    error.clear();
    if (text.size() > kMaxScriptBytes) {
        error = "Script: longer than 1 MiB";
        return false;
    }
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto bad = [&](const std::string& why) {
        error = "Script: line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        // Trailing blanks and the \r of CRLF files are gone by now, so a typed text cannot end in
        // a space. Skipped lines have still been counted, which keeps error numbers true to the
        // text.
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        line = line.substr(start);
        const std::vector<std::string> w = Words(line);
        if (w.empty()) continue;  // other blanks only (vertical tab, form feed)
        SScriptStep s;
        s.line = number;
        const std::string& op = w[0];
        auto point = [&](SScriptStep::EKind kind) {
            s.kind = kind;
            return w.size() == 3 && ParseInt(w[1], 0, kMaxCoordinate, s.x) && ParseInt(w[2], 0, kMaxCoordinate, s.y);
        };
        // A count of 0 is allowed and lets the next step run in the same frame.
        if (op == "wait") {
            s.kind = SScriptStep::Wait;
            if (w.size() != 2 || !ParseInt(w[1], 0, kMaxFrames, s.x)) return bad("wait takes a frame count");
        } else if (op == "move" || op == "click" || op == "rclick" || op == "dclick") {
            const SScriptStep::EKind kind = op == "move" ? SScriptStep::Move
                                            : op == "click" ? SScriptStep::Click
                                            : op == "rclick" ? SScriptStep::RClick
                                                              : SScriptStep::DClick;
            if (!point(kind)) return bad(op + " takes X Y in pixels");
        } else if (op == "key") {
            s.kind = SScriptStep::Key;
            // The name must be one word, so SDL names that hold a blank, such as "Left Shift", are
            // refused here.
            if (w.size() != 2) return bad("key takes one scancode name");
            const SDL_Scancode sc = SDL_GetScancodeFromName(w[1].c_str());
            if (sc == SDL_SCANCODE_UNKNOWN) return bad("unknown key " + w[1]);
            s.x = static_cast<int>(sc);
        } else if (op == "type") {
            s.kind = SScriptStep::Type;
            s.text = Rest(line, "type");
            std::vector<std::string> chars;
            // Checking the encoding here lets Frame split the same text again without looking at
            // the result.
            if (s.text.empty() || !SplitUtf8(s.text, chars)) return bad("type takes UTF-8 text");
        } else if (op == "screen") {
            s.kind = SScriptStep::Screen;
            // Set first, so that it stands when the optional count is left out.
            s.x = kDefaultScreenWait;
            if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && !ParseInt(w[2], 1, kMaxFrames, s.x)))
                return bad("screen takes an id and a frame count");
            s.text = w[1];
        } else if (op == "shot") {
            s.kind = SScriptStep::Shot;
            s.text = Rest(line, "shot");
            if (s.text.empty()) return bad("shot takes a file");
        } else if (op == "until") {
            s.kind = SScriptStep::Until;
            if (w.size() < 3 || !ParseInt(w[1], 1, kMaxFrames, s.x)) return bad("until takes a frame count and a file");
            // The file is the rest of the line after the count: it may hold blanks.
            const std::string rest = Rest(line, "until");
            // For "until 600 out dir/ready", rest is "600 out dir/ready", count is 3 and the next
            // non-blank is at 4, so the file is "out dir/ready".
            const std::size_t count = rest.find(w[1]) + w[1].size();
            s.text = rest.substr(std::min(rest.find_first_not_of(" \t", count), rest.size()));
        } else if (op == "quit") {
            s.kind = SScriptStep::Quit;
            if (w.size() != 1) return bad("quit takes nothing");
        } else {
            return bad("unknown step " + op.substr(0, 40));
        }
        if (steps.size() >= kMaxSteps) return bad("more than 100000 steps");
        steps.push_back(std::move(s));
    }
    return true;
}

// Inverts ClientToBackBuffer by binary search, one axis at a time with the other held at 0. If a
// client 1600 wide maps x to x / 2, pixel 101 is found as 202: the first mid, 800, gives 400, so
// hi drops to 800, and so on. Without a window or its rectangle the pixel comes back unchanged.
POINT BackBufferToClient(HWND window, POINT pixel) {
    RECT client{0, 0, 0, 0};
    if (!window || !GetClientRect(window, &client)) return pixel;
    // The forward map is monotone: the smallest client coordinate that reaches the pixel.
    auto solve = [&](int target, bool horizontal) {
        const int limit = horizontal ? client.right - client.left : client.bottom - client.top;
        int lo = 0, hi = limit > 0 ? limit : target;
        // Makes room for a pixel beyond the client size. The upper bound itself is not probed: it
        // is the answer when nothing smaller reaches the target.
        if (hi < target) hi = target;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            POINT p{horizontal ? mid : 0, horizontal ? 0 : mid};
            ClientToBackBuffer(window, &p);
            if ((horizontal ? p.x : p.y) < target) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    };
    return POINT{solve(pixel.x, true), solve(pixel.y, false)};
}

bool CInputScript::Load(const std::string& linuxPath) {
    std::string text, error;
    // This limit is wider than the parser's 1 MiB, so a file between the two is read and then
    // refused by ParseInputScript with its own message.
    if (!platform::ReadFileLimited(linuxPath, 16u << 20, &text, &error)) {
        Fail("Script: " + error);
        return false;
    }
    return LoadText(text);
}

bool CInputScript::LoadText(const std::string& text) {
    m_iStep = m_iPhase = 0;
    m_State = EState::Running;
    m_sError.clear();
    std::string error;
    if (!ParseInputScript(text, m_Steps, error)) {
        Fail(error);
        return false;
    }
    return true;
}

// Leaving Running is what stops the walk, since the loop in Frame runs in that state alone.
void CInputScript::Fail(const std::string& message) {
    m_State = EState::Failed;
    m_sError = message;
    LogError("%s", message.c_str());
}

namespace {

Uint32 WindowId(HWND window) {
    SDL_Window* w = window ? GetSDLWindow(window) : nullptr;
    return w ? SDL_GetWindowID(w) : 0;
}

}  // namespace

// Records the pointer in client coordinates, from which PushButton takes its position and the next
// motion its relative part. A move from client (100, 50) to (130, 40) has xrel 30 and yrel -10.
void CInputScript::PushMotion(HWND window, POINT pixel) {
    const POINT c = BackBufferToClient(window, pixel);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = kInputScriptMouse;
    e.motion.windowID = WindowId(window);
    e.motion.x = c.x;
    e.motion.y = c.y;
    e.motion.xrel = c.x - m_Pointer.x;
    e.motion.yrel = c.y - m_Pointer.y;
    m_Pointer = c;
    SDL_PushEvent(&e);
}

// Acts at the last pushed pointer position, so a motion has to come first. The click count stays 1
// for the second press of a dclick too.
void CInputScript::PushButton(HWND window, bool down, bool right) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.which = kInputScriptMouse;
    e.button.windowID = WindowId(window);
    e.button.button = right ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = m_Pointer.x;
    e.button.y = m_Pointer.y;
    SDL_PushEvent(&e);
}

void CInputScript::PushKey(HWND window, int scancode, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    // SDL_KeyboardEvent has no field for a source, so the mark travels in a padding byte.
    // SDL_PushEvent runs the event filter, which would drop the key without it.
    e.key.padding2 = kInputScriptKey;
    e.key.windowID = WindowId(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
    SDL_PushEvent(&e);
}

void CInputScript::PushText(HWND window, const std::string& character) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = WindowId(window);
    // A character from SplitUtf8 has at most 4 bytes, so it fits SDL's 32-byte text field whole,
    // with its terminator.
    std::snprintf(e.text.text, sizeof(e.text.text), "%s", character.c_str());
    SDL_PushEvent(&e);
}

// A script that ends in a shot reaches Done in the call that asked for the picture, before it is
// written. A caller that stops at Done should look at ShotPending first; a failed write then turns
// Done into Failed.
CInputScript::EState CInputScript::Frame(HWND window, const char* screenId) {
    const std::string current = screenId && *screenId ? screenId : "-";
    if (m_bShotHeld) return m_State;
    // Steps that take no frame of their own run on into the next one.
    for (int guard = 0; m_State == EState::Running && guard < 64; ++guard) {
        if (m_iStep >= static_cast<int>(m_Steps.size())) {
            m_State = EState::Done;
            break;
        }
        const SScriptStep& s = m_Steps[m_iStep];
        // The phase is 0 on a step's first call and grows by one a frame; next() sets it back for
        // the following step.
        const int phase = m_iPhase++;
        auto next = [&] {
            ++m_iStep;
            m_iPhase = 0;
        };
        switch (s.kind) {
        case SScriptStep::Wait:
            // For "wait 3", phases 0, 1 and 2 return without input; the fourth call has phase 3
            // and runs the next step at once.
            if (phase >= s.x) {
                next();
                continue;
            }
            return m_State;
        case SScriptStep::Move:
            PushMotion(window, POINT{s.x, s.y});
            next();
            return m_State;
        case SScriptStep::Click:
        case SScriptStep::RClick:
        case SScriptStep::DClick: {
            const bool right = s.kind == SScriptStep::RClick;
            const int presses = s.kind == SScriptStep::DClick ? 2 : 1;
            // Odd phases press and even ones release. A click ends at phase 2, a dclick at phase
            // 4, so they take three and five frames.
            if (phase == 0) PushMotion(window, POINT{s.x, s.y});
            else PushButton(window, phase % 2 == 1, right);
            if (phase == 2 * presses) next();
            return m_State;
        }
        case SScriptStep::Key:
            PushKey(window, s.x, phase == 0);
            if (phase == 1) next();
            return m_State;
        case SScriptStep::Type: {
            std::vector<std::string> chars;
            SplitUtf8(s.text, chars);
            if (phase < static_cast<int>(chars.size())) PushText(window, chars[phase]);
            // Moves on in the frame of the last character, so a text of n characters takes n
            // frames.
            if (phase + 1 >= static_cast<int>(chars.size())) next();
            return m_State;
        }
        case SScriptStep::Screen:
            if (current == s.text) {
                next();
                continue;
            }
            // The id is compared before this test, so a screen that appears exactly at phase N
            // still counts as reached.
            if (phase >= s.x) {
                Fail("Script: line " + std::to_string(s.line) + ": screen " + s.text + " not reached in " +
                     std::to_string(s.x) + " frames (now " + current + ")");
                return m_State;
            }
            return m_State;
        case SScriptStep::Shot:
            m_sPendingShot = s.text;
            next();
            continue;
        case SScriptStep::Until: {
            std::error_code ec;
            // The error_code overload does not throw for a failed lookup; such an error counts as
            // the file not being there yet.
            if (std::filesystem::exists(s.text, ec)) {
                next();
                continue;
            }
            if (phase >= s.x)
                Fail("Script: line " + std::to_string(s.line) + ": no file " + s.text + " in " + std::to_string(s.x) +
                     " frames");
            return m_State;
        }
        case SScriptStep::Quit:
            // A shot asked for just before waits for its picture: the caller ends at once.
            if (!m_sPendingShot.empty()) return m_State;
            m_State = EState::Quit;
            return m_State;
        }
    }
    return m_State;
}

void CInputScript::AfterPresent(IDirect3DDevice8* device, bool pictureReady) {
    if (m_sPendingShot.empty()) return;
    // Held is set only while a shot is pending, and Frame returns early for it, so no step
    // advances until a ready picture comes.
    m_bShotHeld = !pictureReady;
    if (m_bShotHeld) return;
    const std::string file = m_sPendingShot;
    // Cleared before the write, so a shot that fails is reported once and not tried again.
    m_sPendingShot.clear();
    std::vector<std::uint32_t> pixels;
    UINT w = 0, h = 0;
    if (!device || !d3d8::GetPresentedPixels(device, &pixels, &w, &h) ||
        !WriteBmp24File(file, static_cast<int>(w), static_cast<int>(h), pixels))
        Fail("Script: Can`t write the shot " + file);
}

// SDL keeps an event for 1 and drops it for 0. Wheel events are all dropped, as no step makes one.
int OnlyInputScriptEvents(void*, SDL_Event* e) {
    switch (e->type) {
    case SDL_MOUSEMOTION: return e->motion.which == kInputScriptMouse;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e->button.which == kInputScriptMouse;
    case SDL_MOUSEWHEEL: return 0;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e->key.padding2 == kInputScriptKey;
    case SDL_WINDOWEVENT:
        switch (e->window.event) {
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_TAKE_FOCUS: return 0;
        default: return 1;
        }
    default: return 1;
    }
}

// SDL has one filter slot, so this replaces any other filter, and setting it also discards the
// events already queued.
void KeepOnlyInputScriptEvents(bool on) { SDL_SetEventFilter(on ? OnlyInputScriptEvents : nullptr, nullptr); }

bool WriteBmp24File(const std::string& linuxPath, int width, int height, const std::vector<std::uint32_t>& pixels) {
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<std::size_t>(width) * height) return false;
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15, and (15 + 3) & ~3 gives 16.
    const int row = (width * 3 + 3) & ~3;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(row) * height;
    // The two headers take 14 + 40 = 54 bytes. Zero filling covers the row padding and the header
    // fields not set below.
    std::vector<std::uint8_t> out(54 + dataSize, 0);
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    out[26] = 1;
    out[28] = 24;
    put32(34, dataSize);
    for (int y = 0; y < height; ++y) {
        // A positive height in the header means rows stored from the bottom, so y = 0 goes to the
        // last row.
        std::uint8_t* dst = &out[54 + static_cast<std::size_t>(height - 1 - y) * row];
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
            // The file wants blue, green, red, which is 0xAARRGGBB from its low byte up; alpha is
            // dropped.
            dst[3 * x + 0] = static_cast<std::uint8_t>(p);
            dst[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
            dst[3 * x + 2] = static_cast<std::uint8_t>(p >> 16);
        }
    }
    return WriteLinuxFileAtomically(linuxPath, std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
}

}  // namespace platform
