// Building a form from its description: components in file order with their
// properties, members and handlers, and every kind of bad description
// refused with its fault and line named.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/FormReader.h"
#include "vcl/ImgList.h"
#include "vcl/Resources.h"
#include "vcl/StdCtrls.h"
#include "vcl/backend/headless/HeadlessBackend.h"

namespace {

using namespace vcl;

// A 32-bit bottom-up Windows bitmap file of the given 0xAARRGGBB rows.
std::vector<std::uint8_t> BmpFile(int width, int height, const std::vector<std::uint32_t>& pixels) {
    // The result starts with a 54-byte header, 14 bytes for the file and 40 for the image, and the
    // pixels follow directly. Pixels come in top row first, so pixels must hold width * height
    // values.
    std::vector<std::uint8_t> file;
    // Appends the low bytes of value, least significant first, as the format stores numbers:
    // put(54, 4) adds 36 00 00 00 in hex and put(32, 2) adds 20 00.
    auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    // At four bytes a pixel a row is a multiple of four bytes long already, so no row padding is
    // needed. The 4 by 2 picture has 32 bytes of pixels and makes a file of 86.
    const std::uint32_t dataSize = static_cast<std::uint32_t>(width * height * 4);
    file.push_back('B');
    file.push_back('M');
    // The file header goes on with the whole file's size, four reserved bytes and the offset of
    // the pixels, 54.
    put(54 + dataSize, 4);
    put(0, 4);
    put(54, 4);
    // The image header opens with its own size. The height that follows is positive, which
    // declares the rows bottom-up and ties it to the order of the loop at the end.
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4);
    // One plane, then 32 bits a pixel.
    put(1, 2);
    put(32, 2);
    put(0, 4);  // uncompressed
    put(dataSize, 4);
    // The resolution in pixels per metre, across and down, then two zero colour counts, as there
    // is no palette.
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    // The last row is written first: for the 4 by 2 picture, pixels 4 to 7 come before 0 to 3.
    // Since put writes the low byte first, 0xAARRGGBB lands in the file as blue, green, red,
    // alpha.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) put(pixels[static_cast<std::size_t>(y * width + x)], 4);
    return file;
}

// Alpha is full in these colours, and the tests compare whole 32-bit values, so a reader that
// dropped alpha would fail them.
constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                        kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// Resources live as long as the program, as the embedded ones do.
void RegisterTestPictures() {
    // Being static, the bytes are built once and stay at the same address, though SetUp calls this
    // function before each test and registers the same names again.
    static const std::vector<std::uint8_t> picture =
        BmpFile(4, 2, {kRed, kGreen, kBlue, kWhite, kBlack, kRed, kGreen, kBlue});
    // Three tiles of 2 by 2 side by side. Each has its own colour in three pixels and black at the
    // bottom right, so a tile that is swapped, shifted or upside down shows in a comparison.
    static const std::vector<std::uint8_t> strip = BmpFile(
        6, 2,
        {kRed, kRed, kGreen, kGreen, kBlue, kBlue, kRed, kBlack, kGreen, kBlack, kBlue, kBlack});
    RegisterResource("READERPIC", picture.data(), picture.size());
    RegisterResource("READERSTRIP", strip.data(), strip.size());
    // A resource that can be found by name but doesn't hold a bitmap, to tell bad picture data
    // from a missing resource.
    static const std::string junk = "no picture at all";
    RegisterResource("READERJUNK", reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size());
}

// The form class the descriptions below describe.
class TReaderForm : public TForm {
public:
    using TForm::TForm;
    // The class named in the first line of the descriptions. The table of bad cases expects a form
    // line that names TOtherForm to be refused.
    const char* ClassName() const override { return "TReaderForm"; }

    // These stay null until a description with the matching object is read through bindings that
    // list them. They don't own the components, which belong to the form.
    TPanel* Panel1 = nullptr;
    TLabel* Label1 = nullptr;
    TImage* Image1 = nullptr;
    TSpeedButton* Button1 = nullptr;
    TTimer* Timer1 = nullptr;
    TImageList* Tiles = nullptr;
    // The handlers append here in the order they run. Tests compare the whole list, so a missing,
    // extra or misplaced call fails.
    std::vector<std::string> calls;

    // The sender's name goes into the log, so a test sees which component was passed as well as
    // which handler ran.
    void Button1Click(TObject* sender) { calls.push_back("click " + NameOf(sender)); }
    void Timer1Timer(TObject* sender) { calls.push_back("timer " + NameOf(sender)); }
    void FormDestroy(TObject*) { calls.push_back("destroy"); }
    // The extra parameters make this a different kind of handler from the three above. The bad
    // cases use that to bind it to OnClick and expect a refusal.
    void FormKeyDown(TObject*, WORD& key, TShiftState) {
        calls.push_back("key " + std::to_string(key));
    }

    // Every member and handler the form publishes.
    TFormBindings Bindings() {
        // A bound member whose object is absent from the description is a fault, so this full set
        // suits texts that make all six components. Tests with smaller forms start from Handlers()
        // and add the members they need.
        TFormBindings b = Handlers();
        // The pointer to member carries the declared type, here TPanel, along with the form to
        // fill. An object of another class under a bound name is to be refused.
        b.Member("Panel1", &TReaderForm::Panel1, this);
        b.Member("Label1", &TReaderForm::Label1, this);
        b.Member("Image1", &TReaderForm::Image1, this);
        b.Member("Button1", &TReaderForm::Button1, this);
        b.Member("Timer1", &TReaderForm::Timer1, this);
        b.Member("Tiles", &TReaderForm::Tiles, this);
        return b;
    }
    TFormBindings Handlers() {
        // The handlers are tied to this instance, so the bindings must not be used after the form
        // is gone, and a second form needs bindings of its own.
        TFormBindings b;
        b.Handler("Button1Click", &TReaderForm::Button1Click, this);
        b.Handler("Timer1Timer", &TReaderForm::Timer1Timer, this);
        b.Handler("FormDestroy", &TReaderForm::FormDestroy, this);
        b.Handler("FormKeyDown", &TReaderForm::FormKeyDown, this);
        return b;
    }

private:
    static std::string NameOf(TObject* sender) {
        // The cast gives null both for a null sender and for an object that is no component, and
        // either is logged as "?".
        auto* component = dynamic_cast<TComponent*>(sender);
        return component != nullptr ? component->Name() : "?";
    }
};

class FormReader : public ::testing::Test {
protected:
    // The backend must be in place before the form is made, as the form is constructed on
    // Application. Tests that need more forms create and free those themselves.
    void SetUp() override {
        RegisterTestPictures();
        Application->Reset(std::make_unique<HeadlessBackend>());
        form = new TReaderForm(Application);
    }
    void TearDown() override { Application->Reset(nullptr); }

    TReaderForm* form = nullptr;
};

// Shared by three tests, which compare its values, names and pixels one by one, so a change here
// needs matching changes there. The numbers at the right are line numbers within the text.
const char* const kGoodForm =
    "object ReaderForm: TReaderForm\n"              // 1
    "  Left = 289\n"                                // 2
    "  Top = -4\n"                                  // 3
    "  BorderIcons = [biSystemMenu, biMinimize]\n"  // 4
    "  BorderStyle = bsSingle\n"                    // 5
    "  Caption = 'К И Р П А Л'#33\n"                // 6
    "  ClientHeight = 120\n"                        // 7
    "  ClientWidth = 160\n"                         // 8
    "  Color = clGray\n"                            // 9
    "  Font.Color = clWindowText\n"                 // 10
    "  Font.Height = -11\n"                         // 11
    "  Font.Name = 'MS Sans Serif'\n"               // 12
    "  Font.Style = []\n"                           // 13
    "  OnDestroy = FormDestroy\n"                   // 14
    "  OnKeyDown = FormKeyDown\n"                   // 15
    "  object Panel1: TPanel\n"                     // 16
    "    Left = 8\n"                                // 17
    "    Top = 8\n"                                 // 18
    "    Width = 100\n"                             // 19
    "    Height = 80\n"                             // 20
    "    BevelOuter = bvNone\n"                     // 21
    "    Color = clBlack\n"                         // 22
    "    object Label1: TLabel\n"                   // 23
    "      Left = 4\n"                              // 24
    "      Top = 4\n"                               // 25
    "      Width = 60\n"                            // 26
    "      Height = 17\n"                           // 27
    "      Alignment = taCenter\n"                  // 28
    "      Caption = 'Очки'\n"                      // 29
    "      Font.Color = clAqua\n"                   // 30
    "      Font.Height = -13\n"                     // 31
    "      Font.Name = 'Comic Sans MS'\n"           // 32
    "      Font.Style = [fsBold, fsItalic]\n"       // 33
    "      ParentFont = False\n"                    // 34
    "      Transparent = True\n"                    // 35
    "    end\n"                                     // 36
    "    object Image1: TImage\n"                   // 37
    "      Left = 4\n"                              // 38
    "      Top = 30\n"                              // 39
    "      Width = 4\n"                             // 40
    "      Height = 2\n"                            // 41
    "      Picture.Data = {READERPIC}\n"            // 42
    "    end\n"                                     // 43
    "  end\n"                                       // 44
    "  object Button1: TSpeedButton\n"              // 45
    "    Left = 112\n"                              // 46
    "    Top = 8\n"                                 // 47
    "    Width = 40\n"                              // 48
    "    Height = 22\n"                             // 49
    "    Caption = 'НОВАЯ ИГРА'\n"                  // 50
    "    Flat = True\n"                             // 51
    "    OnClick = Button1Click\n"                  // 52
    "  end\n"                                       // 53
    "  object Timer1: TTimer\n"                     // 54
    "    Enabled = False\n"                         // 55
    "    Interval = 250\n"                          // 56
    "    OnTimer = Timer1Timer\n"                   // 57
    "  end\n"                                       // 58
    "  object Tiles: TImageList\n"                  // 59
    "    Height = 2\n"                              // 60
    "    Width = 2\n"                               // 61
    "    Bitmap = {READERSTRIP}\n"                  // 62
    "    ImageCount = 3\n"                          // 63
    "  end\n"                                       // 64
    "end\n";                                        // 65

TEST_F(FormReader, BuildsAFormWithNestedObjectsSetsFontsAndEvents) {
    ReadFormText(*form, kGoodForm, form->Bindings());

    EXPECT_EQ(form->Name(), "ReaderForm");
    // The #33 after the quoted part is a character given by its code, the exclamation mark, and it
    // joins the same string.
    EXPECT_EQ(form->Caption(), "К И Р П А Л!");
    EXPECT_EQ(form->Left(), 289);
    EXPECT_EQ(form->Top(), -4);
    EXPECT_EQ(form->ClientWidth(), 160);
    EXPECT_EQ(form->ClientHeight(), 120);
    EXPECT_EQ(form->Color(), clGray);
    // The set is read back as a bit mask, so equality also fails if an icon outside the list stays
    // on.
    EXPECT_EQ(form->BorderIcons(), unsigned{biSystemMenu | biMinimize});
    EXPECT_EQ(form->BorderStyle(), TBorderStyle::bsSingle);

    // Components in file order, owned by the form, in their parents.
    std::vector<std::string> order;
    // Panel1's children come right after it and before Button1, and they count among the form's
    // components although their parent is the panel. Owner and parent are separate relations here.
    for (int i = 0; i < form->ComponentCount(); ++i) order.push_back(form->Components(i)->Name());
    EXPECT_EQ(order, (std::vector<std::string>{"Panel1", "Label1", "Image1", "Button1", "Timer1",
                                               "Tiles"}));
    // Fatal checks, because the lines below dereference these pointers.
    ASSERT_NE(form->Panel1, nullptr);
    ASSERT_NE(form->Label1, nullptr);
    ASSERT_NE(form->Image1, nullptr);
    ASSERT_NE(form->Button1, nullptr);
    ASSERT_NE(form->Timer1, nullptr);
    ASSERT_NE(form->Tiles, nullptr);
    EXPECT_EQ(form->Panel1->Parent(), form);
    EXPECT_EQ(form->Label1->Parent(), form->Panel1);
    EXPECT_EQ(form->Image1->Parent(), form->Panel1);
    EXPECT_EQ(form->Button1->Parent(), form);
    // The description gives a position and a size, the rectangle gives edges: left 4 plus width 60
    // is 64, top 4 plus height 17 is 21.
    EXPECT_EQ(form->Label1->BoundsRect(), (TRect{4, 4, 64, 21}));
    // With BevelOuter set to bvNone the panel keeps no room for a border.
    EXPECT_EQ(form->Panel1->BorderInset(), 0);
    EXPECT_EQ(form->Panel1->Color(), clBlack);

    // Fonts: the label's own, the button's from the form.
    const TFont& label = form->Label1->Font();
    EXPECT_EQ(label.Name, "Comic Sans MS");
    EXPECT_EQ(label.Height, -13);
    EXPECT_EQ(label.Color, clAqua);
    // Both styles must be present and no other, since the whole mask is compared.
    EXPECT_EQ(label.Style, unsigned(TFontStyle::fsBold) | unsigned(TFontStyle::fsItalic));
    EXPECT_FALSE(form->Label1->ParentFont());
    EXPECT_EQ(form->Label1->Caption(), "Очки");
    EXPECT_EQ(form->Label1->Alignment(), TAlignment::taCenter);
    EXPECT_TRUE(form->Label1->Transparent());
    // Button1 has no font lines of its own, so the font set on the form earlier in the text must
    // have reached it in full.
    EXPECT_EQ(form->Button1->Font(), form->Font());
    EXPECT_EQ(form->Font().Name, "MS Sans Serif");
    EXPECT_TRUE(form->Button1->Flat());

    // Pictures from the resources the test registered.
    auto* picture = dynamic_cast<TBitmap*>(form->Image1->Picture()->Graphic());
    // Null here means that no graphic was loaded or that it is not a bitmap. The size is then
    // checked before the pixels, so that copying 4 * 2 = 8 of them stays in range.
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->Width(), 4);
    ASSERT_EQ(picture->Height(), 2);
    // The expected pixels run from the top row down, although the file stores the bottom row
    // first, so this also checks that the rows were turned over.
    EXPECT_EQ(
        std::vector<std::uint32_t>(picture->Pixels(), picture->Pixels() + 8),
        (std::vector<std::uint32_t>{kRed, kGreen, kBlue, kWhite, kBlack, kRed, kGreen, kBlue}));
    // The strip is 6 pixels wide and the tiles are 2, which gives 3.
    ASSERT_EQ(form->Tiles->Count(), 3);
    TBitmap tile;
    // Index 2 is the third tile, columns 4 and 5 of the strip: blue, blue in the top row and blue,
    // black below.
    form->Tiles->GetBitmap(2, &tile);
    EXPECT_EQ(std::vector<std::uint32_t>(tile.Pixels(), tile.Pixels() + 4),
              (std::vector<std::uint32_t>{kBlue, kBlue, kBlue, kBlack}));

    // The timer; its event is in the next test.
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 250u);
}

TEST_F(FormReader, BoundHandlersReceiveTheirEvents) {
    ReadFormText(*form, kGoodForm, form->Bindings());
    // Goes through the button's own click, while the other events are called directly.
    form->Button1->Click();
    // Reading must have set the event before it can be called. The description leaves the timer
    // disabled, so the test fires the event by hand and doesn't wait for the interval.
    ASSERT_TRUE(form->Timer1->OnTimer);
    form->Timer1->OnTimer(form->Timer1);
    // A variable is needed because the handler takes the key by reference. VK_LEFT is 37, hence
    // "key 37" in the log.
    WORD key = VK_LEFT;
    ASSERT_TRUE(form->OnKeyDown);
    form->OnKeyDown(form, key, TShiftState{});
    ASSERT_TRUE(form->OnDestroy);
    // Called by hand while the form is alive: a real destruction would take the log away with the
    // form before it could be compared.
    form->OnDestroy(form);
    EXPECT_EQ(form->calls,
              (std::vector<std::string>{"click Button1", "timer Timer1", "key 37", "destroy"}));
}

// The description's language ignores case in identifiers: class names, the
// names that fill members and the names of handlers match in any letters.
TEST_F(FormReader, NamesMatchWhateverTheirCase) {
    // The case differs from the code in the form's class, the component classes, the handler names
    // and the member names.
    const std::string text =
        "object READERFORM: treaderform\n"
        "  OnKeyDown = formkeydown\n"
        "  object BUTTON1: tspeedbutton\n"
        "    OnClick = BUTTON1CLICK\n"
        "  end\n"
        "  object timer1: TTIMER\n"
        "    OnTimer = Timer1timer\n"
        "  end\n"
        "end\n";
    // Only the two members that have objects in this text are bound, as the other four would be
    // reported as lacking theirs.
    TFormBindings bindings = form->Handlers();
    bindings.Member("Button1", &TReaderForm::Button1, form);
    bindings.Member("Timer1", &TReaderForm::Timer1, form);
    ReadFormText(*form, text, bindings);
    ASSERT_NE(form->Button1, nullptr);
    ASSERT_NE(form->Timer1, nullptr);
    EXPECT_EQ(form->Button1->Name(), "BUTTON1") << "a component keeps its name as written";
    // Lookup by name ignores case too, so the spelling used in the code finds the component.
    EXPECT_EQ(form->FindComponent("Button1"), form->Button1);
    form->Button1->Click();
    form->Timer1->OnTimer(form->Timer1);
    WORD key = VK_LEFT;
    form->OnKeyDown(form, key, TShiftState{});
    // The log shows the names as the description spells them, not as the members are spelled.
    EXPECT_EQ(form->calls, (std::vector<std::string>{"click BUTTON1", "timer timer1", "key 37"}));

    // So two names that differ only in case clash.
    auto* second = new TReaderForm(Application);
    // The first form's bindings would fill the first form's members, so the second gets its own
    // set.
    TFormBindings secondBindings = second->Handlers();
    secondBindings.Member("Button1", &TReaderForm::Button1, second);
    try {
        ReadFormText(*second,
                     "object SecondForm: TReaderForm\n"
                     "  object Button1: TSpeedButton\n  end\n"
                     "  object BUTTON1: TSpeedButton\n  end\n"
                     "end\n",
                     secondBindings);
        // Records the failure without leaving the test, so the second form is still freed below.
        ADD_FAILURE() << "both were made";
    } catch (const EReadError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("line 4:"), std::string::npos) << message;
        EXPECT_NE(message.find("already exists"), std::string::npos) << message;
    }
    Free(second);
}

// The first field only labels the case in failure output. The line is where the fault must be
// reported, counted from 1 within the text.
struct BadCase {
    const char* fault;
    std::string text;
    int line;
    std::vector<std::string> named;  // what the message must name
};

// A form holding Button1, with one line replaced or added where marked.
std::string WithButton(const std::string& formLine, const std::string& buttonLine,
                       const std::string& after = "") {
    return "object ReaderForm: TReaderForm\n"  // 1
           "  Caption = 'x'\n" +               // 2
           formLine +                          // 3
           "  object Button1: TSpeedButton\n"  // 4
           "    Left = 1\n" +                  // 5
           buttonLine +                        // 6
           "  end\n" +                         // 7
           after +
           "end\n";
}

TEST_F(FormReader, RejectsEachKindOfBadDescription) {
    const std::vector<BadCase> cases = {
        {"unknown class",
         WithButton("  Left = 1\n", "  Top = 1\n", "  object X: TFancyButton\n  end\n"),
         8,
         {"unknown class", "TFancyButton"}},
        {"unknown class of the form", "object ReaderForm: TOtherForm\nend\n", 1, {"TOtherForm"}},
        {"unknown property",
         WithButton("  Left = 1\n", "    Colour = clRed\n"),
         6,
         {"unknown property", "Colour", "Button1"}},
        {"unknown sub-property",
         WithButton("  Font.Size = 3\n", "    Top = 1\n"),
         3,
         {"Font.Size"}},
        {"unknown value", WithButton("  Left = 1\n", "    Flat = Maybe\n"), 6, {"Flat", "Maybe"}},
        {"unknown enumeration value",
         WithButton("  BorderStyle = bsRound\n", "    Top = 1\n"),
         3,
         {"BorderStyle", "bsRound"}},
        {"unknown set element",
         WithButton("  BorderIcons = [biSystemMenu, biClose]\n", "    Top = 1\n"),
         3,
         {"BorderIcons", "biClose"}},
        {"unknown colour",
         WithButton("  Color = clPlaid\n", "    Top = 1\n"),
         3,
         {"Color", "clPlaid"}},
        {"value of the wrong kind",
         WithButton("  Left = 1\n", "    Width = 'wide'\n"),
         6,
         {"Width", "'wide'"}},
        {"unknown member",
         WithButton("  Left = 1\n", "    Top = 1\n", "  object Extra: TLabel\n  end\n"),
         8,
         {"member", "Extra"}},
        {"member of another class",
         "object ReaderForm: TReaderForm\n  object Button1: TLabel\n  end\nend\n",
         2,
         {"Button1", "TLabel"}},
        {"member without an object",
         "object ReaderForm: TReaderForm\n  Caption = 'x'\nend\n",
         1,
         {"Button1"}},
        {"unknown handler",
         WithButton("  Left = 1\n", "    OnClick = Button2Click\n"),
         6,
         {"handler", "Button2Click"}},
        {"unknown event",
         WithButton("  Left = 1\n", "    OnDblClick = Button1Click\n"),
         6,
         {"event", "OnDblClick"}},
        {"handler with the wrong parameters",
         WithButton("  Left = 1\n", "    OnClick = FormKeyDown\n"),
         6,
         {"OnClick", "parameters"}},
        {"key handler bound to a notify event",
         WithButton("  OnKeyDown = Button1Click\n", "    Top = 1\n"),
         3,
         {"OnKeyDown", "parameters"}},
        {"unknown picture resource",
         WithButton("  Left = 1\n", "    Top = 1\n",
                    "  object Image1: TImage\n    Picture.Data = {NOSUCHPIC}\n  end\n"),
         9,
         {"NOSUCHPIC"}},
        {"unknown image strip resource",
         WithButton(
             "  Left = 1\n", "    Top = 1\n",
             "  object Tiles: TImageList\n    Width = 2\n    Bitmap = {NOSUCHSTRIP}\n  end\n"),
         10,
         {"NOSUCHSTRIP"}},
        {"picture data that is no picture",
         WithButton("  Left = 1\n", "    Top = 1\n",
                    "  object Image1: TImage\n    Picture.Data = {READERJUNK}\n  end\n"),
         9,
         {"Picture.Data"}},
        {"duplicate name",
         WithButton("  Left = 1\n", "    Top = 1\n", "  object Button1: TSpeedButton\n  end\n"),
         8,
         {"Button1", "already exists"}},
        {"control inside a non-windowed control",
         WithButton("  Left = 1\n", "    object Label1: TLabel\n    end\n"),
         6,
         {"Label1", "Button1"}},
        {"syntax error", WithButton("  Left = = 1\n", "    Top = 1\n"), 3, {"'='"}},
        {"missing end",
         "object ReaderForm: TReaderForm\n  object Button1: TSpeedButton\nend\n",
         3,
         {"end", "ReaderForm"}},
    };
    for (const BadCase& c : cases) {
        // The cases share the same checks, so this adds the case's label to a failure.
        SCOPED_TRACE(c.fault);
        // A new form for each case, so components left from one fault can't clash with the names
        // in the next.
        auto* reader = new TReaderForm(Application);
        TFormBindings bindings = reader->Handlers();
        // These three are bound for all cases, though many texts make no Image1 or Tiles. The
        // expected line and names tell the fault under test from a complaint about those.
        bindings.Member("Button1", &TReaderForm::Button1, reader);
        bindings.Member("Image1", &TReaderForm::Image1, reader);
        bindings.Member("Tiles", &TReaderForm::Tiles, reader);
        // Stays empty if the description is accepted, and the search for the line number then
        // fails, so acceptance needs no check of its own.
        std::string message;
        try {
            ReadFormText(*reader, c.text, bindings);
        } catch (const EReadError& e) {
            message = e.what();
        } catch (const Exception& e) {
            // The prefix shows in the failure output that a different kind of exception came out.
            message = std::string("not an EReadError: ") + e.what();
        }
        EXPECT_NE(message.find("line " + std::to_string(c.line) + ":"), std::string::npos)
            << "expected line " << c.line << " in: " << message;
        for (const std::string& name : c.named)
            EXPECT_NE(message.find(name), std::string::npos)
                << "expected " << name << " in: " << message;
        Free(reader);  // whatever was made before the fault goes with the form
    }
}

TEST_F(FormReader, ADescriptionInTheResourcesIsNamedInItsErrors) {
    static const std::string text = "object ReaderForm: TReaderForm\n  Wobble = 1\nend\n";
    RegisterResource("READERBAD", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    try {
        // No members are bound, as the text holds no objects, so the unknown property is the one
        // fault to report.
        ReadForm(*form, "READERBAD", form->Handlers());
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        const std::string message = e.what();
        // The resource's name stands before the line number, which tells the reader which
        // description is at fault.
        EXPECT_NE(message.find("READERBAD, line 2"), std::string::npos) << message;
        EXPECT_NE(message.find("Wobble"), std::string::npos) << message;
    }
    // A missing resource is a different failure from a bad description and has its own exception
    // class.
    EXPECT_THROW(ReadForm(*form, "READERNONE", form->Handlers()), EResNotFound);
}

TEST_F(FormReader, EveryCutOfAGoodDescriptionIsRefusedCleanly) {
    // Whatever part of the form was built when the text ran out goes with
    // the form: nothing crashes and nothing leaks.
    const std::string text = kGoodForm;
    // Lengths run from 0, the empty text, to two bytes short of the whole. One byte short would
    // drop just the final newline and leave a complete form, so that length is left out. The cuts
    // count bytes, so some fall inside a Cyrillic letter.
    for (std::size_t length = 0; length + 1 < text.size(); ++length) {
        auto* reader = new TReaderForm(Application);
        try {
            // With the full bindings, members may already point to components when the text runs
            // out.
            ReadFormText(*reader, text.substr(0, length), reader->Bindings());
            // Any vcl exception counts as a refusal here. The kind and the line are the business
            // of the tests above.
            ADD_FAILURE() << "the first " << length << " bytes were accepted";
        } catch (const Exception&) {
        }
        // Reached after a refusal and after a wrong acceptance alike, so no form is carried over
        // to the next length.
        Free(reader);
    }
}

}  // namespace
