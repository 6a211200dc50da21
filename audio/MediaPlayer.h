#pragma once
// CMediaPlayer: plays an Ogg file with a Theora picture and a Vorbis sound stream full screen
// on the caller's thread. Play returns 0 at the end (or when the file cannot be read), 1 when
// a skip key ended it, 2 when the graphics device was lost.
//
// The player meets the screen, the input and the sound device only through IMediaOutput,
// which the application implements on its graphics and input layers.
#include <cstdint>
#include <vector>

#include "engine/IInterface.h"
#include "platform/dsound/DSound.h"

class IMediaOutput {
public:
    virtual ~IMediaOutput() = default;
    virtual IDirectSound8* GetDirectSound() = 0;
    // The two textures of the picture size; false when they cannot be made.
    virtual bool BeginVideo(int width, int height) = 0;
    virtual void EndVideo() = 0;
    // Draws a decoded picture (0x00RRGGBB, width x height) letterboxed and presents it.
    virtual void ShowFrame(const std::uint32_t* pixels, int width, int height) = 0;
    // Clears the screen to a colour (ARGB) and presents.
    virtual void Clear(std::uint32_t argb) = 0;
    // Reads the input once: a skip key (space, escape, first mouse or joystick button) went down.
    virtual bool IsSkipPressed() = 0;
    // The device was lost: the output restores it (and its video texture) before answering.
    virtual bool CheckDeviceLost() = 0;
    virtual void PumpMessages() = 0;
};

class IMediaPlayer : public IInterface {
public:
    SNameID GetGUID() override { return MakeGUID("IMediaPlayer"); }
    virtual void Init(IMediaOutput* output) = 0;
    virtual int Play(const char* path, bool flag) = 0;
};

// Where the picture goes on the screen: the full width, height = screen width x frame height
// / frame width (at most the screen height), centred vertically.
struct SVideoRect {
    int x, y, width, height;
};
SVideoRect ComputeVideoRect(int screenWidth, int screenHeight, int frameWidth, int frameHeight);

// One 4:2:0 picture to 0x00RRGGBB: green = Y, red = Y + 2 (V - 128), blue = Y + 2 (U - 128).
void ConvertYuvFrame(const std::uint8_t* y, int yStride, const std::uint8_t* u, const std::uint8_t* v, int uvStride,
                     int width, int height, std::uint32_t* out);

// Largest video file read into memory, and largest picture side accepted.
constexpr std::size_t kMaxVideoBytes = 512u * 1024u * 1024u;
constexpr int kMaxVideoSide = 4096;

class CMediaPlayer : public IMediaPlayer {
public:
    enum { RESULT_END = 0, RESULT_SKIP = 1, RESULT_DEVICE_LOST = 2 };

    CMediaPlayer();
    ~CMediaPlayer() override;
    int GetObjectSize() override { return sizeof(*this); }
    void Init(IMediaOutput* output) override { m_pOutput = output; }
    int Play(const char* path, bool flag) override;
    // The same on bytes in memory (tests, fuzzing).
    int PlayMemory(const std::uint8_t* bytes, std::size_t size, const char* name);

    // Pictures shown during the last Play (tests).
    int GetShownFrames() const { return m_iShown; }

private:
    struct SState;
    int PlayLoop(SState& s);
    IMediaOutput* m_pOutput;
    int m_iShown;
};

IInterface* CreateMediaPlayer();
