// The entry point: build the main window, run the loop until it closes,
// and report what escapes either.
#include "app/Unit1.h"

int main() {
    bool started = false;
    try {
        Application->Initialize();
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
