// The main window's construction, destruction and event handlers. The
// handlers stay thin: the rules are in game/.
#include "app/Unit1.h"

#include <map>
#include <string>

#include "vcl/FormReader.h"
#include "vcl/Resources.h"

TForm1* Form1 = nullptr;

namespace {

// The published names of TForm1, as the form description refers to them.
TFormBindings Bindings(TForm1* f) {
    TFormBindings b;
    b.Member("ImageList1", &TForm1::ImageList1, f);
    b.Member("Timer1", &TForm1::Timer1, f);
    b.Member("Panel1", &TForm1::Panel1, f);
    b.Member("SpeedButton1", &TForm1::SpeedButton1, f);
    b.Member("SpeedButton2", &TForm1::SpeedButton2, f);
    b.Member("Image2", &TForm1::Image2, f);
    b.Member("Bevel2", &TForm1::Bevel2, f);
    b.Member("Label1", &TForm1::Label1, f);
    b.Member("Panel2", &TForm1::Panel2, f);
    b.Member("Image1", &TForm1::Image1, f);
    b.Member("Bevel1", &TForm1::Bevel1, f);
    b.Member("Label2", &TForm1::Label2, f);
    b.Member("Bevel3", &TForm1::Bevel3, f);
    b.Member("Label3", &TForm1::Label3, f);
    b.Member("Label4", &TForm1::Label4, f);
    b.Member("SpeedButton3", &TForm1::SpeedButton3, f);
    b.Member("SpeedButton4", &TForm1::SpeedButton4, f);
    b.Member("SpeedButton5", &TForm1::SpeedButton5, f);
    b.Member("Bevel4", &TForm1::Bevel4, f);
    b.Handler("FormDestroy", &TForm1::FormDestroy, f);
    b.Handler("FormKeyDown", &TForm1::FormKeyDown, f);
    b.Handler("Timer1Timer", &TForm1::Timer1Timer, f);
    b.Handler("SpeedButton1Click", &TForm1::SpeedButton1Click, f);
    b.Handler("SpeedButton2Click", &TForm1::SpeedButton2Click, f);
    b.Handler("SpeedButton3Click", &TForm1::SpeedButton3Click, f);
    b.Handler("SpeedButton4Click", &TForm1::SpeedButton4Click, f);
    b.Handler("SpeedButton5Click", &TForm1::SpeedButton5Click, f);
    return b;
}

// The version record: Key=Value lines.
std::map<std::string, std::string> VersionRecord() {
    std::map<std::string, std::string> record;
    const ResourceData res = GetResource("VERSION");
    const std::string text(reinterpret_cast<const char*>(res.data), res.size);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) record[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 1;
    }
    return record;
}

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
    // First, so that a start-up that handed in no seed fails before
    // anything is built.
    SeedRandom();
    ReadForm(*this, "TFORM1", Bindings(this));

    const int pitch = ImageList1->Height();
    Grid = new Yacheika**[kRows];
    for (int i = 0; i < kRows; ++i) Grid[i] = new Yacheika*[kColumns];
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kColumns; ++j)
            Grid[i][j] = new Yacheika(Panel1, ImageList1, j * pitch, i * pitch, 0);

    // The next piece is chosen but not drawn: the preview stays blank, and
    // no piece is on the board, until the first new game.
    NextShape = RandomBelow(kShapeCount);
    NextColor = 1 + RandomBelow(ImageList1->Count() - 1);
    Score = 0;
    Level = 1;
    PieceCount = 0;
}

void TForm1::FormDestroy(TObject*) {
    if (Grid == nullptr) return;
    for (int i = 0; i < kRows; ++i) delete[] Grid[i];
    delete[] Grid;
    Grid = nullptr;
}

void TForm1::Timer1Timer(TObject*) {
    PlayTurn();
}
void TForm1::SpeedButton1Click(TObject*) {
    StartNewGame();
}
void TForm1::SpeedButton2Click(TObject*) {
    TogglePause();
}
void TForm1::SpeedButton3Click(TObject*) {
    LevelDown();
}
void TForm1::SpeedButton4Click(TObject*) {
    LevelUp();
}
void TForm1::FormKeyDown(TObject*, WORD& Key, TShiftState) {
    HandleKey(Key);
}

void TForm1::SpeedButton5Click(TObject*) {
    auto record = VersionRecord();
    Application->MessageBox(
        record["ProductName"] + " " + record["ProductVersion"] + "\n" + record["CompanyName"],
        "О программе . . .", MB_ICONQUESTION | MB_OK);
}
