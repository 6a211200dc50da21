// The videos of the application: the intro videos at start-up and the videos that scripts
// queue, played by the media player on the game's own screen, input and sound device.
#include <cstring>
#include <filesystem>
#include <string>

#include "audio/MediaPlayer.h"
#include "audio/MusicMng.h"
#include "audio/SoundManager.h"
#include "engine/FrameTimer.h"
#include "engine/Input.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "resources/ModelManager.h"
#include "engine/Options.h"
#include "resources/ResourceEngine.h"
#include "game/RegisterInterfaces.h"
#include "game/XqApp.h"
#include "graphics/Graphic.h"
#include "graphics/Texture.h"
#include "graphics/TexShaderManager.h"
#include "platform/PathResolver.h"
#include "platform/WinWindow.h"

namespace fs = std::filesystem;

namespace {

// The media player's screen, keys and sound on the game's device, input and sound manager.
class CXqMediaOutput : public IMediaOutput {
public:
    // Holds the application by reference, so the application must outlive this object.
    explicit CXqMediaOutput(CXqApp& app) : m_App(app), m_iWidth(0), m_iHeight(0) {}
    ~CXqMediaOutput() override { CXqMediaOutput::EndVideo(); }

    IDirectSound8* GetDirectSound() override { return g_pSoundManager ? g_pSoundManager->GetDirectSound() : nullptr; }

    // Makes two textures of the video's size: one in system memory, which the processor can lock
    // and fill, and one in the default pool, which the device draws from. The old pair goes first,
    // because Graphic::CreateTexture overwrites the texture pointer without releasing what it
    // held.
    bool BeginVideo(int width, int height) override {
        XTRY
            EndVideo();
            m_iWidth = width;
            m_iHeight = height;
            graph.CreateTexture(m_Upload, width, height, 1, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, 0);
            return m_Upload.m_lpTexture && MakeVideoTexture();
        XCATCH("CXqMediaOutput::BeginVideo")
    }

    void EndVideo() override {
        m_Video.ReleaseTexture();
        m_Upload.ReleaseTexture();
    }

    // Copies one picture of tightly packed 32-bit pixels to the upload texture, moves it to the
    // video texture and draws that as a screen quad. A picture whose size differs from the one
    // given to BeginVideo is dropped, as the copy would run past a row or the texture.
    void ShowFrame(const std::uint32_t* pixels, int width, int height) override {
        XTRY
            if (!m_Upload.m_lpTexture || !m_Video.m_lpTexture || width != m_iWidth || height != m_iHeight)
                return;
            D3DLOCKED_RECT locked{};
            if (FAILED(m_Upload.m_lpTexture->LockRect(0, &locked, nullptr, 0)))
                return;
            // Rows are copied one at a time because a texture row may be padded. With a width of
            // 100 and a Pitch of 512, row 2 starts at byte 1024 in the texture but at pixel 200,
            // byte 800, in the source.
            for (int y = 0; y < height; ++y)
                std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch,
                            pixels + static_cast<std::ptrdiff_t>(y) * width, static_cast<std::size_t>(width) * 4);
            m_Upload.m_lpTexture->UnlockRect(0);
            // UpdateTexture needs a system memory source and a default pool target, and the source
            // must be unlocked by now.
            if (IDirect3DDevice8* device = graph.m_lpDevice)
                device->UpdateTexture(m_Upload.m_lpTexture, m_Video.m_lpTexture);
            // The whole screen turns black first, so the parts that the video rectangle leaves
            // free don't show old contents.
            graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u);
            if (graph.BeginScene()) {
                if (g_pModelManager && g_pTexShaderManager) {
                    const SVideoRect r = ComputeVideoRect(graph.m_iScreenWidth, graph.m_iScreenHeight, width, height);
                    const RECT dest{r.x, r.y, r.x + r.width, r.y + r.height};
                    Mesh* mesh = g_pModelManager->GetRenderSingleBufMesh(g_pModelManager->GetScreenGroup(),
                                                                         g_pModelManager->MakeScreenQuad(dest, nullptr, false));
                    g_pTexShaderManager->SetTextureFactorAlpha(1.0f, 3);
                    if (mesh)
                        g_pTexShaderManager->RenderMesh(
                            SShaderMesh{SHADER_TEXT, mesh, {&m_Video, nullptr, nullptr, nullptr, nullptr}});
                }
                // EndScene also flushes held draws, so a quad that was held back still reaches the
                // screen before Present.
                graph.EndScene();
            }
            graph.Present();
        XCATCH("CXqMediaOutput::ShowFrame")
    }

    // Shows a plain colour. The scene has no draws of its own, but its EndScene still flushes
    // those held from before.
    void Clear(std::uint32_t argb) override {
        graph.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, argb);
        if (graph.BeginScene())
            graph.EndScene();
        graph.Present();
    }

    // Updates the input itself on each call, so the answer comes from the keys as they are now;
    // one of the four codes is enough.
    bool IsSkipPressed() override {
        IInput* input = g_pInput;
        if (!input)
            return false;
        input->Update();
        return input->IsKeyPressed(57) || input->IsKeyPressed(1) || input->IsKeyPressed(257) ||
               input->IsKeyPressed(513);
    }

    // Returns true when the device was found lost, even if CheckDevice has brought it back by
    // then. The upload texture stays, since system memory survives a reset. If the video texture
    // can't be made again, ShowFrame finds it null and draws nothing.
    bool CheckDeviceLost() override {
        IDirect3DDevice8* device = graph.m_lpDevice;
        if (!device || device->TestCooperativeLevel() == D3D_OK)
            return false;
        // A reset needs the default-pool texture gone; it is made again for the red frame.
        m_Video.ReleaseTexture();
        m_App.CheckDevice(nullptr);
        MakeVideoTexture();
        return true;
    }

    void PumpMessages() override { m_App.ProcessMessages(true); }

private:
    // Uses the size kept by BeginVideo, so the texture can be made again after a reset without
    // asking the player.
    bool MakeVideoTexture() {
        graph.CreateTexture(m_Video, m_iWidth, m_iHeight, 1, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, 0);
        return m_Video.m_lpTexture != nullptr;
    }

    CXqApp& m_App;
    CTexture m_Video;
    CTexture m_Upload;
    // EndVideo leaves the size as it was; whether a video is open shows in the texture pointers,
    // not here.
    int m_iWidth;
    int m_iHeight;
};

const char* const kIntroVideos[] = {"Data\\Video\\Norv.ogg", "Data\\Video\\qmt.ogg", "Data\\Video\\intro.ogg"};

// Compares whole path components, not text: with the folder /game/data, /game/data/a.ogg is inside
// but /game/data2/a.ogg is not, though its text starts the same. Both paths must be canonical, as
// a ".." or a link is not followed here.
bool IsInside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin(), f = folder.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty())
            continue;  // the trailing separator of a folder
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

}  // namespace

// Returns how many videos were started, counting the one that was skipped: a skip during the
// second gives 2.
int PlayIntroSequence(IMediaPlayer& player) {
    int played = 0;
    for (const char* video : kIntroVideos) {
        ++played;
        // A skip key ends the sequence; a lost device only ends the video it happened in.
        if (player.Play(video, true) == CMediaPlayer::RESULT_SKIP)
            break;
    }
    return played;
}

// Turns a queued name into a path below the base folder with the extension ogg. The text is
// checked first, then the real location on disk; out stays empty when a name is refused.
bool ResolveQueuedVideo(const char* name, std::string& out) {
    XTRY
        out.clear();
        std::string win = name ? name : "";
        if (win.empty() || win.size() >= 260)
            return false;
        // Names come from scripts: only relative paths below the base folder.
        const bool absolute = win[0] == '\\' || win[0] == '/' || win.find(':') != std::string::npos;
        bool parent = false;
        std::size_t start = 0;
        // Also visits the part after the last separator, then start becomes size + 1 and the loop
        // ends. For "a\..\b" the parts start at 0, 2 and 5.
        while (start <= win.size()) {
            std::size_t end = win.find_first_of("\\/", start);
            if (end == std::string::npos)
                end = win.size();
            std::string part = win.substr(start, end - start);
            // Windows ignores trailing spaces and dots, so they are stripped before the test: "..
            // " and "..." both end as ".." and count as a parent. Only the copy is trimmed.
            while (!part.empty() && (part.back() == ' ' || part.back() == '.') && part != "." && part != "..")
                part.pop_back();
            if (part == "..")
                parent = true;
            start = end + 1;
        }
        if (absolute || parent) {
            g_Log.Error("CXqApp::PlayVideos - refused the video name %s", win.c_str());
            return false;
        }
        // A dot counts as an extension only after the last separator: "clip.avi" becomes
        // "clip.ogg", while "a.b\clip" becomes "a.b\clip.ogg".
        const std::size_t dot = win.rfind('.');
        const std::size_t slash = win.find_last_of("\\/");
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            win = win.substr(0, dot + 1) + "ogg";
        else
            win += ".ogg";
        // Links may still lead out of the base folder: the real path must stay inside it.
        std::error_code ec;
        const fs::path base = fs::weakly_canonical(fs::path(platform::ResolvePath(MakeBasePath(""))), ec);
        const fs::path file = fs::weakly_canonical(fs::path(platform::ResolvePath(MakeBasePath(win.c_str()))), ec);
        // The second weakly_canonical call resets ec, so a failure of the first shows only as an
        // empty base. A file that doesn't exist is no error here.
        if (ec || base.empty() || !IsInside(file, base)) {
            g_Log.Error("CXqApp::PlayVideos - the video %s lies outside the base folder", win.c_str());
            return false;
        }
        out = MakeBasePath(win.c_str());
        return true;
    XCATCH("ResolveQueuedVideo")
}

void CXqApp::PlayIntroVideos() {
    XTRY
        // The mouse stays with the window while the videos play, so a click outside it
        // cannot take the focus away.
        SetCapture(m_hWnd);
        if (auto* player = CreateInterfaceAs<IMediaPlayer>(g_iSlot_IMediaPlayer)) {
            CXqMediaOutput output(*this);
            player->Init(&output);
            PlayIntroSequence(*player);
            // The player goes while output still exists, because Init gave it that object's
            // address.
            delete player;
        }
        ReleaseCapture();
    XCATCH("CXqApp::PlayIntroVideos")
}

// Takes up to four names, each of which must fit its slot with the terminating zero. The name's
// path is not checked until PlayVideos resolves it.
bool CXqApp::QueueVideo(const char* name) {
    XTRY
        const std::size_t length = name ? std::strlen(name) : 0;
        if (length == 0)
            return false;
        if (m_iVideoCount < 0 || m_iVideoCount >= 4 || length >= sizeof(m_szVideoQueue[0])) {
            g_Log.Error("CXqApp::QueueVideo - refused the video %s (%d queued)", name, m_iVideoCount);
            return false;
        }
        std::memcpy(m_szVideoQueue[m_iVideoCount], name, length + 1);
        ++m_iVideoCount;
        return true;
    XCATCH("CXqApp::QueueVideo")
}

// Silences and pauses the game, plays the queued videos in order, then empties the queue, even
// when no player could be made.
void CXqApp::PlayVideos() {
    XTRY
        if (!g_EngineOptions.bVideo) {
            // Without videos the queued names are dropped, else a full queue would refuse
            // every later one.
            m_iVideoCount = 0;
            return;
        }
        PauseGame(true);
        if (g_pSoundManager)
            g_pSoundManager->StopAll();
        if (g_pMusicMng)
            g_pMusicMng->StopMusic(1.0f);
        SetCapture(m_hWnd);
        if (auto* player = CreateInterfaceAs<IMediaPlayer>(g_iSlot_IMediaPlayer)) {
            CXqMediaOutput output(*this);
            player->Init(&output);
            // A refused name is passed over and the next one is tried. The result of Play is not
            // looked at, so unlike in the intro a skip ends just the current video.
            for (int i = 0; i < m_iVideoCount && i < 4; ++i) {
                std::string path;
                if (ResolveQueuedVideo(m_szVideoQueue[i], path))
                    player->Play(path.c_str(), true);
            }
            delete player;
        }
        ReleaseCapture();
        // Reads the keys once more, so the game goes on from their present state and not from the
        // last one seen during a video.
        if (g_pInput)
            g_pInput->Update();
        m_iVideoCount = 0;
        g_FrameTimer.Resume();
        PauseGame(false);
    XCATCH("CXqApp::PlayVideos")
}
