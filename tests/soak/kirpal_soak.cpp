// The soak: the real main window on the headless backend, fed a seeded
// random stream of everything a player can do, at any speed and in any
// order, with the game's invariants checked after every message the loop
// dispatches, in nested loops too, and the score checked across every turn
// against the rows the turn removed. Any box but the loss box and the about
// box is a failure. Stops at the first violation with the seed, the event
// number and the board.
//
//   kirpal_soak [--seeds N] [--events N] [--first-seed S] [--trace-from EVENT]
//
// Events are spread evenly over the seeds; each seed is repeatable alone
// with --first-seed S --seeds 1 and the same events per seed.
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/GameFixture.h"
#include "vcl/Dialogs.h"

using namespace vcl;

namespace {

struct Stats {
    long long seeds = 0, events = 0, turns = 0, rowsRemoved = 0, gamesLost = 0, boxesAnswered = 0,
              windows = 0, violations = 0;
};

class Soak {
public:
    Soak(Stats& stats, long long traceFrom) : stats_(stats), traceFrom_(traceFrom) {}

    void RunSeed(unsigned seed, long long events) {
        seed_ = seed;
        rng_.seed(seed);
        std::copy(InitialShapes, InitialShapes + 112, Shapes);
        NewWindow();
        for (long long e = 0; e < events; ++e) {
            event_ = e;
            try {
                Step();
            } catch (const HeadlessStall& stall) {
                Violation("the loop would wait for ever: " + stall.what);
            }
            ++stats_.events;
            if (Application->Terminated()) NewWindow();
        }
        CloseWindow();
        ++stats_.seeds;
    }

private:
    TForm1Access Game() const { return TForm1Access{*form_}; }
    int Random(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    void CloseWindow() {
        Application->OnMessageDispatched = nullptr;
        if (form_ != nullptr) stats_.boxesAnswered += answered_;
        Application->Reset(nullptr);
        form_ = nullptr;
        Form1 = nullptr;
    }

    void NewWindow() {
        CloseWindow();
        auto headless = std::make_unique<HeadlessBackend>();
        backend_ = headless.get();
        Application->Reset(std::move(headless));
        backend_->SetPresentCost(static_cast<Millis>(Random(3)));
        // The window's pieces come from the soak's seed, so every run of a
        // seed is the same.
        SetRandomSeed(static_cast<unsigned>(rng_()));
        Application->CreateForm(Form1);
        form_ = Form1;
        form_->Show();
        ++stats_.windows;
        levelChanged_ = false;
        shownScore_ = 0;
        scoreReset_ = false;
        answered_ = 0;
        answerDue_.clear();
        answeredBoxes_.clear();

        const TNotifyEvent turn = form_->Timer1->OnTimer;
        form_->Timer1->OnTimer = [this, turn](TObject* sender) {
            if (Game().TurnRunning()) Violation("a turn started inside another turn");
            if (Tracing()) Trace("turn starts");
            const TurnStart start = BeforeTurn();
            turn(sender);
            if (Tracing()) Trace("turn ends");
            ++stats_.turns;
            CheckScoreAfterTurn(start);
            CheckRowsAfterTurn();
        };
        const TNotifyEvent newGame = form_->SpeedButton1->OnClick;
        form_->SpeedButton1->OnClick = [this, newGame](TObject* sender) {
            // Clicked during a turn, the new game empties the board as the
            // turn ends.
            if (Game().TurnRunning()) boardResetInTurn_ = true;
            newGame(sender);
        };
        for (TSpeedButton* level : {form_->SpeedButton3, form_->SpeedButton4}) {
            const TNotifyEvent click = level->OnClick;
            level->OnClick = [this, click](TObject* sender) {
                levelChanged_ = true;
                click(sender);
            };
        }
        backend_->OnBoxShown = [this](const HeadlessBackend::Box& box) {
            const bool loss = box.caption == "Ну наконец то..." && box.flags == MB_OK;
            const bool about =
                box.caption == "О программе . . ." && box.flags == (MB_ICONQUESTION | MB_OK);
            // Anything else is an error the program had to show.
            if (!loss && !about)
                Violation("a box \"" + box.caption + "\" says \"" + box.text + "\"");
            if (loss) {
                ++stats_.gamesLost;
                lostInTurn_ = true;
            }
            if (Tracing()) Trace("box shown: " + box.caption);
            const Millis delay = Random(2) == 0 ? 0 : static_cast<Millis>(Random(5000));
            answerDue_.push_back(backend_->Now() + delay);
            // Something to wake the loop then; it goes to no window.
            InputEvent wake;
            wake.kind = InputKind::MouseMove;
            wake.window = 9999;
            backend_->At(backend_->Now() + delay, wake);
            // Clicks and keys on the window behind the box go nowhere.
            if (Random(3) == 0) ClickButton();
        };
        Application->OnMessageDispatched = [this] {
            AnswerBoxes();
            Check();
        };
    }

    // Answers the topmost box not answered yet, once an answer is due. A box
    // that has its answer may stay open a while: when a turn ran inside its
    // loop, the box goes only once that turn has ended.
    void AnswerBoxes() {
        std::sort(answerDue_.begin(), answerDue_.end());
        if (answerDue_.empty() || answerDue_.front() > backend_->Now()) return;
        const HeadlessBackend::Box* top = nullptr;
        for (const auto& box : backend_->Boxes())
            if (box.open && answeredBoxes_.count(box.window) == 0) top = &box;
        answerDue_.pop_front();
        if (top == nullptr) return;
        answeredBoxes_.insert(top->window);
        // Enter, Space, Escape, the OK button or the close button.
        if (Tracing()) Trace("box answered: " + top->caption);
        switch (Random(5)) {
            case 0:
                backend_->KeyDown(top->window, VK_SPACE);
                break;
            case 1:
                backend_->KeyDown(top->window, VK_ESCAPE);
                break;
            case 2:
                backend_->Close(top->window);
                break;
            case 3:
                if (auto* box =
                        dynamic_cast<TMessageForm*>(Application->FormOfWindow(top->window))) {
                    const TRect r = box->OkButton()->FormRect();
                    backend_->Click(top->window, r.Left + r.Width() / 2, r.Top + r.Height() / 2);
                    break;
                }
                [[fallthrough]];
            default:
                backend_->KeyDown(top->window, VK_RETURN);
                break;
        }
        ++answered_;
    }

    // Input goes in now or a little later, so that some of it arrives while
    // a row shift or a drop yields.
    void Send(InputEvent event) {
        if (sendAt_ < backend_->Now()) sendAt_ = backend_->Now();
        backend_->At(sendAt_, event);
    }
    void SendKey(WORD key, unsigned shift, bool repeat) {
        Send(HeadlessBackend::KeyEvent(form_->WindowHandle(), key, shift, repeat));
    }
    void SendMouse(InputKind kind, int x, int y) {
        Send(HeadlessBackend::MouseEvent(kind, form_->WindowHandle(), x, y));
    }
    void SendClick(int x, int y) {
        SendMouse(InputKind::MouseMove, x, y);
        SendMouse(InputKind::MouseDown, x, y);
        SendMouse(InputKind::MouseUp, x, y);
    }

    // Not a player's move: full rows put under the falling piece, so that
    // landings remove rows (random play hardly ever completes one) and the
    // row shift's yields meet clicks and keys. Sometimes row 0 is filled too.
    void PlantRows() {
        auto g = Game();
        if (!form_->SpeedButton2->Visible() || g.TurnRunning()) return;
        const int count = 1 + Random(4);
        const int lowestPieceRow = g.PieceRow() + 3;
        for (int k = 0; k < count; ++k) {
            const int row = kRows - 1 - Random(6);
            if (row <= lowestPieceRow) continue;
            for (int c = 0; c < kColumns; ++c) g.Cell(row, c)->SetColor(1 + Random(7));
        }
        if (Random(10) == 0 && g.PieceRow() > 3)
            for (int c = 0; c < kColumns; ++c) g.Cell(0, c)->SetColor(1 + Random(7));
    }

    void ClickButton() {
        TSpeedButton* buttons[] = {form_->SpeedButton1, form_->SpeedButton2, form_->SpeedButton3,
                                   form_->SpeedButton4, form_->SpeedButton5};
        TSpeedButton* b = buttons[Random(5)];
        // The about box less often, or the soak is mostly boxes.
        if (b == form_->SpeedButton5 && Random(4) != 0) b = form_->SpeedButton1;
        const TRect r = b->FormRect();
        const int x = r.Left + Random(r.Width()), y = r.Top + Random(r.Height());
        SendClick(x, y);
    }

    void Step() {
        const int roll = Random(1000);
        Millis run = static_cast<Millis>(Random(30));
        sendAt_ = backend_->Now() + (Random(3) == 0 ? static_cast<Millis>(Random(300)) : 0);
        if (Tracing())
            Trace("action " + std::to_string(roll) + " at +" +
                  std::to_string(sendAt_ - backend_->Now()));
        if (roll < 330) {
            const WORD key = static_cast<WORD>(VK_LEFT + Random(4));  // the arrows
            const unsigned shifts[] = {0, 0, 0, kShift, kCtrl, kAlt, kShift | kCtrl};
            const unsigned shift = shifts[Random(7)];
            const int repeats = Random(5) == 0 ? 2 + Random(14) : 1;
            for (int i = 0; i < repeats; ++i) SendKey(key, shift, i > 0);
        } else if (roll < 370) {
            SendKey(static_cast<WORD>(Random(256)), static_cast<unsigned>(Random(8)), false);
        } else if (roll < 400) {
            PlantRows();
        } else if (roll < 600) {
            ClickButton();
        } else if (roll < 640) {
            const int x = Random(420), y = Random(500);
            if (Random(2) == 0) {
                SendClick(x, y);
            } else {
                SendMouse(InputKind::MouseMove, x, y);
            }
        } else if (roll < 645) {
            // Press on a button, move away and back, release somewhere.
            const TRect r = form_->SpeedButton1->FormRect();
            SendMouse(InputKind::MouseDown, r.Left + 5, r.Top + 5);
            SendMouse(InputKind::MouseMove, Random(390), Random(470));
            SendMouse(InputKind::MouseUp, Random(390), Random(470));
        } else if (roll < 647) {
            InputEvent close;
            close.kind = InputKind::Close;
            close.window = form_->WindowHandle();
            Send(close);
        } else if (roll < 650) {
            InputEvent resize;
            resize.kind = InputKind::Resize;
            resize.window = form_->WindowHandle();
            resize.x = 100 + Random(600);
            resize.y = 100 + Random(600);
            Send(resize);
        } else {
            const int span = Random(100);
            run = span < 70   ? static_cast<Millis>(Random(60))
                  : span < 98 ? static_cast<Millis>(60 + Random(940))
                              : static_cast<Millis>(1000 + Random(19000));
        }
        Application->RunUntil(backend_->Now() + run);
    }

    bool Tracing() const { return traceFrom_ >= 0 && event_ >= traceFrom_; }
    void Trace(const std::string& what) {
        auto g = Game();
        std::printf("event %lld, %llu ms: %s; piece %d at (%d, %d), row 0 ", event_,
                    static_cast<unsigned long long>(backend_->Now()), what.c_str(), g.PieceShape(),
                    g.PieceRow(), g.PieceCol());
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < kColumns; ++c) std::printf("%d", g.Cell(r, c)->GetColor());
            std::printf(r < 3 ? " / " : "\n");
        }
    }

    void Violation(const std::string& what) {
        ++stats_.violations;
        std::ostringstream out;
        out << "VIOLATION: " << what << "\n  seed " << seed_ << ", event " << event_ << "\n";
        if (form_ != nullptr && Game().HasGrid()) {
            auto g = Game();
            out << "  piece: shape " << g.PieceShape() << " colour " << g.PieceColor() << " at ("
                << g.PieceRow() << ", " << g.PieceCol() << "); score " << g.Score() << ", level "
                << g.Level() << ", pieces " << g.PieceCount() << ", timer "
                << (form_->Timer1->Enabled() ? "on" : "off") << " " << form_->Timer1->Interval()
                << " ms, pause button " << (form_->SpeedButton2->Visible() ? "shown" : "hidden")
                << ", turn " << (g.TurnRunning() ? "running" : "not running") << "\n";
            for (int r = 0; r < kRows; ++r) {
                out << (r < 10 ? "   " : "  ") << r << " ";
                for (int c = 0; c < kColumns; ++c) {
                    const int t = g.Cell(r, c)->GetColor();
                    out << (t == 0 ? '.' : static_cast<char>('0' + t % 10));
                }
                out << "\n";
            }
        }
        std::cout << out.str() << std::flush;
        std::exit(1);
    }

    void Check() {
        if (form_ == nullptr || !Game().HasGrid()) return;
        auto g = Game();
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                const Yacheika* cell = g.Cell(r, c);
                const int t = cell->GetColor();
                if (t < 0 || t > 7) Violation("a cell shows tile " + std::to_string(t));
                if (cell->IsFilled() != (t != 0)) Violation("a cell's filled flag disagrees");
            }
        const bool game = form_->SpeedButton2->Visible();
        if (game && !g.TurnRunning()) {
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    const int r = g.PieceRow() + i, c = g.PieceCol() + j;
                    if (r < 0 || r >= kRows || c < 0 || c >= kColumns) continue;
                    const bool block = Shapes[16 * g.PieceShape() + 4 * i + j] == 1;
                    const int shows = g.Cell(r, c)->GetColor();
                    if (block && shows != g.PieceColor())
                        Violation("a block of the piece does not show its colour");
                    if (!block && shows != g.UnderPiece()[4 * i + j])
                        Violation("a cell of the piece's box differs from what was saved");
                }
        }
        const int score = g.Score();
        if (score < 0 || score % 20 != 0) Violation("score " + std::to_string(score));
        if (!g.TurnRunning()) {
            // After a loss the score is 0 but the label keeps the lost game's
            // score until the next removed row.
            const int expected = scoreReset_ ? 0 : shownScore_;
            if (score != expected)
                Violation("score " + std::to_string(score) + ", expected " +
                          std::to_string(expected));
            if (form_->Label2->Caption() != std::to_string(shownScore_))
                Violation("the score label shows \"" + form_->Label2->Caption() +
                          "\", expected \"" + std::to_string(shownScore_) + "\"");
            if (form_->Label4->Caption() != std::to_string(g.Level()))
                Violation("the level label shows \"" + form_->Label4->Caption() + "\" at level " +
                          std::to_string(g.Level()));
        }
        if (g.Level() < 1 || g.Level() > 10) Violation("level " + std::to_string(g.Level()));
        if (g.PieceCount() < 0 || g.PieceCount() > 20)
            Violation("piece count " + std::to_string(g.PieceCount()));
        if (g.Level() != 1) levelChanged_ = true;
        const unsigned interval = form_->Timer1->Interval();
        const bool fresh = interval == 1000 && !levelChanged_ && g.Level() == 1;
        if (!fresh && interval != kIntervals[g.Level()])
            Violation("interval " + std::to_string(interval) + " at level " +
                      std::to_string(g.Level()));
        if (form_->Timer1->Enabled() && !game) Violation("the timer runs with no game");
        if (form_->Timer1->Enabled() && g.TurnRunning()) Violation("the timer runs during a turn");
    }

    using Board = std::array<std::array<int, 20>, 30>;

    struct TurnStart {
        Board board;
        bool lands = false;
        int score = 0;
    };

    TurnStart BeforeTurn() {
        auto g = Game();
        TurnStart start;
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 20; ++c) start.board[r][c] = g.Cell(r, c)->GetColor();
        start.lands = !g.CanFall();
        start.score = g.Score();
        lostInTurn_ = false;
        boardResetInTurn_ = false;
        return start;
    }

    // The removals a landing makes, worked out on a copy of the board: the
    // lowest full row of 1 to 29 goes and the rows above move down, row 0
    // staying, until no full row is left or a removal would change nothing.
    static int RemovalsOf(Board& board) {
        auto full = [&](int r) {
            return std::all_of(board[r].begin(), board[r].end(), [](int t) { return t != 0; });
        };
        int removed = 0;
        for (;;) {
            int row = 29;
            while (row > 0 && !full(row)) --row;
            if (row == 0) return removed;
            Board shifted = board;
            for (int r = row; r >= 1; --r) shifted[r] = board[r - 1];
            if (shifted == board) return removed;
            board = shifted;
            ++removed;
        }
    }

    // Across a turn the score grows by 20 for each row it removed; a loss
    // then sets it to 0. The board after a landing is the copy's.
    void CheckScoreAfterTurn(TurnStart start) {
        if (form_ == nullptr || !Game().HasGrid()) return;
        auto g = Game();
        const int removed = start.lands ? RemovalsOf(start.board) : 0;
        stats_.rowsRemoved += removed;
        const int total = start.score + 20 * removed;
        if (removed > 0) {
            shownScore_ = total;
            scoreReset_ = false;
        }
        // A loss shows its box, unless the window was closed during the
        // turn: then no box is shown, and the new piece that cannot fall
        // (or, under a new game's empty board, the score) tells.
        bool lost = lostInTurn_;
        if (!lost && Application->Terminated() && start.lands) {
            lost = boardResetInTurn_ ? g.Score() == 0 : !g.CanFall();
            if (lost) ++stats_.gamesLost;
        }
        if (lost) scoreReset_ = true;
        const int expected = lost ? 0 : total;
        if (g.Score() != expected)
            Violation("the turn removed " + std::to_string(removed) + " rows from score " +
                      std::to_string(start.score) + " but the score is " +
                      std::to_string(g.Score()) + ", expected " + std::to_string(expected));
        if (!start.lands || boardResetInTurn_) return;
        // The next piece now lies at its entry box; look under it.
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 20; ++c) {
                int shows = g.Cell(r, c)->GetColor();
                const int i = r - g.PieceRow(), j = c - g.PieceCol();
                if (i >= 0 && i < 4 && j >= 0 && j < 4 &&
                    Shapes[16 * g.PieceShape() + 4 * i + j] == 1)
                    shows = g.UnderPiece()[4 * i + j];
                if (shows != start.board[r][c])
                    Violation("after the landing cell (" + std::to_string(r) + ", " +
                              std::to_string(c) + ") shows tile " + std::to_string(shows) +
                              ", expected " + std::to_string(start.board[r][c]));
            }
    }

    // After a turn that landed its piece (the next one then waits at its
    // entry row), full rows are gone but for copies of a full row 0.
    void CheckRowsAfterTurn() {
        if (form_ == nullptr || !Game().HasGrid()) return;
        auto g = Game();
        if (g.PieceRow() != TForm1::kEntryRow) return;
        // Row 0 as the board holds it: the new piece may cover some of it.
        int rowZero[kColumns];
        bool rowZeroFull = true;
        for (int c = 0; c < kColumns; ++c) {
            rowZero[c] = g.Cell(0, c)->GetColor();
            const int i = -g.PieceRow(), j = c - g.PieceCol();
            if (i >= 0 && i < 4 && j >= 0 && j < 4 && Shapes[16 * g.PieceShape() + 4 * i + j] == 1)
                rowZero[c] = g.UnderPiece()[4 * i + j];
            rowZeroFull = rowZeroFull && rowZero[c] != 0;
        }
        for (int r = 1; r < kRows; ++r) {
            if (!g.RowIsFull(r)) continue;
            bool copyOfRowZero = rowZeroFull;
            for (int c = 0; c < kColumns && copyOfRowZero; ++c)
                copyOfRowZero = g.Cell(r, c)->GetColor() == rowZero[c];
            if (copyOfRowZero) continue;
            // A piece still falling may fill a row it passes through.
            const bool holdsPiece =
                form_->SpeedButton2->Visible() && r >= g.PieceRow() && r < g.PieceRow() + 4;
            if (!holdsPiece) Violation("row " + std::to_string(r) + " is full after a turn");
        }
    }

    Stats& stats_;
    long long traceFrom_ = -1;
    std::mt19937 rng_;
    unsigned seed_ = 0;
    long long event_ = 0;
    HeadlessBackend* backend_ = nullptr;
    TForm1* form_ = nullptr;
    bool levelChanged_ = false;
    int shownScore_ = 0;       // what the score label must show
    bool scoreReset_ = false;  // lost since the last removed row
    bool lostInTurn_ = false;
    bool boardResetInTurn_ = false;
    long long answered_ = 0;
    std::deque<Millis> answerDue_;
    std::set<WindowId> answeredBoxes_;
    Millis sendAt_ = 0;
};

const char kUsage[] =
    "usage: kirpal_soak [--seeds N] [--events N] [--first-seed S] [--trace-from EVENT]\n"
    "  --seeds N          seeds to play, each with its own window (default 20)\n"
    "  --events N         events in all, spread evenly over the seeds (default 100000)\n"
    "  --first-seed S     the first seed; the others follow it (default 1)\n"
    "  --trace-from EVENT print what happens from that event of each seed on\n"
    "A failure names its seed; --first-seed S --seeds 1 with the same events\n"
    "per seed repeats it.\n";

struct Options {
    long long seeds = 20, events = 100000, firstSeed = 1, traceFrom = -1;
};

[[noreturn]] void Usage(const std::string& problem) {
    std::fprintf(stderr, "kirpal_soak: %s\n%s", problem.c_str(), kUsage);
    std::exit(2);
}

// A whole number in [low, high], or the usage and exit code 2: a command
// meant to repeat a failure must not quietly run something else.
long long Number(const char* flag, const char* text, long long low, long long high) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno != 0 || value < low || value > high)
        Usage(std::string(flag) + " takes a whole number from " + std::to_string(low) + " to " +
              std::to_string(high) + ", not \"" + text + "\"");
    return value;
}

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        long long* target = flag == "--seeds"        ? &options.seeds
                            : flag == "--events"     ? &options.events
                            : flag == "--first-seed" ? &options.firstSeed
                            : flag == "--trace-from" ? &options.traceFrom
                                                     : nullptr;
        if (target == nullptr) Usage("unknown option \"" + flag + "\"");
        if (i + 1 >= argc) Usage(flag + " needs a value");
        const long long low = flag == "--first-seed" || flag == "--trace-from" ? 0 : 1;
        const long long high =
            flag == "--first-seed" ? static_cast<long long>(UINT_MAX) : LLONG_MAX;
        *target = Number(argv[i], argv[i + 1], low, high);
        ++i;
    }
    if (options.events < options.seeds) Usage("--events must be at least --seeds");
    if (options.firstSeed + options.seeds - 1 > static_cast<long long>(UINT_MAX))
        Usage("the seeds run past " + std::to_string(UINT_MAX));
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    Stats stats;
    Soak soak(stats, options.traceFrom);
    for (long long s = 0; s < options.seeds; ++s)
        soak.RunSeed(static_cast<unsigned>(options.firstSeed + s), options.events / options.seeds);
    std::printf(
        "soak: seeds %lld, events %lld, windows %lld, turns %lld, rows removed %lld, games lost "
        "%lld, "
        "boxes answered %lld, violations %lld\n",
        stats.seeds, stats.events, stats.windows, stats.turns, stats.rowsRemoved, stats.gamesLost,
        stats.boxesAnswered, stats.violations);
    return stats.violations == 0 ? 0 : 1;
}
