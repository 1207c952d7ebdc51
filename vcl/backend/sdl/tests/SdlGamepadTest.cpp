// Gamepads driving the real game, headless: a virtual controller of SDL's
// (no device, no display) feeds SdlGamepads, whose key events reach the
// headless backend as the SDL backend hands them out, on the virtual clock.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/GameFixture.h"
#include "vcl/backend/sdl/SdlGamepad.h"
#include "vcl/backend/sdl/tests/VirtualPad.h"

using namespace vcl;

namespace {

constexpr int kStartColumn = 8;  // where a piece enters

class GamepadTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // SDL's virtual controllers need neither a device nor a display.
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
        pads = std::make_unique<SdlGamepads>();
        first = Attach();
    }
    void TearDown() override {
        pads.reset();
        for (auto& [index, joystick] : attached) SDL_JoystickClose(joystick);
        SDL_Quit();
        GameTest::TearDown();
    }

    // Plugs in a virtual pad with every button and axis of a game controller;
    // returns its joystick, through which the test moves its controls.
    SDL_Joystick* Attach() {
        const int index = AttachVirtualPad();
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        attached.emplace_back(index, joystick);
        Pump();
        return joystick;
    }
    void Detach(SDL_Joystick* joystick) {
        for (auto it = attached.begin(); it != attached.end(); ++it)
            if (it->second == joystick) {
                const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
                SDL_JoystickClose(joystick);
                // The device index of a virtual joystick is its place now.
                for (int i = 0; i < SDL_NumJoysticks(); ++i)
                    if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
                attached.erase(it);
                break;
            }
        Pump();
    }

    // What SDL has for the pads, handed to the game as the SDL backend
    // hands it out; then the loop runs.
    void Pump() { Post(Collect()); }
    // The keys for the window that has the keyboard: the main window, or
    // the box shown over it.
    std::vector<InputEvent> Collect(WindowId to = kNoWindow) {
        SDL_PumpEvents();
        SDL_Event event;
        std::vector<InputEvent> keys;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_CONTROLLERAXISMOTION,
                              SDL_CONTROLLERDEVICEREMAPPED) == 1)
            pads->Translate(event, to != kNoWindow ? to : Window(), backend->Now(), keys);
        return keys;
    }
    void Post(const std::vector<InputEvent>& keys) {
        for (const InputEvent& key : keys) {
            backend->Post(key);
            sent.push_back(key);
        }
        Application->ProcessMessages();
    }
    void Button(SDL_Joystick* pad, SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(pad, button, down ? 1 : 0);
        Pump();
    }
    void Press(SDL_Joystick* pad, SDL_GameControllerButton button) {
        Button(pad, button, true);
        Button(pad, button, false);
    }
    void Stick(SDL_Joystick* pad, SDL_GameControllerAxis axis, int value) {
        SDL_JoystickSetVirtualAxis(pad, axis, static_cast<Sint16>(value));
        Pump();
    }
    // Runs the virtual clock, handing out each repeat as it falls due.
    void Hold(Millis ms) {
        const Millis end = backend->Now() + ms;
        while (std::optional<Millis> next = pads->NextRepeat()) {
            if (*next > end) break;
            if (*next > backend->Now()) Advance(*next - backend->Now());
            std::vector<InputEvent> keys;
            pads->Repeat(backend->Now(), keys);
            Post(keys);
        }
        if (end > backend->Now()) Advance(end - backend->Now());
    }
    // A running game with an upright bar at row 0, column 8.
    void RunningGame() {
        NewGame(1, 4);
        Advance(3000);
        ASSERT_EQ(Game().PieceRow(), 0);
        ASSERT_EQ(Game().PieceCol(), kStartColumn);
    }
    int KeyDowns(VirtualKey key, bool repeat) const {
        int n = 0;
        for (const InputEvent& e : sent)
            n += e.kind == InputKind::KeyDown && e.key == key && e.repeat == repeat;
        return n;
    }

    std::unique_ptr<SdlGamepads> pads;
    std::vector<std::pair<int, SDL_Joystick*>> attached;
    SDL_Joystick* first = nullptr;
    std::vector<InputEvent> sent;
};

TEST_F(GamepadTest, DpadAndFaceButtonsAreTheArrowKeys) {
    ASSERT_EQ(pads->Count(), 1u) << "the pad plugged in before the game is open";
    RunningGame();
    Press(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
    Press(first, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    Press(first, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_EQ(Game().PieceCol(), kStartColumn + 1);

    // Up and the south button each turn the piece.
    for (auto button : {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_A}) {
        const std::vector<int> before(std::begin(Shapes), std::end(Shapes));
        Press(first, button);
        EXPECT_NE(std::vector<int>(std::begin(Shapes), std::end(Shapes)), before) << button;
    }

    // Down and the east button drop it to the floor.
    Press(first, SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(Game().CanFall());
    const int rested = Game().PieceRow();
    Press(first, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(Game().PieceRow(), rested);
    EXPECT_EQ(KeyDowns(VK_DOWN, false), 2);

    // Other buttons are no keys.
    const std::size_t before = sent.size();
    for (auto button : {SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
                        SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_LEFTSHOULDER})
        Press(first, button);
    EXPECT_EQ(sent.size(), before);
}

TEST_F(GamepadTest, StickActsPastItsDeadZoneOnce) {
    RunningGame();
    Stick(first, SDL_CONTROLLER_AXIS_LEFTX, -SdlGamepads::kPress + 1);  // inside the dead zone
    EXPECT_EQ(Game().PieceCol(), kStartColumn);
    Stick(first, SDL_CONTROLLER_AXIS_LEFTX, -SdlGamepads::kPress);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
    // Still held while it wavers above the release point: no new press.
    for (int value : {-32768, -SdlGamepads::kRelease, -SdlGamepads::kPress})
        Stick(first, SDL_CONTROLLER_AXIS_LEFTX, value);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
    // Back to the middle, then across to the right in one move.
    Stick(first, SDL_CONTROLLER_AXIS_LEFTX, 0);
    Stick(first, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    EXPECT_EQ(Game().PieceCol(), kStartColumn);
    Stick(first, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
    Stick(first, SDL_CONTROLLER_AXIS_LEFTX, 0);
    // Down on the stick drops; the right stick is no arrow.
    Stick(first, SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
    Stick(first, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    EXPECT_FALSE(Game().CanFall());
}

TEST_F(GamepadTest, HeldDirectionRepeatsAsAHeldKeyUntilLetGo) {
    RunningGame();
    Button(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
    Hold(SdlGamepads::kRepeatDelay - 1);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1) << "no repeat before the delay";
    Hold(1 + 2 * SdlGamepads::kRepeatInterval);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 4) << "the first repeat and two more";
    EXPECT_EQ(KeyDowns(VK_LEFT, true), 3);
    Button(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
    EXPECT_FALSE(pads->NextRepeat());
    Hold(1000);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 4);
    // Held long, the piece slides to the wall and stays there.
    Stick(first, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    Hold(SdlGamepads::kRepeatDelay + 20 * SdlGamepads::kRepeatInterval);
    EXPECT_EQ(Game().PieceCol(), 0);
}

TEST_F(GamepadTest, PadsObeyTheKeyRulesNoGamePausedOrUnderABox) {
    // Before the first game.
    Press(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    Press(first, SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(KeyDowns(VK_LEFT, false), 1) << "the key was sent";
    EXPECT_EQ(Board(), Rows(0, {})) << "and did nothing";

    RunningGame();
    Click(form->SpeedButton2);  // pause
    Press(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    Press(first, SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(Game().PieceCol(), kStartColumn);
    EXPECT_EQ(Game().PieceRow(), 0);
    Click(form->SpeedButton2);  // on again

    // Under the about box the window takes no keys: a press while it is
    // open, then Enter on the box.
    std::size_t underBox = 0;
    backend->OnBoxShown = [&](const HeadlessBackend::Box& box) {
        for (int down : {1, 0}) {
            SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT, down);
            for (const InputEvent& key : Collect()) {
                backend->At(box.shownAt + 10, key);
                ++underBox;
            }
        }
        backend->At(box.shownAt + 100, HeadlessBackend::KeyEvent(box.window, VK_RETURN));
    };
    Click(form->SpeedButton5);
    ASSERT_EQ(backend->Boxes().size(), 1u);
    EXPECT_EQ(underBox, 2u) << "a press and a release under the box";
    EXPECT_EQ(Game().PieceCol(), kStartColumn);
    Press(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
}

TEST_F(GamepadTest, SouthAndEastButtonsAnswerTheLossAndTheAboutBox) {
    for (auto button : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B}) {
        SCOPED_TRACE(button == SDL_CONTROLLER_BUTTON_A ? "south" : "east");
        // The button pressed and let go on the box as soon as it shows.
        backend->OnBoxShown = [&](const HeadlessBackend::Box& box) {
            for (int down : {1, 0}) {
                SDL_JoystickSetVirtualButton(first, button, down);
                for (const InputEvent& key : Collect(box.window))
                    backend->At(box.shownAt + 10, key);
            }
        };
        const std::size_t before = backend->Boxes().size();
        Click(form->SpeedButton5);
        ASSERT_EQ(backend->Boxes().size(), before + 1);
        EXPECT_EQ(backend->Boxes().back().caption, "О программе . . .");
        EXPECT_EQ(backend->OpenBoxes(), 0) << "the about box was answered";

        NewGame(3, 4);
        SetRows(0, {".........66........."});
        SetNext(3, 7);
        Tick();
        ASSERT_EQ(backend->Boxes().size(), before + 2);
        EXPECT_EQ(backend->Boxes().back().text, "Вы проиграли!!!");
        EXPECT_EQ(backend->OpenBoxes(), 0) << "the loss box was answered";
        EXPECT_FALSE(form->SpeedButton2->Visible()) << "the lost game ended";
    }
}

TEST_F(GamepadTest, AHeldDirectionServicedLateRepeatsOnceNotInABurst) {
    Button(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    ASSERT_EQ(KeyDowns(VK_LEFT, false), 1);
    // The loop was busy: nobody asked until long after several repeats fell
    // due.
    const Millis late =
        backend->Now() + SdlGamepads::kRepeatDelay + 10 * SdlGamepads::kRepeatInterval;
    Advance(late - backend->Now());
    std::vector<InputEvent> keys;
    pads->Repeat(backend->Now(), keys);
    pads->Repeat(backend->Now(), keys);
    ASSERT_EQ(keys.size(), 1u) << "one repeat for all the time missed";
    EXPECT_TRUE(keys[0].repeat);
    EXPECT_EQ(pads->NextRepeat(), backend->Now() + SdlGamepads::kRepeatInterval)
        << "the next one a whole interval later";
    Button(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false);
}

TEST_F(GamepadTest, PadsPluggedInDuringTheGameWorkAndUnpluggedOnesLetGo) {
    RunningGame();
    SDL_Joystick* second = Attach();
    ASSERT_EQ(pads->Count(), 2u);
    Press(second, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    EXPECT_EQ(Game().PieceCol(), kStartColumn + 1);

    // A direction held on a pad that goes away stops repeating.
    Button(first, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    EXPECT_EQ(Game().PieceCol(), kStartColumn);
    Detach(first);
    EXPECT_EQ(pads->Count(), 1u);
    EXPECT_FALSE(pads->NextRepeat());
    Hold(1000);
    EXPECT_EQ(Game().PieceCol(), kStartColumn);
    Press(second, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(Game().PieceCol(), kStartColumn - 1);
}

}  // namespace
