// One whole game, scripted, on the headless backend: a new game, moves,
// removed rows, the about box, a loss and closing the window. Run under
// valgrind's memcheck by CTest; it also checks that each part happened.
#include <cstdio>
#include <memory>

#include "tests/support/GameFixture.h"

using namespace vcl;

namespace {

// The pieces of this game; a failure names it so that it repeats.
constexpr unsigned kSeed = 2024;

int failures = 0;
void Expect(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED (seed %u): %s\n", kSeed, what);
        ++failures;
    }
}

void ClickOn(HeadlessBackend& backend, TForm1* form, TControl* control) {
    const TRect r = control->FormRect();
    backend.Click(form->WindowHandle(), (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

}  // namespace

int main() {
    auto owned = std::make_unique<HeadlessBackend>();
    HeadlessBackend& backend = *owned;
    Application->Reset(std::move(owned));
    SetRandomSeed(kSeed);
    Application->CreateForm(Form1);
    TForm1* form = Form1;
    form->Show();
    TForm1Access game{*form};
    int aboutBoxes = 0, lossBoxes = 0;
    backend.OnBoxShown = [&](const HeadlessBackend::Box& box) {
        if (box.caption == "О программе . . .") ++aboutBoxes;
        if (box.caption == "Ну наконец то...") ++lossBoxes;
        InputEvent enter;
        enter.kind = InputKind::KeyDown;
        enter.window = box.window;
        enter.key = VK_RETURN;
        backend.At(backend.Now() + 500, enter);
    };
    auto advance = [&](Millis ms) { Application->RunUntil(backend.Now() + ms); };
    auto key = [&](WORD k) {
        backend.KeyDown(form->WindowHandle(), k);
        advance(10);
    };

    ClickOn(backend, form, form->SpeedButton1);
    advance(3500);
    for (WORD k : {VK_LEFT, VK_LEFT, VK_UP, VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_UP, VK_DOWN}) key(k);
    // Full rows under the piece: the next landing removes them.
    for (int row = 26; row < 30; ++row)
        for (int c = 0; c < 20; ++c) game.Cell(row, c)->SetColor(1 + (row + c) % 7);
    key(VK_DOWN);
    advance(2000);
    Expect(game.Score() >= 80, "four rows removed");

    ClickOn(backend, form, form->SpeedButton5);
    advance(2000);
    Expect(aboutBoxes == 1, "the about box was shown");

    ClickOn(backend, form, form->SpeedButton3);  // level 10
    advance(120000);
    Expect(lossBoxes >= 1, "the game was lost");
    Expect(!form->SpeedButton2->Visible(), "no game after the loss");

    backend.Close(form->WindowHandle());
    advance(100);
    Expect(Application->Terminated(), "closing the window ends the loop");
    Application->Reset(nullptr);
    Form1 = nullptr;
    std::printf("scripted game: %s\n", failures == 0 ? "passed" : "failed");
    return failures == 0 ? 0 : 1;
}
