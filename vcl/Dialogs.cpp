/*
 * Builds the modal message box and draws its icon. The constructor does the whole layout once: it
 * measures the text, centres it against the icon, puts the button below and sizes the client area
 * to the widest of text, button and caption. The steps depend on each other, as the button's place
 * needs the height of the text block and the final width. Button, keyboard and game controller all
 * end in the same modal result, and Describe supplies the window description with the box's text,
 * flags and position.
 */
#include "vcl/Dialogs.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vcl {

namespace {
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

// Drops every carriage return and breaks at line feeds, so "a\r\nb" gives "a" and "b". The last
// line is added even when empty: empty text yields one line, and a trailing line feed adds a blank
// one.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    lines.push_back(line);
    return lines;
}
}  // namespace

RawImage MessageBoxIcon(unsigned flags) {
    // Only these four bits select the icon; button flags in the lower bits are ignored. Any other
    // value gives an empty picture, which the constructor recognises by its width.
    const unsigned kind = flags & 0xF0;
    if (kind != MB_ICONERROR && kind != MB_ICONQUESTION && kind != MB_ICONWARNING &&
        kind != MB_ICONINFORMATION)
        return {};
    // A disc (a triangle for warnings) in the system's colours with a white
    // sign, drawn here so that no picture file is needed.
    const std::uint32_t fill = kind == MB_ICONERROR     ? 0xFFD03030u
                               : kind == MB_ICONWARNING ? 0xFFF0C020u
                                                        : 0xFF2060D0u;
    TBitmap bitmap;
    bitmap.SetSize(kIconSize, kIconSize);
    // Pixels hold alpha in the top byte, then red, green and blue, and start out fully
    // transparent.
    RawImage image{kIconSize, kIconSize, std::vector<std::uint32_t>(kIconSize * kIconSize, 0)};
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            // Distances run from the middle of the picture to the centre of each pixel, so columns
            // 15 and 16 lie at -0.5 and 0.5 and the shape comes out symmetric.
            const double cx = x + 0.5 - 16, cy = y + 0.5 - 16;
            double coverage;
            if (kind == MB_ICONWARNING) {
                // The triangle has its tip at cy -14 and widens by half a pixel on each side per
                // row. The second factor cuts it off at the bottom, leaving row 31 empty.
                const double edge = std::fabs(cx) * 2 - (cy + 14);
                coverage = std::clamp(0.5 - edge / 2, 0.0, 1.0) * std::clamp(15.5 - cy, 0.0, 1.0);
            } else {
                // Full coverage up to 14.5 pixels from the centre, falling to none at 15.5, gives
                // the disc a soft edge one pixel wide.
                coverage = std::clamp(15.5 - std::sqrt(cx * cx + cy * cy), 0.0, 1.0);
            }
            const auto alpha = static_cast<std::uint32_t>(coverage * 255 + 0.5);
            // The colour is stored at full strength with the coverage in alpha alone; it is not
            // premultiplied.
            image.pixels[static_cast<std::size_t>(y) * kIconSize + x] =
                (alpha << 24) | (fill & 0xFFFFFF);
        }
    // The sign, as white text composed onto the shape.
    const char* sign = kind == MB_ICONERROR      ? "\xC3\x97"  // multiplication sign
                       : kind == MB_ICONQUESTION ? "?"
                       : kind == MB_ICONWARNING  ? "!"
                                                 : "i";
    TCanvas* canvas = bitmap.Canvas();
    // White text on black makes each pixel's brightness the coverage of the sign, which the loop
    // below reads from the low byte. The brush is cleared only after the black fill.
    canvas->Brush.Color = clBlack;
    canvas->FillRect({0, 0, kIconSize, kIconSize});
    canvas->Font.Name = "MS Sans Serif";
    canvas->Font.Height = -22;
    canvas->Font.Style = static_cast<unsigned>(TFontStyle::fsBold);
    canvas->Font.Color = clWhite;
    canvas->Brush.Style = TBrushStyle::bsClear;
    const int w = canvas->TextWidth(sign), h = canvas->TextHeight(sign);
    // The warning sign sits 3 pixels lower because the triangle is widest at its base.
    canvas->TextOut((kIconSize - w) / 2, (kIconSize - h) / 2 + (kind == MB_ICONWARNING ? 3 : 0),
                    sign);
    for (int i = 0; i < kIconSize * kIconSize; ++i) {
        const std::uint32_t white = bitmap.Pixels()[i] & 0xFF;  // coverage of the sign
        std::uint32_t& p = image.pixels[static_cast<std::size_t>(i)];
        // Pixels outside the shape are skipped, so the sign cannot show beyond its edge.
        if (white == 0 || (p >> 24) == 0) continue;
        // Moves a channel towards white by the sign's coverage: a channel of 32 at coverage 128
        // becomes (32 * 127 + 255 * 128) / 255 = 143. Alpha stays as it was, which keeps the soft
        // edge.
        auto mix = [white](std::uint32_t c) { return (c * (255 - white) + 255 * white) / 255; };
        p = (p & 0xFF000000u) | (mix((p >> 16) & 0xFF) << 16) | (mix((p >> 8) & 0xFF) << 8) |
            mix(p & 0xFF);
    }
    return image;
}

TFont MessageBoxCaptionFont() {
    TFont font;
    font.Name = "MS Sans Serif";  // the atlas's sans face, Liberation Sans
    font.Height = -15;
    font.Style = static_cast<unsigned>(TFontStyle::fsBold);
    return font;
}

int MessageBoxWidthForCaption(const std::string& caption) {
    TBitmap measure;
    measure.Canvas()->Font = MessageBoxCaptionFont();
    const int text = measure.Canvas()->TextWidth(caption);
    // The backend is asked only if it reports the ability, and it may still give no answer. The
    // fallback adds the fixed room of 120, so a caption 200 pixels wide asks for 320.
    if (Application->HasBackend() && Application->GetBackend().Can(kTitleBarWidth))
        if (const std::optional<int> width = Application->GetBackend().TitleBarWidth(caption, text))
            return *width;
    return text + kMessageBoxCaptionRoom;
}

// The form is created without an owner, so no component will free it and its creator has to. The
// controls made below are both owned by the form and placed on it.
TMessageForm::TMessageForm(const std::string& text, const std::string& caption, unsigned flags)
    : TCustomForm(nullptr), text_(text), flags_(flags) {
    SetCaption(caption);
    SetBorderStyle(TBorderStyle::bsDialog);
    SetBorderIcons(biSystemMenu);
    TFont font;
    font.Name = "MS Sans Serif";
    font.Height = -11;
    font.Color = clWindowText;
    SetFont(font);

    const RawImage icon = MessageBoxIcon(flags);
    int textLeft = kMargin;
    if (icon.width > 0) {
        auto* image = new TImage(this);
        image->SetBounds(kMargin, kMargin, kIconSize, kIconSize);
        image->SetParent(this);
        auto graphic = std::make_unique<TBitmap>();
        graphic->SetSize(kIconSize, kIconSize);
        // The picture gets the form's face colour as its ground, so the icon's soft edges blend
        // into the window around it.
        graphic->Canvas()->Brush.Color = clBtnFace;
        graphic->Canvas()->FillRect({0, 0, kIconSize, kIconSize});
        graphic->Canvas()->BlitImage({0, 0, kIconSize, kIconSize}, icon.pixels.data(), kIconSize,
                                     kIconSize, kIconSize, {0, 0, kIconSize, kIconSize}, true);
        image->Picture()->SetGraphic(std::move(graphic));
        // The text starts at 12 + 32 + 12 = 56 beside an icon, and at 12 without one.
        textLeft = kMargin + kIconSize + kMargin;
    }

    // This bitmap only provides a canvas to measure text with; nothing is drawn on it.
    TBitmap measure;
    TCanvas* canvas = measure.Canvas();
    canvas->Font = font;
    const int lineHeight = canvas->TextHeight("Ag");
    const std::vector<std::string> lines = SplitLines(text);
    int textWidth = 0;
    for (const std::string& line : lines) textWidth = std::max(textWidth, canvas->TextWidth(line));
    const int textHeight = lineHeight * static_cast<int>(lines.size());
    // Text and icon share a block as tall as the taller of them. One 13 pixel line beside the icon
    // starts at 12 + (32 - 13) / 2 = 21; text taller than the icon starts at the margin.
    const int block = std::max(textHeight, icon.width > 0 ? kIconSize : 0);
    int top = kMargin + (block - textHeight) / 2;
    for (const std::string& line : lines) {
        auto* label = new TLabel(this);
        label->SetBounds(textLeft, top, textWidth + 2, lineHeight);
        label->SetCaption(line);
        label->SetFont(font);
        label->SetColor(clBtnFace);
        label->SetParent(this);
        top += lineHeight;
    }

    // The extra 2 matches the spare width given to the labels above.
    const int width = std::max({textLeft + textWidth + kMargin + 2, kButtonWidth + 2 * kMargin,
                                MessageBoxWidthForCaption(caption)});
    const int buttonTop = kMargin + block + kMargin;
    // With a block of 32 the button starts at 56 and the client area is 56 + 23 + 12 = 91 high.
    SetClientSize(width, buttonTop + kButtonHeight + kMargin);
    ok_ = new TSpeedButton(this);
    ok_->SetBounds((width - kButtonWidth) / 2, buttonTop, kButtonWidth, kButtonHeight);
    ok_->SetCaption("OK");
    ok_->SetFont(font);
    ok_->OnClick = [this](TObject*) { SetModalResult(IDOK); };
    ok_->SetParent(this);
}

void TMessageForm::KeyDown(WORD& key, TShiftState shift) {
    TCustomForm::KeyDown(key, shift);
    // Tested after the base class has handled the key: it is passed by reference, so a changed
    // value is what counts here.
    if (key == VK_RETURN || key == VK_ESCAPE || key == VK_SPACE) SetModalResult(IDOK);
}

bool TMessageForm::PadPressed(PadButton button) {
    // OK is both the default and the only button.
    if (button != PadButton::South && button != PadButton::East) return false;
    // Goes through Click so that the controller takes the same path as the button's OnClick
    // handler.
    ok_->Click();
    return true;
}

WindowDesc TMessageForm::Describe() {
    WindowDesc desc = TCustomForm::Describe();
    desc.isMessageBox = true;
    desc.boxText = text_;
    desc.boxFlags = flags_;
    desc.centerOnOwner = true;
    // The program's icon, as a desktop shows for every window of a program.
    if (!Application->Icon()->Empty()) desc.icon = &Application->Icon()->Image();
    TCustomForm* owner = Application->TopModal();
    // The box may itself be the topmost modal form by now, and it cannot be its own owner; the
    // main form takes that place.
    if (owner == nullptr || owner == this) owner = Application->MainForm();
    if (owner != nullptr && owner->HandleAllocated()) {
        desc.modalFor = owner->WindowHandle();
        // Centres the box on its owner: a 300 wide box over an 800 wide form at Left 100 lands at
        // 350. Without an owner window the base class's position remains.
        desc.left = owner->Left() + (owner->Width() - Width()) / 2;
        desc.top = owner->Top() + (owner->Height() - Height()) / 2;
    }
    return desc;
}

}  // namespace vcl
