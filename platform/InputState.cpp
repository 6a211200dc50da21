/*
 * Keeps the current keyboard and mouse state together with queues of their recent events, all
 * behind one mutex. The On... functions feed it, each updating state and queue under the same
 * lock, and the Get and Read functions copy out or drain. A loss of input empties everything and
 * sets flags that stay until the matching Acquire call.
 */
#include "platform/InputState.h"

#include <cstring>
#include <deque>
#include <mutex>

#include "platform/WinTime.h"

namespace platform {
namespace {

constexpr std::size_t kBufferSize = 256;

struct SState {
    std::mutex lock;
    BYTE keys[256] = {};
    BYTE buttons[8] = {};
    std::deque<SKeyboardEvent> keyEvents;
    std::deque<SMouseEvent> mouseEvents;
    // One counter numbers keyboard and mouse events alike, so a reader can merge the two queues in
    // order. A reset does not set it back.
    DWORD sequence = 0;
    bool keyboardLost = false;
    bool mouseLost = false;
};

// Built on first use, which C++ makes thread-safe, so it is ready for calls from other static
// initialisers too.
SState& State() {
    static SState state;
    return state;
}

template <typename T>
void Push(std::deque<T>& buffer, const T& e) {
    // A full queue loses its oldest event: the 257th push drops the first. The caller holds the
    // lock, as for Drain.
    if (buffer.size() >= kBufferSize) buffer.pop_front();
    buffer.push_back(e);
}

template <typename T>
int Drain(std::deque<T>& buffer, T* out, int max) {
    int n = 0;
    while (n < max && !buffer.empty()) {
        out[n++] = buffer.front();
        buffer.pop_front();
    }
    return n;
}

}  // namespace

void GetDIKeyboardState(BYTE state[256]) {
    SState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    std::memcpy(state, s.keys, 256);
}

bool IsDIKeyDown(int dik) {
    if (dik < 0 || dik > 255) return false;
    SState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.keys[dik] != 0;
}

int ReadKeyboardEvents(SKeyboardEvent* out, int max) {
    if (!out || max <= 0) return 0;
    SState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    return Drain(s.keyEvents, out, max);
}

int ReadMouseEvents(SMouseEvent* out, int max) {
    if (!out || max <= 0) return 0;
    SState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    return Drain(s.mouseEvents, out, max);
}

void GetMouseButtons(BYTE buttons[8]) {
    SState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    std::memcpy(buttons, s.buttons, 8);
}

void ResetInputState() {
    SState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    std::memset(s.keys, 0, sizeof(s.keys));
    std::memset(s.buttons, 0, sizeof(s.buttons));
    s.keyEvents.clear();
    s.mouseEvents.clear();
}

void OnInputLost() {
    // Must come before the lock below: ResetInputState takes the same mutex, which is not
    // recursive.
    ResetInputState();
    SState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    s.keyboardLost = s.mouseLost = true;
}

bool IsKeyboardLost() {
    SState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.keyboardLost;
}

bool IsMouseLost() {
    SState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.mouseLost;
}

// A device acquired again starts with an empty buffer, as after its loss.
void AcquireKeyboard() {
    SState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    // Events may still be queued while the device is lost, so they are dropped here. Without a
    // loss the call leaves the queue alone.
    if (s.keyboardLost) s.keyEvents.clear();
    s.keyboardLost = false;
}

void AcquireMouse() {
    SState& s = State();
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.mouseLost) s.mouseEvents.clear();
    s.mouseLost = false;
}

void OnKeyboardEvent(int dik, bool down) {
    if (dik <= 0 || dik > 255) return;
    SState& s = State();
    // Read before the lock, so with several feeding threads the sequence, not the time, gives the
    // queue order.
    DWORD now = GetTickCount();
    std::lock_guard<std::mutex> lock(s.lock);
    s.keys[dik] = down ? 0x80 : 0;
    Push(s.keyEvents, SKeyboardEvent{static_cast<BYTE>(dik), down, now, s.sequence++});
}

void OnMouseMotion(int dx, int dy) {
    SState& s = State();
    DWORD now = GetTickCount();
    std::lock_guard<std::mutex> lock(s.lock);
    // One motion becomes up to two events with the same time, x first; an axis that did not move
    // adds none.
    if (dx) Push(s.mouseEvents, SMouseEvent{EMouseEvent::MoveX, 0, dx, now, s.sequence++});
    if (dy) Push(s.mouseEvents, SMouseEvent{EMouseEvent::MoveY, 0, dy, now, s.sequence++});
}

void OnMouseWheel(int delta) {
    if (!delta) return;
    SState& s = State();
    DWORD now = GetTickCount();
    std::lock_guard<std::mutex> lock(s.lock);
    Push(s.mouseEvents, SMouseEvent{EMouseEvent::Wheel, 0, delta, now, s.sequence++});
}

void OnMouseButton(int button, bool down) {
    if (button < 0 || button > 7) return;
    SState& s = State();
    DWORD now = GetTickCount();
    std::lock_guard<std::mutex> lock(s.lock);
    // Uses 0x80 for down, as the key table does, and the queued event carries the same value.
    s.buttons[button] = down ? 0x80 : 0;
    Push(s.mouseEvents, SMouseEvent{EMouseEvent::Button, static_cast<BYTE>(button), down ? 0x80 : 0, now, s.sequence++});
}

}  // namespace platform
