// The class library's hot paths: what every cell change and every paint of
// the game goes through, on the headless backend (no window system).
#include <benchmark/benchmark.h>

#include <memory>

#include "app/Unit1.h"
#include "vcl/Graphics.h"
#include "vcl/Resources.h"
#include "vcl/backend/headless/HeadlessBackend.h"

using namespace vcl;

namespace {

// The real main window from the embedded form description, shown and
// painted once.
TForm1& RealForm() {
    Application->Reset(std::make_unique<HeadlessBackend>());
    SetRandomSeed(7);
    Application->CreateForm(Form1);
    Form1->Show();
    Application->ProcessMessages();
    return *Form1;
}

// A board cell in the middle of the board.
TControl* MiddleCell(TForm1& form) {
    const auto& cells = form.Panel1->ControlList();
    return cells.at(cells.size() / 2);
}

// One cell marked invalid, composed and presented: the paint that follows
// every cell change.
void BM_InvalidateAndPaintCell(benchmark::State& state) {
    TForm1& form = RealForm();
    const TRect cell = MiddleCell(form)->FormRect();
    for (auto _ : state) {
        form.InvalidateClient(cell);
        form.PaintInvalid();
    }
    Application->Reset(nullptr);
}
BENCHMARK(BM_InvalidateAndPaintCell);

// The composition alone: every control under one cell drawn into the
// framebuffer.
void BM_PaintRectCell(benchmark::State& state) {
    TForm1& form = RealForm();
    const TRect cell = MiddleCell(form)->FormRect();
    for (auto _ : state) {
        form.PaintRect(cell);
        benchmark::DoNotOptimize(form.Framebuffer().Pixels());
    }
    Application->Reset(nullptr);
}
BENCHMARK(BM_PaintRectCell);

// A full repaint of the window at its designed size.
void BM_PaintWholeForm(benchmark::State& state) {
    TForm1& form = RealForm();
    for (auto _ : state) {
        form.InvalidateClient(form.ClientRect());
        form.PaintInvalid();
    }
    Application->Reset(nullptr);
}
BENCHMARK(BM_PaintWholeForm);

// A cell's tile changed: a temporary bitmap, two copies and an invalidation.
void BM_SetColor(benchmark::State& state) {
    TForm1& form = RealForm();
    auto* cell = dynamic_cast<Yacheika*>(MiddleCell(form));
    int tile = 0;
    for (auto _ : state) {
        cell->SetColor(1 + tile++ % 7);
    }
    Application->Reset(nullptr);
}
BENCHMARK(BM_SetColor);

void BM_CopyRect15(benchmark::State& state) {
    TBitmap source, target;
    source.SetSize(15, 15);
    target.SetSize(15, 15);
    source.Canvas()->Brush.Color = clRed;
    source.Canvas()->FillRect(Rect(0, 0, 15, 15));
    const TRect square = Rect(0, 0, 15, 15);
    for (auto _ : state) {
        target.Canvas()->CopyRect(square, *source.Canvas(), square);
        benchmark::DoNotOptimize(target.Pixels());
    }
}
BENCHMARK(BM_CopyRect15);

std::unique_ptr<TGraphic> Background() {
    const ResourceData res = GetResource("BACKGROUND");
    return LoadGraphic(res.data, res.size);
}

// The background stretched over the whole client area (the scaled picture
// is kept between draws, as in the game).
void BM_StretchDrawBackground(benchmark::State& state) {
    auto picture = Background();
    TBitmap target;
    target.SetSize(390, 470);
    const TRect all = Rect(0, 0, 390, 470);
    for (auto _ : state) {
        target.Canvas()->StretchDraw(all, picture.get());
        benchmark::DoNotOptimize(target.Pixels());
    }
}
BENCHMARK(BM_StretchDrawBackground);

// The same with the canvas clipped to one cell, as when a cell repaints.
void BM_StretchDrawBackgroundCell(benchmark::State& state) {
    auto picture = Background();
    TBitmap target;
    target.SetSize(390, 470);
    target.Canvas()->SetClip(Rect(160, 200, 175, 215));
    const TRect all = Rect(0, 0, 390, 470);
    for (auto _ : state) {
        target.Canvas()->StretchDraw(all, picture.get());
        benchmark::DoNotOptimize(target.Pixels());
    }
}
BENCHMARK(BM_StretchDrawBackgroundCell);

// The new-game button's caption in the button's font.
void BM_TextOut(benchmark::State& state) {
    TBitmap target;
    target.SetSize(74, 22);
    TCanvas& canvas = *target.Canvas();
    canvas.Font.Name = "Comic Sans MS";
    canvas.Font.Height = -11;
    canvas.Font.Style = static_cast<unsigned>(TFontStyle::fsBold);
    canvas.Font.Color = clSkyBlue;
    canvas.Brush.Style = TBrushStyle::bsClear;
    for (auto _ : state) {
        canvas.TextOut(0, 4, "НОВАЯ ИГРА");
        benchmark::DoNotOptimize(target.Pixels());
    }
}
BENCHMARK(BM_TextOut);

}  // namespace
