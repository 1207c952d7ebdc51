// The game's side of the drawing measurements of bench/perf.sh: the real
// main window on the real SDL backend, timed in the process itself, with a
// backend decorator that counts what reaches the screen. It prints
// key=value lines; bench/perf.py sets each figure against bare_window.
//   perf_driver [rowshift 0|1] [drops N] [repaints N]
// Run with KIRPAL_SCALE=k it measures the presents of an enlarged window.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>

#include "app/Unit1.h"
#include "tests/support/GameFixture.h"
#include "vcl/backend/Backend.h"

using namespace vcl;

namespace {

// Passes everything through and counts the presented rectangles and their
// area, so that a floor can be given the same amount of screen updates.
class CountingBackend : public Backend {
public:
    explicit CountingBackend(std::unique_ptr<Backend> inner) : inner_(std::move(inner)) {}

    // Only what it passes on: the library draws in framebuffers of its own.
    unsigned Capabilities() const override { return inner_->Capabilities() & kCloseRequests; }
    std::string WhyNot(Capability what) const override { return inner_->WhyNot(what); }
    WindowId NewWindow(const WindowDesc& desc) override { return inner_->NewWindow(desc); }
    void DeleteWindow(WindowId id) override { inner_->DeleteWindow(id); }
    void SetWindowVisible(WindowId id, bool visible) override {
        inner_->SetWindowVisible(id, visible);
    }
    void SetCaption(WindowId id, const std::string& caption) override {
        inner_->SetCaption(id, caption);
    }
    void Present(WindowId id, const std::uint32_t* pixels, int width, int height, int pitch,
                 const std::vector<WinRect>& rects) override {
        ++presents;
        this->rects += static_cast<long>(rects.size());
        for (const WinRect& r : rects) area += static_cast<long>(r.Width()) * r.Height();
        inner_->Present(id, pixels, width, height, pitch, rects);
    }
    Millis Now() override { return inner_->Now(); }
    std::optional<InputEvent> WaitEvent(std::optional<Millis> deadline) override {
        return inner_->WaitEvent(deadline);
    }

    void Clear() { presents = rects = area = 0; }
    // Screen updates as single 15 x 15 cells: larger rectangles count for
    // the cells they cover.
    long Cells() const { return std::max(rects, (area + 224) / 225); }

    long presents = 0, rects = 0, area = 0;

private:
    std::unique_ptr<Backend> inner_;
};

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of the whole process, to tell our own work from waiting
// for the X server.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Lets the window system map the window and deliver what follows (expose,
// focus), and paints all of it, so that none of it lands in a measurement.
void Settle() {
    for (int i = 0; i < 10; ++i) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Application->ProcessMessages();
}

// Rows 26 to 29 full, rows 4 to 25 full but for one column each, a square
// piece resting on row 4: the next turn lands it and removes four rows,
// each removal copying the 29 rows above, 580 cells.
void FullBoard(TForm1Access game) {
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const bool filled = r >= 4 && (r >= 26 || c != r % 20);
            game.Cell(r, c)->SetColor(filled ? 1 + (r + c) % 7 : 0);
        }
    game.PieceShape() = 3;  // the square: template rows 1-2, columns 1-2
    game.PieceColor() = 2;
    game.PieceRow() = 1;
    game.PieceCol() = 8;
    game.DrawPiece();
}

struct Result {
    double seconds = 0, cpu = 0;
    long presents = 0, cells = 0;
};

Result RowShift(TForm1& form, CountingBackend& backend) {
    TForm1Access game{form};
    form.Timer1->SetEnabled(false);
    FullBoard(game);
    Application->ProcessMessages();
    backend.Clear();
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    form.Timer1Timer(form.Timer1);  // the turn
    Result result{Since(start), CpuSeconds() - cpu, backend.presents, backend.Cells()};
    form.Timer1->SetEnabled(false);
    if (game.Score() <= 0 || game.RowIsFull(29)) {
        std::fprintf(stderr, "perf_driver: the turn did not remove the rows\n");
        std::exit(1);
    }
    game.Score() = 0;
    return result;
}

// Drops from the entry row to the floor of an empty board, `count` times.
Result HardDrops(TForm1& form, CountingBackend& backend, int count) {
    TForm1Access game{form};
    Result result;
    for (int i = 0; i < count; ++i) {
        game.ResetBoard();
        // A game runs (keys act only then), but its tick must not come
        // while the drop is measured.
        form.Timer1->SetInterval(3600 * 1000);
        form.Timer1->SetEnabled(true);
        Application->ProcessMessages();
        backend.Clear();
        WORD key = VK_DOWN;
        const double cpu = CpuSeconds();
        const auto start = Clock::now();
        form.FormKeyDown(&form, key, TShiftState{});
        result.seconds += Since(start);
        result.cpu += CpuSeconds() - cpu;
        result.presents += backend.presents;
        result.cells += backend.Cells();
        if (game.CanFall()) {
            std::fprintf(stderr, "perf_driver: the piece did not reach the floor\n");
            std::exit(1);
        }
    }
    form.Timer1->SetEnabled(false);
    return result;
}

Result Repaints(TForm1& form, CountingBackend& backend, int count) {
    Result result;
    for (int i = 0; i < count; ++i) {
        form.InvalidateClient(form.ClientRect());
        backend.Clear();
        const double cpu = CpuSeconds();
        const auto start = Clock::now();
        Application->ProcessMessages();
        result.seconds += Since(start);
        result.cpu += CpuSeconds() - cpu;
        result.presents += backend.presents;
        result.cells += backend.Cells();
    }
    return result;
}

void Print(const char* name, const Result& r) {
    std::printf("%s.seconds=%.6f\n%s.cpu=%.6f\n%s.presents=%ld\n%s.cells=%ld\n", name, r.seconds,
                name, r.cpu, name, r.presents, name, r.cells);
}

}  // namespace

int main(int argc, char** argv) {
    int rowshift = 1, drops = 10, repaints = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "rowshift") == 0) rowshift = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "drops") == 0) drops = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "repaints") == 0) repaints = std::atoi(argv[i + 1]);
    }
    try {
        auto counting = std::make_unique<CountingBackend>(vcl::OpenProgramBackend());
        CountingBackend& backend = *counting;
        Application->SetBackend(std::move(counting));
        SetRandomSeed(7);
        Application->CreateForm(Form1);
        Form1->Show();
        Settle();
        TForm1& form = *Form1;

        if (rowshift > 0) {
            RowShift(form, backend);  // warm-up: first use of every path
            Print("rowshift", RowShift(form, backend));
        }
        if (drops > 0) {
            HardDrops(form, backend, 1);
            Print("drop", HardDrops(form, backend, drops));
        }
        Repaints(form, backend, 3);
        Print("whole", Repaints(form, backend, repaints));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "perf_driver: %s\n", e.what());
        return 1;
    }
    return 0;
}
