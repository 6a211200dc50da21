#pragma once
// The keyboard and mouse as the window's events report them, for the input device: held
// keys by DirectInput scan code, and buffered key and mouse events since the last read. The
// window layer feeds it while it turns SDL events into messages (so a test that pushes SDL
// events sees both), on the thread that pumps the window.
#include "platform/WinTypes.h"

namespace platform {

// 256 bytes, 0x80 for each DirectInput code held down.
void GetDIKeyboardState(BYTE state[256]);
bool IsDIKeyDown(int dik);

struct SKeyboardEvent {
    BYTE dik;
    bool down;
    DWORD time;      // GetTickCount at the event
    DWORD sequence;  // rising with every event, keyboard and mouse together
};
// Moves up to max buffered events (oldest first) into out; returns how many. The buffer holds
// the last 256; older ones are dropped.
int ReadKeyboardEvents(SKeyboardEvent* out, int max);

enum class EMouseEvent : BYTE { MoveX, MoveY, Wheel, Button };
struct SMouseEvent {
    EMouseEvent kind;
    BYTE button;   // 0 left, 1 right, 2 middle, 3.. extra buttons (Button events)
    int value;     // motion in pixels, wheel in 120ths per notch, 0x80/0 for a button
    DWORD time;
    DWORD sequence;
};
int ReadMouseEvents(SMouseEvent* out, int max);
// Buttons 0-7, 0x80 when held.
void GetMouseButtons(BYTE buttons[8]);

// Releases every key and button (the window lost the focus) and empties both buffers.
void ResetInputState();

// The window lost the focus: keys and buttons are released, both buffers emptied, and the
// keyboard and the mouse count as lost until acquired again (as DirectInput devices of the
// foreground level are), so the input device notices and re-acquires them.
void OnInputLost();
bool IsKeyboardLost();
bool IsMouseLost();
void AcquireKeyboard();
void AcquireMouse();

// Fed by the window layer.
void OnKeyboardEvent(int dik, bool down);
void OnMouseMotion(int dx, int dy);
void OnMouseWheel(int delta);
void OnMouseButton(int button, bool down);

}  // namespace platform
