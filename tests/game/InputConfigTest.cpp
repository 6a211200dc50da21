// Key bindings and the per-frame control state over a scripted input device: the round trip
// through cfg.ini (the sample data's own), the settings' rules, drive and turn from keys, hat
// and stick, the per-frame states, mouse look, the left-Alt gesture, typed sequences, and the
// force-feedback cues played on a recording device from the sample "Feedback" effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/DataBaseBIN.h"
#include "engine/Input.h"
#include "engine/LogCapture.h"
#include "resources/ResourceEngine.h"
#include "game/InputConfig.h"
#include "platform/PathResolver.h"
#include "platform/WinIni.h"
#include "support/TestSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleInput.h"

namespace fs = std::filesystem;

namespace {

// The recording sits outside the device that fills it, so a test can read the calls while the code
// under test sees only the IHapticDevice interface.
struct SHapticRecord {
    std::vector<platform::SHapticEffect> created;
    std::vector<std::pair<int, DWORD>> runs;
    std::vector<int> stops, destroyed;
};

class RecordingHaptic : public platform::IHapticDevice {
public:
    // Keeps a reference and not a copy, so the record must outlive the device.
    explicit RecordingHaptic(SHapticRecord& r) : m_r(r) {}
    // The handle is the effect's index in created: the first push makes the size 1 and returns 0.
    // Tests rely on this when they look up created[handle] to see what a run would play.
    int CreateEffect(const platform::SHapticEffect& e) override {
        m_r.created.push_back(e);
        return static_cast<int>(m_r.created.size()) - 1;
    }
    bool RunEffect(int effect, DWORD iterations) override {
        m_r.runs.emplace_back(effect, iterations);
        return true;
    }
    bool StopEffect(int effect) override {
        m_r.stops.push_back(effect);
        return true;
    }
    void DestroyEffect(int effect) override { m_r.destroyed.push_back(effect); }
    bool SetAutoCenter(bool) override { return true; }

private:
    SHapticRecord& m_r;
};

// An input device whose state the test sets for each frame.
class ScriptedInput : public IInput {
public:
    SNameID GetGUID() override { return MakeGUID("IInput"); }
    int GetObjectSize() override { return sizeof(*this); }
    bool Init(SInputInitParams&) override { return true; }
    void Acquire() override {}
    void Release() override {}
    // Does no polling and only counts the call. TypedSequences uses the count to see that a
    // matched sequence makes the config update the input once more.
    void Update() override { ++updates; }
    void AddChar(WPARAM, LPARAM) override {}
    void GetCursorPos(POINT* p) override { *p = POINT{0, 0}; }
    bool IsKeyPressed(int code) override { return pressed.count(code) != 0; }
    bool IsKeyReleased(int code) override { return released.count(code) != 0; }
    bool IsKeyDown(int code) override { return held.count(code) != 0; }
    void SetJoystickEnabled(bool enabled) override { m_bJoystickEnabled = enabled; }
    bool IsJoystickEnabled() override { return m_bJoystickEnabled; }
    // Follows the haptic pointer, so a test takes the force-feedback device away by setting that
    // one field to null.
    bool HasForceFeedback() override { return haptic != nullptr; }
    void GetMousePos(float out[3]) override { std::copy(mouse, mouse + 3, out); }
    void GetJoystickAxes(float out[3]) override { std::copy(axes, axes + 3, out); }
    int GetJoystickPOV() override { return pov; }
    void GetJoystickSliders(float out[3]) override { std::copy(sliders, sliders + 3, out); }
    void GetJoystickRotation(float out[3]) override { std::copy(rotation, rotation + 3, out); }
    SInputKeyEvents* GetKeyEvents() override { return &events; }
    SInputKeyEvents* GetChars() override { return &chars; }
    platform::IHapticDevice* GetForceFeedbackDevice() override { return haptic; }

    // Puts the controls back to rest. The hat goes to -1 and not to 0, because 0 is a hat pushed
    // forward. The joystick switch, chars, the haptic pointer and the update count stay as they
    // are.
    void Clear() {
        held.clear();
        pressed.clear();
        released.clear();
        std::fill(axes, axes + 3, 0.0f);
        std::fill(sliders, sliders + 3, 0.0f);
        std::fill(rotation, rotation + 3, 0.0f);
        std::fill(mouse, mouse + 3, 0.0f);
        pov = -1;
        events.iCount = 0;
    }

    // Three independent sets of codes: adding a code to held does not make it pressed, so a test
    // names each set it wants the config to see.
    std::set<int> held, pressed, released;
    float axes[3] = {}, sliders[3] = {}, rotation[3] = {}, mouse[3] = {};
    // Hat angle in hundredths of a degree, with -1 for centred: 0 is forward, 9000 right, 18000
    // back.
    int pov = -1;
    SInputKeyEvents events{};
    SInputKeyEvents chars{};
    platform::IHapticDevice* haptic = nullptr;
    int updates = 0;
};

// A base folder with the sample configuration, key names, effect files and table "Feedback".
class InputBindings : public ::testing::Test {
protected:
    void SetUp() override {
        // The global base folder is saved before anything can stop the set-up early, because
        // TearDown writes this copy back in any case.
        std::snprintf(m_savedBase, sizeof(m_savedBase), "%s", g_szBaseFolder);
        ASSERT_TRUE(sampledata::WriteDataFolders(Base()));
        ASSERT_TRUE(sampledata::WriteConfigIni(Base()));
        ASSERT_TRUE(sampledata::WriteKeyCodes(Base()));
        ASSERT_TRUE(sampledata::WriteEmptyDatabase(Base()));
        ASSERT_TRUE(sampledata::WriteSampleInput(Base()));
        std::string win = platform::ToWinPath(Base().string()) + "\\";
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", win.c_str());
        // Comes after the sample files are written and the base folder points at them. Bindings
        // are stored as key names such as ENTER, so Load and Save depend on this table.
        LoadDICodes();
        ASSERT_GT(GetDICodeCount(), 100);
        g_pInput = &m_input;
    }
    void TearDown() override {
        // Effects are let go here and not left to destructors: in ForceFeedback the recording
        // device belongs to the derived fixture and is destroyed before m_config, which is a
        // member of this base class.
        m_config.DoneFeedback();
        g_pInput = nullptr;
        CResourceEngine::CloseDataBase();
        std::snprintf(g_szBaseFolder, sizeof(g_szBaseFolder), "%s", m_savedBase);
    }

    fs::path Base() const { return m_dir.Path() / "base"; }
    std::string Ini() const { return platform::ToWinPath((Base() / "Data" / "CONFIG" / "cfg.ini").string()); }
    void Set(const char* section, const char* key, const char* value) {
        // A failed ASSERT returns from this helper only. The calling test is marked as failed but
        // carries on.
        ASSERT_TRUE(WritePrivateProfileStringA(section, key, value, Ini().c_str()));
    }

    // One frame with these codes held.
    const SControlState& Frame(std::set<int> held, std::set<int> pressed = {}, std::set<int> released = {}) {
        // The sets replace those of the frame before, so a code not named again counts as let go.
        // Axes, hat, sliders and mouse keep their values. The result refers to the config's own
        // state, so read it before the next Frame call changes it.
        m_input.held = std::move(held);
        m_input.pressed = std::move(pressed);
        m_input.released = std::move(released);
        m_config.ProcessInput(true);
        return m_config.GetState();
    }

    // Key-down events of one frame.
    void Type(std::initializer_list<int> codes, int kind = 1) {
        // Each call stands for one frame, so the events of the last one are dropped first. Kind 1
        // marks a key; the tests pass 0 for a typed character, which the collector must skip.
        m_input.events.iCount = 0;
        for (int c : codes)
            m_input.events.aEvents[m_input.events.iCount++] = SInputKeyEvent{static_cast<std::uint8_t>(kind), 1, static_cast<std::int16_t>(c)};
        m_config.CollectCheatKeys();
    }
    void TypeSequence(int index) {
        // Sends one key per frame up to the zero that ends the sequence. The Enter before and
        // after it is left to the caller.
        for (const std::int16_t* c = GetCheatSequence(index); *c; ++c) Type({*c});
    }

    testsupport::TempDir m_dir{"bindings"};
    char m_savedBase[256];
    ScriptedInput m_input;
    CInputConfig m_config;
};

// DirectInput key codes. The tests count on the sample cfg.ini binding them in scheme 0, for
// example forward to kUp with kKeyW as its alternate.
constexpr int kUp = 0xC8, kDown = 0xD0, kLeft = 0xCB, kRight = 0xCD, kKeyW = 0x11;
constexpr int kQ = 0x10, kE = 0x12, kLCtrl = 0x1D, kLAlt = 0x38, kT = 0x14, kEnter = 0x1C;

}  // namespace

TEST_F(InputBindings, BindingsRoundTripThroughTheConfigFile) {
    // The three values differ from what a file without them gives (6.0 for the mouse, 0.0 for the
    // stick, no inversion), so the checks below can't pass on defaults.
    Set("INPUT", "MouseSensitivity", "7");
    Set("INPUT", "JoySens", "3");
    Set("INPUT", "InverseMouse", "1");
    m_config.Load(Ini().c_str());
    EXPECT_STREQ(m_config.GetPath(), Ini().c_str());
    // GetKey takes the scheme, the action and whether the alternate key is wanted.
    EXPECT_EQ(m_config.GetKey(0, IA_FORWARD, false), kUp);
    EXPECT_EQ(m_config.GetKey(0, IA_FORWARD, true), kKeyW);
    EXPECT_EQ(m_config.GetKey(1, IA_FIRE, false), INPUT_MOUSE_FIRST);
    EXPECT_EQ(m_config.GetKey(2, IA_FIRE, false), INPUT_JOY_FIRST);
    EXPECT_EQ(m_config.GetKey(4, IA_PAUSE, false), INPUT_JOY_FIRST + 7);
    EXPECT_EQ(m_config.GetKey(0, IA_STRAFELEFT, true), 0) << "an empty name binds nothing";
    // The file holds the mouse sensitivity one lower than the member: 7 is loaded as 8.0 and saved
    // as 7 again. JoySens is kept without such a shift.
    EXPECT_FLOAT_EQ(m_config.m_fMouseSensitivity, 8.0f);
    EXPECT_FLOAT_EQ(m_config.m_fJoySens, 3.0f);
    EXPECT_TRUE(m_config.m_bInverseMouse);
    EXPECT_TRUE(m_input.IsJoystickEnabled()) << "the sample switches the joystick on";

    // The profile's copy: a load and a save leave it as it was, the sensitivity included.
    fs::path copy = m_dir.Path() / "profile.ini";
    std::string copyWin = platform::ToWinPath(copy.string());
    fs::copy_file(Base() / "Data" / "CONFIG" / "cfg.ini", copy);
    // The whole text is compared, so a Save that reorders keys, drops one or shifts the
    // sensitivity by one fails here.
    const std::string before = testsupport::ReadFile(copy);
    m_config.Load(copyWin.c_str());
    m_config.Save(copyWin.c_str());
    EXPECT_EQ(testsupport::ReadFile(copy), before);

    // The switch lives in the input device and not in the config. Save has to ask the device,
    // which is why the file says 0 afterwards although it was loaded as on.
    m_input.SetJoystickEnabled(false);
    m_config.SetKey(3, IA_JUMP, true, kEnter);
    m_config.Save(copyWin.c_str());
    EXPECT_EQ(GetPrivateProfileIntA("INPUT", "MouseSensitivity", -1, copyWin.c_str()), 7u);
    EXPECT_EQ(GetPrivateProfileIntA("INPUT", "JoySens", -1, copyWin.c_str()), 3u);
    EXPECT_EQ(GetPrivateProfileIntA("INPUT", "Joystick", -1, copyWin.c_str()), 0u) << "the device's switch now";
    char text[32];
    // The scheme number is part of the section name and the alternate key adds a 2 to the action's
    // name, so scheme 3's alternate jump is JUMP2 in INPUT3.
    GetPrivateProfileStringA("INPUT3", "JUMP2", "?", text, sizeof(text), copyWin.c_str());
    EXPECT_STREQ(text, "ENTER");

    // A fresh object has no bindings left over from earlier loads, so equal tables prove that the
    // file carried them all.
    CInputConfig again;
    again.Load(copyWin.c_str());
    for (int scheme = 0; scheme < INPUT_SCHEMES; ++scheme)
        for (int action = 0; action < INPUT_ACTIONS; ++action)
            for (bool alt : {false, true})
                ASSERT_EQ(again.GetKey(scheme, action, alt), m_config.GetKey(scheme, action, alt))
                    << scheme << " " << GetInputActionName(action) << alt;
    EXPECT_FLOAT_EQ(again.m_fMouseSensitivity, 8.0f);
    again.DoneFeedback();
}

TEST_F(InputBindings, SettingsRulesAndTheControlTypeKeptInRange) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> keys;  // section INPUT
        float sensitivity;
        bool inverse;
        int type;
        bool joystick;
    };
    // A missing sensitivity gives 6.0, as if the file held 5, and a stored 0 gives 1.0. Control
    // types are clamped to 0..4, so 9 becomes 4 and -3 becomes 0. Types 2 and 4 end with the
    // joystick on, in one row even against Joystick=0.
    const Case cases[] = {
        {"no section at all", {}, 6.0f, false, 0, false},
        {"inverse 2 is false", {{"InverseMouse", "2"}}, 6.0f, false, 0, false},
        {"type 9 is the last scheme", {{"ControlType", "9"}}, 6.0f, false, 4, true},
        {"type -3 is the first", {{"ControlType", "-3"}}, 6.0f, false, 0, false},
        {"type 2 switches the joystick on", {{"ControlType", "2"}, {"Joystick", "0"}}, 6.0f, false, 2, true},
        {"sensitivity 0", {{"MouseSensitivity", "0"}, {"Joystick", "1"}}, 1.0f, false, 0, true},
    };
    fs::path ini = m_dir.Path() / "case.ini";
    std::string iniWin = platform::ToWinPath(ini.string());
    for (const Case& c : cases) {
        // Writing a key adds to an existing file, so without the removal a ControlType from one
        // row would still be there in the next.
        fs::remove(ini);
        for (const auto& k : c.keys) WritePrivateProfileStringA("INPUT", k.first, k.second, iniWin.c_str());
        m_config.Load(iniWin.c_str());
        EXPECT_FLOAT_EQ(m_config.m_fMouseSensitivity, c.sensitivity) << c.name;
        EXPECT_FLOAT_EQ(m_config.m_fJoySens, 0.0f) << c.name;
        EXPECT_EQ(m_config.m_bInverseMouse, c.inverse) << c.name;
        EXPECT_EQ(m_config.m_iControlType, c.type) << c.name;
        // Load must also switch the joystick off: the row with type 9 leaves it on and the row
        // after it expects it off.
        EXPECT_EQ(m_input.IsJoystickEnabled(), c.joystick) << c.name;
        EXPECT_EQ(m_config.GetKey(0, IA_FORWARD, false), 0) << c.name;
        m_config.ProcessInput(true);  // any scheme selects a row of the table
    }
}

TEST_F(InputBindings, DriveAndTurnFromKeysHatAndStick) {
    m_config.Load(Ini().c_str());
    struct Case {
        const char* name;
        std::set<int> held;
        bool joystick;
        int pov;
        float x, y, slider;
        int type;
        float joySens;
        float drive, turn;
    };
    // Keys, hat and stick add up and the sum is held to -1..1, so a full backward stick plus the
    // backward key is still -1. Left is a positive turn and stick x is negative to the left: -0.3
    // at sensitivity 2 gives 0.6. Offsets of 0.015 and 0.019 fall in the dead zone. A hat at 9000
    // gives -1 for drive as well as for turn.
    const Case cases[] = {
        {"forward and backward cancel", {kUp, kDown}, false, -1, 0, 0, 0, 0, 0, 0.0f, 0.0f},
        {"a key and its alternate", {kUp, kKeyW}, false, -1, 0, 0, 0, 0, 0, 1.0f, 0.0f},
        {"left and right cancel", {kLeft, kRight}, false, -1, 0, 0, 0, 0, 0, 0.0f, 0.0f},
        {"left", {kLeft}, false, -1, 0, 0, 0, 0, 0, 0.0f, 1.0f},
        {"centred hat adds nothing", {}, true, -1, 0, 0, 0, 0, 0, 0.0f, 0.0f},
        {"hat forward", {}, true, 0, 0, 0, 0, 0, 0, 1.0f, 0.0f},
        {"hat back", {}, true, 18000, 0, 0, 0, 0, 0, -1.0f, 0.0f},
        {"hat right", {}, true, 9000, 0, 0, 0, 0, 0, -1.0f, -1.0f},
        {"stick back and backward key stop at -1", {kDown}, true, -1, 0, 1.0f, 0, 0, 0, -1.0f, 0.0f},
        {"stick beyond its range turns fully", {}, true, -1, -3.0f, 0, 0, 0, 0, 0.0f, 1.0f},
        {"dead zone", {}, true, -1, 0.015f, -0.019f, 0, 0, 0, 0.0f, 0.0f},
        {"sensitivity scales the stick", {}, true, -1, -0.3f, 0, 0, 0, 2, 0.0f, 0.6f},
        {"slider drives in scheme 4", {}, true, -1, 0, 0, 0.5f, 4, 0, -0.665f, 0.0f},
        {"slider ignored elsewhere", {}, true, -1, 0, 0, 0.5f, 2, 0, 0.0f, 0.0f},
        {"stick ignored while switched off", {}, false, -1, 1.0f, 1.0f, 0, 0, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Must come before the row's values are set, since it zeroes the axes and centres the hat.
        // It does not touch the joystick switch, so that is set for every row.
        m_input.Clear();
        m_input.SetJoystickEnabled(c.joystick);
        m_input.pov = c.pov;
        m_input.axes[0] = c.x;
        m_input.axes[1] = c.y;
        m_input.sliders[0] = c.slider;
        m_config.m_iControlType = c.type;
        m_config.m_fJoySens = c.joySens;
        // Scheme 0 keys in every scheme, so the rows differ only in what the scheme reads.
        for (int s = 1; s < INPUT_SCHEMES; ++s)
            for (int a = 0; a < INPUT_ACTIONS; ++a)
                for (bool alt : {false, true}) m_config.SetKey(s, a, alt, m_config.GetKey(0, a, alt));
        const SControlState& st = Frame(c.held);
        // A tolerance is used because scaled values such as 0.6 and -0.665 have no exact float
        // form.
        EXPECT_NEAR(st.fDrive, c.drive, 1e-4) << c.name;
        EXPECT_NEAR(st.fTurn, c.turn, 1e-4) << c.name;
    }
}

TEST_F(InputBindings, StrafeStatesMouseLookAndTheAltGesture) {
    m_config.Load(Ini().c_str());
    // Opposite strafe keys cancel in the sum, yet each side still reports its own state.
    EXPECT_FLOAT_EQ(Frame({kQ, kE}).fStrafe, 0.0f);
    EXPECT_EQ(m_config.GetState().iStrafeLeft, 1);
    EXPECT_EQ(m_config.GetState().iStrafeRight, 1);
    // A side's state is 1 while held, 2 in the frame of its release and 0 after that. With only
    // the right key left the strafe is -1, so left is positive here as it is for turning.
    EXPECT_EQ(Frame({kE}, {}, {kQ}).iStrafeLeft, 2);
    EXPECT_FLOAT_EQ(m_config.GetState().fStrafe, -1.0f);
    EXPECT_EQ(Frame({kE}).iStrafeLeft, 0) << "released for one frame only";

    // The mouse turns only in scheme 1; sensitivity 6 by the sample's 5.
    m_input.mouse[0] = 10.0f;
    // Both axes give 0.3 per unit at this sensitivity, with the sign of yaw turned round: 10
    // becomes -3.0 and -4 becomes -1.2.
    m_input.mouse[1] = -4.0f;
    EXPECT_FLOAT_EQ(Frame({}).fYawInput, 0.0f);
    m_config.m_iControlType = 1;
    Frame({});
    EXPECT_FLOAT_EQ(m_config.GetState().fYawInput, -3.0f);
    EXPECT_FLOAT_EQ(m_config.GetState().fPitchInput, -1.2f);
    m_config.m_bInverseMouse = true;
    EXPECT_FLOAT_EQ(Frame({}).fPitchInput, 1.2f);
    m_input.Clear();
    m_config.m_iControlType = 0;

    // Left Alt turns a fire press into one select.
    Frame({});
    EXPECT_TRUE(Frame({kLCtrl}).bFire);
    // Fire is already held from the frame before when Alt joins it. The gesture takes fire away
    // and gives select in the same frame.
    const SControlState& a = Frame({kLCtrl, kLAlt});
    EXPECT_FALSE(a.bFire);
    EXPECT_TRUE(a.bSelect);
    EXPECT_FALSE(Frame({kLCtrl, kLAlt}).bSelect) << "once per press";
    // Alt stays down while fire is let go for one frame. That alone arms the gesture again, with
    // no need to release Alt.
    Frame({kLAlt});
    EXPECT_TRUE(Frame({kLCtrl, kLAlt}).bSelect) << "again after fire was let go";
    // The T key is given in the pressed set with nothing held, so select answers to the press
    // itself.
    EXPECT_TRUE(Frame({}, {kT}).bSelect);
}

TEST_F(InputBindings, TypedSequences) {
    // Static so that the lambda can reach it without a capture, and cleared because a repeated run
    // of the test would find the old entries.
    static std::vector<int> seen;
    seen.clear();
    m_config.SetCheatHandler([](int c) { seen.push_back(c); });

    for (int i = 0; i < INPUT_CHEATS; ++i) {
        Type({kEnter});
        TypeSequence(i);
        // Read after the sequence and before the closing Enter, so the difference of 1 belongs to
        // that Enter alone.
        int before = m_input.updates;
        Type({kEnter});
        EXPECT_EQ(m_config.GetLastCheat(), i);
        EXPECT_EQ(m_input.updates, before + 1) << "the frame's keys are used up";
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // One key too many matches nothing; typed characters between the keys are no keys.
    Type({kEnter});
    TypeSequence(1);
    Type({kKeyW});
    // This Enter ends the failed attempt and also opens the next one: the sequence below is typed
    // with no new Enter before it and still matches.
    Type({kEnter});
    EXPECT_EQ(m_config.GetCheatCount(), 6);
    for (const std::int16_t* c = GetCheatSequence(1); *c; ++c) {
        Type({*c});
        Type({'x'}, 0);
    }
    Type({kEnter});
    EXPECT_EQ(m_config.GetCheatCount(), 7);

    // Nineteen keys stop collecting: the sequence after them is ignored, the next Enter only
    // starts again.
    Type({kEnter});
    for (int i = 0; i < 19; ++i) Type({kKeyW});
    TypeSequence(1);
    Type({kEnter});
    EXPECT_EQ(m_config.GetCheatCount(), 7);
    TypeSequence(1);
    Type({kEnter});
    EXPECT_EQ(m_config.GetCheatCount(), 8);
    // All in one frame.
    Type({kEnter, 0x17, 0x32, 0x32, 0x18, 0x13, 0x14, 0x1E, 0x26, kEnter});
    // Eight becomes nine, so the events of a single frame are taken in order, with the opening
    // Enter, the keys and the closing Enter all handled in one call.
    EXPECT_EQ(m_config.GetCheatCount(), 9);
    EXPECT_EQ(m_config.GetLastCheat(), 1);
}

class ForceFeedback : public InputBindings {
protected:
    void SetUp() override {
        // The base set-up comes first because it creates the folders, the ini file and the
        // database that the steps below add to.
        InputBindings::SetUp();
        m_input.haptic = &m_device;
        m_input.SetJoystickEnabled(true);
        // A second scheme's own choice, a record past the base folder and a broken file.
        Set("INPUT2", "Explosion", "FF_HIT");
        testsupport::WriteFile(Base() / "Data" / "FEEDBACK" / "broken.ffe", "Kind=Wobble\n");
        {
            // The block ends the sample database's life before the game's own reader opens the
            // same data further down.
            sampledata::CSampleDB db(Base());
            // From the base folder this path goes into Data, up to the base and up once more,
            // which lands beside the base folder in the test's temporary directory.
            ASSERT_TRUE(db.Put("Feedback", "FF_ESCAPE", {{"Filename", "Data\\..\\..\\outside.ffe"}}));
            ASSERT_TRUE(db.Put("Feedback", "FF_BROKEN", {{"Filename", "Data\\FEEDBACK\\broken.ffe"}}));
            ASSERT_TRUE(db.Close());
        }
        // The file really exists and has a valid kind, so the record can fail only because of
        // where its path leads, not because nothing is there.
        testsupport::WriteFile(m_dir.Path() / "outside.ffe", "Kind=Sine\n");
        auto* db = static_cast<IDataBase*>(CreateDataBaseBIN());
        g_pDataBase = db;
        ASSERT_TRUE(db->OpenDB("Data\\VelkorDB.dat", true, false));
    }

    // The effect made from a record (its index among the created ones), -1 when none.
    int EffectOf(const char* record) {
        // The holder does not show its handle, so the effect is started and the handle read from
        // the recorded run. This wipes the earlier runs and leaves one behind, so callers clear
        // runs before checking them. The 7 is only an iteration count and is not looked at.
        SNameID id(record);
        CFFEffect* holder = m_config.GetEffects().GetFFEffect(id);
        if (!holder || !holder->HasEffect()) return -1;
        m_record.runs.clear();
        holder->Start(7);
        return m_record.runs.empty() ? -1 : m_record.runs.back().first;
    }

    // Declared before the device, which binds a reference to it, so it is built first and
    // destroyed last.
    SHapticRecord m_record;
    RecordingHaptic m_device{m_record};
};

TEST_F(ForceFeedback, CuesPlayTheirRecordsEffectsOnTheDevice) {
    LogCapture log;
    m_config.InitFeedback();
    m_config.Load(Ini().c_str());
    ASSERT_TRUE(m_config.m_bForceFeedBack);
    // Every record gets a holder, even one whose file is refused: seven from the sample and the
    // two bad ones make nine, while the device is asked for seven effects.
    EXPECT_EQ(m_config.GetEffects().GetHolderCount(), 9);
    ASSERT_EQ(m_record.created.size(), 7u) << "the sample's seven, not the two bad records";
    EXPECT_EQ(EffectOf("FF_ESCAPE"), -1);
    EXPECT_EQ(EffectOf("FF_BROKEN"), -1);
    std::vector<std::string> errors = log.Messages();
    // Asserted and not just expected, because the next lines index both messages. They are read
    // after the two EffectOf calls, so looking up a bad record must not log again.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("not below the base folder"), std::string::npos);
    EXPECT_NE(errors[1].find("unknown kind"), std::string::npos);

    const int idle = EffectOf("FF_IDLE"), explosion = EffectOf("FF_EXPLOSION"), hit = EffectOf("FF_HIT");
    ASSERT_GE(idle, 0);
    EXPECT_EQ(m_record.created[explosion].eKind, platform::EHapticKind::Rumble);

    struct Case {
        const char* name;
        const char* cue;
        DWORD iterations;
        int type;
        bool feedback, joystick;
        std::vector<std::pair<int, DWORD>> runs;
    };
    // Each row lists the exact runs the device should see. A cue goes through the mapping of the
    // current scheme: type 2 reads INPUT2, where the fixture set Explosion to FF_HIT, so the hit
    // effect runs. Either switch being off leaves the list empty.
    const Case cases[] = {
        {"explosion", "Explosion", 1, 0, true, true, {{explosion, 1}}},
        {"iterations are passed on", "Hit", 3, 0, true, true, {{hit, 3}}},
        {"the scheme's own mapping", "Explosion", 1, 2, true, true, {{hit, 1}}},
        {"unknown cue", "Nothing", 1, 0, true, true, {}},
        {"force feedback off", "Explosion", 1, 0, false, true, {}},
        {"joystick off", "Explosion", 1, 0, true, false, {}},
    };
    for (const Case& c : cases) {
        m_record.runs.clear();
        m_config.m_iControlType = c.type;
        m_config.m_bForceFeedBack = c.feedback;
        m_input.SetJoystickEnabled(c.joystick);
        m_config.PlayFFEffect(c.cue, c.iterations);
        EXPECT_EQ(m_record.runs, c.runs) << c.name;
    }

    // Every input frame plays "Idle" once.
    m_config.m_iControlType = 0;
    // The last rows of the table leave the joystick off, so both switches are set again before the
    // frames run.
    m_config.m_bForceFeedBack = true;
    m_input.SetJoystickEnabled(true);
    m_record.runs.clear();
    Frame({});
    Frame({});
    EXPECT_EQ(m_record.runs, (std::vector<std::pair<int, DWORD>>{{idle, 1}, {idle, 1}}));

    m_config.StopFFEffects();
    // The stop reaches all seven effects and not just the one that was run last.
    EXPECT_EQ(m_record.stops.size(), 7u);
    m_config.DoneFeedback();
    // Each created effect is destroyed once and the holders go too. TearDown calls DoneFeedback
    // again, so a second call with nothing left has to work.
    EXPECT_EQ(m_record.destroyed.size(), 7u);
    EXPECT_EQ(m_config.GetEffects().GetHolderCount(), 0);
}

TEST_F(ForceFeedback, NoDeviceNoEffects) {
    // Taken away after the fixture's set-up but before InitFeedback, which is where the effects
    // would be created.
    m_input.haptic = nullptr;
    m_config.InitFeedback();
    // Holders come from the database records and need no device. GetFFEffect still gives null for
    // them, the same answer as for a name with no record, so callers have one case to check.
    EXPECT_EQ(m_config.GetEffects().GetHolderCount(), 9);
    SNameID id("FF_IDLE");
    EXPECT_EQ(m_config.GetEffects().GetFFEffect(id), nullptr);
    m_config.m_bForceFeedBack = true;
    m_config.PlayFFEffect("Idle", 1);  // nothing to play, nothing breaks
    SNameID missing("FF_MISSING");
    EXPECT_EQ(m_config.GetEffects().GetFFEffect(missing), nullptr);
}
