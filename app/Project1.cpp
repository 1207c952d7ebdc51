// The entry point: build the main window, run the loop until it closes,
// and report what escapes either.
#include <ctime>

#include "app/Unit1.h"

int main() {
    bool started = false;
    try {
        Application->Initialize();
        // The one seed of the program's life, taken here so that the rules
        // read no clock.
        SetRandomSeed(static_cast<unsigned>(std::time(nullptr)));
        Application->CreateForm(Form1);
        started = true;
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    } catch (...) {
        try {
            throw Exception("");
        } catch (const Exception& e) {
            Application->ShowException(e);
        }
    }
    // A program that never got its window up has failed; errors shown while
    // the game ran do not change the outcome.
    return started ? 0 : 1;
}
