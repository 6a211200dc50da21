// velkor-media: plays a sound, a music track or a video through the game's own sound
// subsystem on the real output device (OpenAL Soft: ALSOFT_DRIVERS=wave writes a WAV file).
//
//   velkor-media [--base FOLDER] sound FILE [--pos X Y Z] [--seconds S]
//   velkor-media [--base FOLDER] music FILE [--seconds S]
//   velkor-media [--base FOLDER] video FILE [--shot FRAME OUT.bmp]...
//
// FILE is a game path below the base folder ("Data\Sounds\beep.wav") or a plain file path.
// The listener stands at the origin facing +z with +y up (the device's left-handed frame), so
// a source at negative x is heard on the left; a mono file with --pos plays as a 3D sound.
// Exit codes: 0 played, 1 the file could not be read or played, 2 bad usage.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/MediaPlayer.h"
#include "audio/MusicMng.h"
#include "audio/Sound.h"
#include "audio/SoundContainer.h"
#include "audio/SoundMusic.h"
#include "engine/InterfaceRegistry.h"
#include "engine/Log.h"
#include "engine/PackFiles.h"
#include "resources/ResourceEngine.h"
#include "platform/PathResolver.h"
#include "tools/lib/BmpWriter.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: velkor-media [--base FOLDER] sound FILE [--pos X Y Z] [--seconds S]\n"
                 "       velkor-media [--base FOLDER] music FILE [--seconds S]\n"
                 "       velkor-media [--base FOLDER] video FILE [--shot FRAME OUT.bmp]...\n");
    return 2;
}

void Wait(double seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0)));
}

// A plain path that exists is made absolute (the tool works inside the base folder); a game
// path stays as it is and is read below the base folder (packs first for what they hold).
std::string GamePath(const std::string& file, const std::filesystem::path& startFolder) {
    std::error_code ec;
    const std::filesystem::path plain = startFolder / file;
    if (file.find('\\') == std::string::npos && std::filesystem::exists(plain, ec))
        return std::filesystem::absolute(plain, ec).string();
    return file;
}

int PlaySound(CSound& device, const std::string& path, bool positioned, const D3DXVECTOR3& pos, double seconds) {
    CSoundContainer sound;
    sound.Init(&device, positioned);
    if (!sound.LoadFromFile(path.c_str())) {
        std::fprintf(stderr, "velkor-media: can`t read sound %s\n", path.c_str());
        return 1;
    }
    device.SetListener(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 1, 0));
    ISoundObject* object = sound.GetSoundObject();
    if (!object) {
        std::fprintf(stderr, "velkor-media: no sound object for %s\n", path.c_str());
        return 1;
    }
    if (positioned && sound.Is3D()) {
        sound.SetDistance(1.0f, 1000.0f);
        object->SetDistance(1.0f, 1000.0f);
        object->SetPosition(pos);
    }
    device.Commit();
    if (!object->Play(true)) {
        std::fprintf(stderr, "velkor-media: can`t play %s\n", path.c_str());
        return 1;
    }
    Wait(seconds);
    object->Stop();
    sound.FreeSoundObject(object);
    return 0;
}

int PlayMusic(CSound& device, const std::string& path, double seconds) {
    static int slot = -1;
    RegisterInterfaceFactory(&slot, CreateSoundMusicOGG, "IGUID_IMusic");
    CMusicMng music;
    music.SetDirectSound(device.GetDirectSound());
    SNameID id = MakeNameID("MUS_TOOL");
    music.AddRecord(id, true);
    SMusicRecord* record = music.GetRecord(music.FindID(id));
    std::snprintf(record->szFilename, sizeof(record->szFilename), "%s", path.c_str());
    // The manager reads its files below the base folder; a plain path is absolute already.
    char saved[256];
    std::memcpy(saved, g_szBaseFolder, sizeof(saved));
    if (path.find('\\') == std::string::npos)
        g_szBaseFolder[0] = 0;
    const bool started = music.PlayMusic(id, 0.0f, false, 0.0f);
    std::memcpy(g_szBaseFolder, saved, sizeof(saved));
    if (!started) {
        std::fprintf(stderr, "velkor-media: can`t play music %s\n", path.c_str());
        return 1;
    }
    for (double t = 0; t < seconds && music.IsPlayed(id); t += 0.05)
        Wait(0.05);
    music.Done();
    return 0;
}

// The video player's output in memory: a 1024 x 768 screen that the pictures are drawn into as
// the game draws them (full width, letterboxed), written as BMP after the asked frames.
class CShotOutput : public IMediaOutput {
public:
    static constexpr int kWidth = 1024, kHeight = 768;
    CShotOutput(IDirectSound8* ds, std::vector<std::pair<int, std::string>> shots) : m_pDS(ds), m_Shots(std::move(shots)) {
        m_Screen.assign(static_cast<std::size_t>(kWidth) * kHeight, 0);
    }
    IDirectSound8* GetDirectSound() override { return m_pDS; }
    bool BeginVideo(int, int) override { return true; }
    void EndVideo() override {}
    void ShowFrame(const std::uint32_t* pixels, int w, int h) override {
        std::fill(m_Screen.begin(), m_Screen.end(), 0u);
        const SVideoRect r = ComputeVideoRect(kWidth, kHeight, w, h);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                m_Screen[static_cast<std::size_t>(r.y + y) * kWidth + x] =
                    pixels[static_cast<std::size_t>(y * h / r.height) * w + x * w / r.width];
        ++m_iFrames;
        for (const auto& shot : m_Shots)
            if (shot.first == m_iFrames)
                m_bShotsOk = WriteBmp(shot.second) && m_bShotsOk;
    }
    void Clear(std::uint32_t) override {}
    bool IsSkipPressed() override { return false; }
    bool CheckDeviceLost() override { return false; }
    void PumpMessages() override {}
    int Frames() const { return m_iFrames; }
    bool ShotsOk() const { return m_bShotsOk; }

private:
    bool WriteBmp(const std::string& path) const {
        return sampledata::WriteBmp24(path, m_Screen.data(), kWidth, kHeight);
    }
    IDirectSound8* m_pDS;
    std::vector<std::pair<int, std::string>> m_Shots;
    std::vector<std::uint32_t> m_Screen;
    int m_iFrames = 0;
    bool m_bShotsOk = true;
};

int PlayVideo(CSound& device, const std::string& path, const std::vector<std::pair<int, std::string>>& shots) {
    CShotOutput output(device.GetDirectSound(), shots);
    CMediaPlayer player;
    player.Init(&output);
    const int result = player.Play(path.c_str(), false);
    if (output.Frames() == 0) {
        std::fprintf(stderr, "velkor-media: can`t play video %s\n", path.c_str());
        return 1;
    }
    std::printf("video %s: %d frames, result %d\n", path.c_str(), output.Frames(), result);
    return output.ShotsOk() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // An empty argument names no file, folder, number or address: a mistake, never a default.
    for (int i = 1; i < argc; ++i)
        if (!argv[i][0]) return Usage();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string base;
    std::size_t at = 0;
    if (args.size() >= 2 && args[0] == "--base") {
        base = args[1];
        at = 2;
    }
    if (args.size() < at + 2)
        return Usage();
    const std::string command = args[at];
    const std::string file = args[at + 1];
    bool positioned = false;
    D3DXVECTOR3 pos(0, 0, 0);
    double seconds = 2.0;
    std::vector<std::pair<int, std::string>> shots;
    for (std::size_t i = at + 2; i < args.size(); ++i) {
        if (args[i] == "--pos") {
            if (i + 3 >= args.size())
                return Usage();
            pos = D3DXVECTOR3(std::strtof(args[i + 1].c_str(), nullptr), std::strtof(args[i + 2].c_str(), nullptr),
                              std::strtof(args[i + 3].c_str(), nullptr));
            positioned = true;
            i += 3;
        } else if (args[i] == "--seconds" && i + 1 < args.size()) {
            seconds = std::strtod(args[++i].c_str(), nullptr);
            if (!(seconds >= 0.0 && seconds <= 600.0))
                return Usage();
        } else if (args[i] == "--shot" && i + 2 < args.size()) {
            // Pictures go where the caller asked, not into the base folder the tool works in.
            std::error_code ec;
            shots.emplace_back(std::atoi(args[i + 1].c_str()), std::filesystem::absolute(args[i + 2], ec).string());
            i += 2;
        } else {
            return Usage();
        }
    }
    const std::filesystem::path startFolder = std::filesystem::current_path();
    const std::string path = GamePath(file, startFolder);
    if (!base.empty()) {
        std::error_code ec;
        const std::filesystem::path abs = std::filesystem::absolute(base, ec);
        std::string win = platform::ToWinPath(abs.string());
        if (win.empty() || win.back() != '\\')
            win += '\\';
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", win.c_str());
        if (chdir(abs.string().c_str()) != 0) {
            std::fprintf(stderr, "velkor-media: no base folder %s\n", base.c_str());
            return 1;
        }
        g_Log.SetFolder(win.c_str());
        g_MFFileSystem.OpenPacks("Data");
    }

    if (command != "sound" && command != "music" && command != "video")
        return Usage();
    CSound device;
    if (!device.Init(SSoundFormat{})) {
        std::fprintf(stderr, "velkor-media: no sound device\n");
        return 1;
    }
    device.SetVolume(1.0f);
    int result = 0;
    if (command == "sound")
        result = PlaySound(device, path, positioned, pos, seconds);
    else if (command == "music")
        result = PlayMusic(device, path, seconds);
    else
        result = PlayVideo(device, path, shots);
    device.Done();  // closing the device completes the output file
    g_MFFileSystem.ClosePacks();
    return result;
}
