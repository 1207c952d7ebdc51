// The SDL backend's windows on an X server: where they open, what their
// frames offer, boxes, presenting at factor one and enlarged, icons.
#include "vcl/backend/sdl/tests/SdlBackendFixture.h"

namespace sdltest {
namespace {

// The window is hidden at first, so the map state is checked before and after each visibility
// change. The text and icon are read back from the X server's properties, not from the backend, so
// the test sees what other programs see.
TEST_F(SdlBackendTest, WindowAppearsWhereAskedWithItsCaptionAndIcon) {
    // One 0xAARRGGBB word per pixel, 16 * 16 = 256 of them, all the same opaque colour, so
    // checking the first pixel is enough further down.
    vcl::RawImage icon{16, 16, std::vector<std::uint32_t>(256, 0xFF3366CC)};
    WindowDesc desc;
    desc.caption = "Кирпал — 1";
    desc.left = 120;
    desc.top = 90;
    desc.clientWidth = 210;
    desc.clientHeight = 140;
    desc.icon = &icon;
    WindowId id = Create(desc);
    XWindow x = X(id);
    XWindowAttributes attributes;
    XGetWindowAttributes(x.display, x.window, &attributes);
    EXPECT_EQ(attributes.map_state, IsUnmapped) << "a new window starts hidden";

    backend_->SetWindowVisible(id, true);
    XGetWindowAttributes(x.display, x.window, &attributes);
    EXPECT_EQ(attributes.map_state, IsViewable);
    SDL_Rect client = ClientOnScreen(id);
    // Place and size match the request exactly only because no window manager adds a frame or
    // picks another spot.
    EXPECT_EQ(client.x, 120);
    EXPECT_EQ(client.y, 90);
    EXPECT_EQ(client.w, 210);
    EXPECT_EQ(client.h, 140);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x.display, &focus, &revert);
    // With no window manager to hand out the focus, showing the window has to bring it the focus
    // as well.
    EXPECT_EQ(focus, x.window) << "a shown window takes the keyboard";

    // Reads a property's bytes, or gives an empty vector when the property is absent or has
    // another type than the one asked for. A wrong type therefore fails the comparisons below just
    // as a wrong value does.
    auto property = [&](const char* name, Atom type) {
        Atom actualType;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<unsigned char> bytes;
        // The length 64 counts units of four bytes, so at most 256 bytes of text or 64 items of
        // format 32 are read. The icon has 2 + 256 = 258 items and is cut short, which still
        // leaves its size and first pixels.
        if (XGetWindowProperty(x.display, x.window, XInternAtom(x.display, name, False), 0, 64,
                               False, type, &actualType, &format, &count, &after,
                               &data) == Success &&
            data != nullptr) {
            // Xlib hands out items of format 32 as C longs, eight bytes each on 64-bit Linux, so
            // the item count cannot simply be multiplied by format / 8 there.
            bytes.assign(data, data + count * (format == 32 ? sizeof(long) : format / 8));
            XFree(data);
        }
        return bytes;
    };
    // Read as a window manager does, whatever the program's locale.
    const Atom utf8 = XInternAtom(x.display, "UTF8_STRING", False);
    std::vector<unsigned char> name = property("_NET_WM_NAME", utf8);
    EXPECT_EQ(std::string(name.begin(), name.end()), "Кирпал — 1");
    // Asking for the old property as UTF8_STRING also pins its type: a caption stored as STRING or
    // COMPOUND_TEXT would come back empty.
    name = property("WM_NAME", utf8);
    EXPECT_EQ(std::string(name.begin(), name.end()), "Кирпал — 1");
    std::vector<unsigned char> iconData = property("_NET_WM_ICON", XA_CARDINAL);
    // Width, height and the first pixel are read below, so three longs must be there before the
    // cast pointer is used.
    ASSERT_GE(iconData.size(), 3 * sizeof(long));
    const long* longs = reinterpret_cast<const long*>(iconData.data());
    EXPECT_EQ(longs[0], 16);
    EXPECT_EQ(longs[1], 16);
    // The colour has its top bit set and may arrive sign-extended in a 64-bit long, so only the
    // low 32 bits are compared.
    EXPECT_EQ(static_cast<unsigned long>(longs[2]) & 0xFFFFFFFFu, 0xFF3366CCu);

    backend_->SetCaption(id, "Пауза");
    name = property("_NET_WM_NAME", utf8);
    EXPECT_EQ(std::string(name.begin(), name.end()), "Пауза");

    backend_->SetWindowVisible(id, false);
    XGetWindowAttributes(x.display, x.window, &attributes);
    EXPECT_EQ(attributes.map_state, IsUnmapped);
}

// Without a window manager the work area is the whole screen and the frame
// is the client area.
TEST_F(SdlBackendTest, AWindowOpensWhollyOnScreenMovingNoMoreThanItMust) {
    // The expected places follow from the real screen size, so the cases hold on any screen large
    // enough for a window of 390 x 470.
    Display* display = TestDisplay();
    const int w = DisplayWidth(display, DefaultScreen(display));
    const int h = DisplayHeight(display, DefaultScreen(display));
    // Each axis is settled on its own: pulled back until the far edge fits, but never to less than
    // 0. On a screen of 1024 x 768, a top of 400 with height 470 would end at 870, so it becomes
    // 768 - 470 = 298 while the left stays 289. A height of 818 cannot fit, so the top becomes 0
    // and the bottom hangs off.
    const struct {
        const char* what;
        SDL_Rect asked;
        SDL_Point shown;
    } cases[] = {
        {"fits where designed", {289, 124, 390, 470}, {289, 124}},
        {"fits touching the corner", {w - 390, h - 470, 390, 470}, {w - 390, h - 470}},
        {"past the bottom edge", {289, 400, 390, 470}, {289, h - 470}},
        {"past the right edge", {w - 100, 124, 390, 470}, {w - 390, 124}},
        {"past both, and before the left", {-40, h - 10, 390, 470}, {0, h - 470}},
        {"taller than the screen: its top stays in sight", {289, 124, 390, h + 50}, {289, 0}},
        {"larger than the screen", {289, 124, w + 10, h + 10}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowId id = CreateAt(c.asked.x, c.asked.y, c.asked.w, c.asked.h);
        backend_->SetWindowVisible(id, true);
        const SDL_Rect client = ClientOnScreen(id);
        EXPECT_EQ(client.x, c.shown.x);
        EXPECT_EQ(client.y, c.shown.y);
        backend_->DeleteWindow(id);
    }
}

TEST_F(SdlBackendTest, BadWindowsAreRefusedAndUnknownIdsIgnored) {
    // Zero, negative and oversized widths or heights each have to throw. 100000 does not even fit
    // the 16 bits that the X protocol has for a window's width.
    for (auto [w, h] : {std::pair{0, 10}, {10, -1}, {100000, 10}}) {
        WindowDesc desc;
        desc.clientWidth = w;
        desc.clientHeight = h;
        EXPECT_THROW(backend_->NewWindow(desc), vcl::Exception);
    }
    // One pixel fewer than 16 * 16. The size of the window itself is valid here, so the exception
    // can only come from the icon.
    vcl::RawImage shortIcon{16, 16, std::vector<std::uint32_t>(255)};
    WindowDesc desc;
    desc.clientWidth = desc.clientHeight = 50;
    desc.icon = &shortIcon;
    EXPECT_THROW(backend_->NewWindow(desc), vcl::EInvalidGraphic);

    WindowId first = CreateAt(0, 0, 50, 50), second = CreateAt(0, 0, 50, 50);
    EXPECT_NE(first, second);
    backend_->DeleteWindow(first);
    EXPECT_EQ(backend_->NativeWindow(first), nullptr);
    std::uint32_t pixel = 0;
    // A deleted id, zero and a number not handed out here. These calls return nothing, so the
    // check is that none of them throws or crashes; for the first id it includes a second
    // deletion.
    for (WindowId gone : {first, WindowId{0}, WindowId{999}}) {
        backend_->SetWindowVisible(gone, true);
        backend_->SetCaption(gone, "x");
        backend_->Present(gone, &pixel, 1, 1, 1, {{0, 0, 1, 1}});
        backend_->DeleteWindow(gone);
    }
    // A caller that still holds the id of a deleted window must not reach a newer window through
    // it.
    EXPECT_NE(CreateAt(0, 0, 50, 50), first) << "ids are not reused";
    // The calls with dead ids and the deletion of its neighbour have left the second window in
    // place.
    EXPECT_NE(backend_->NativeWindow(second), nullptr);
}

TEST_F(SdlBackendTest, FrameOffersOnlyTheAllowedCommands) {
    // Bits of the functions word in _MOTIF_WM_HINTS, the property by which a program tells the
    // window manager which commands its frame may offer.
    enum : long { kResize = 1 << 1, kMinimize = 1 << 3, kMaximize = 1 << 4 };
    struct Case {
        bool resizable, minimizable, maximizable;
    } cases[] = {
        {true, true, true}, {true, true, false}, {false, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.resizable << c.minimizable << c.maximizable);
        WindowDesc desc;
        desc.clientWidth = desc.clientHeight = 60;
        desc.resizable = c.resizable;
        desc.minimizable = c.minimizable;
        desc.maximizable = c.maximizable;
        // The window is not shown: the hints have to be in place from its creation, before a
        // window manager first sees it.
        XWindow x = X(Create(desc));
        Atom motif = XInternAtom(x.display, "_MOTIF_WM_HINTS", False);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        ASSERT_EQ(XGetWindowProperty(x.display, x.window, motif, 0, 5, False, motif, &type, &format,
                                     &count, &after, &data),
                  Success);
        std::vector<long> hints;
        // An absent property also returns Success, with null data. The list then stays empty and
        // counts as unrestricted.
        if (data != nullptr) {
            hints.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
            XFree(data);
        }
        // Bit 0 of the first word says that the second word, the functions, is valid. Without it a
        // window manager ignores that word, so its bits would prove nothing.
        const bool restricted = (hints.size() == 5 && (hints[0] & 1) != 0);
        if (c.resizable && c.minimizable && c.maximizable) {
            EXPECT_FALSE(restricted) << "a window with every command keeps the default frame";
            continue;
        }
        // For {true, true, false} the functions word must hold the bits 2 and 8 but not 16. The
        // assertion comes first because an unrestricted window may have no second word to index.
        ASSERT_TRUE(restricted);
        EXPECT_EQ((hints[1] & kResize) != 0, c.resizable);
        EXPECT_EQ((hints[1] & kMinimize) != 0, c.minimizable);
        EXPECT_EQ((hints[1] & kMaximize) != 0, c.maximizable);
    }
}

TEST_F(SdlBackendTest, MessageBoxIsModalCentredAndFixed) {
    // Makes and shows a box of 200 x 100 over the given owner. It sets no left or top, as the
    // place is to come from the owner.
    auto box = [&](WindowId owner) {
        WindowDesc desc;
        desc.caption = "Кирпал";
        desc.clientWidth = 200;
        desc.clientHeight = 100;
        desc.resizable = true;  // a box is fixed anyway
        desc.isMessageBox = true;
        desc.modalFor = owner;
        desc.centerOnOwner = true;
        WindowId id = Create(desc);
        backend_->SetWindowVisible(id, true);
        return id;
    };
    WindowId owner = CreateAt(100, 100, 400, 300);
    backend_->SetWindowVisible(owner, true);
    WindowId id = box(owner);
    SDL_Rect r = ClientOnScreen(id);
    // Half of the spare room goes on each side: 100 + 200 / 2 = 200 across and 100 + 200 / 2 = 200
    // down.
    EXPECT_EQ(r.x, 100 + (400 - 200) / 2);
    EXPECT_EQ(r.y, 100 + (300 - 100) / 2);
    XWindow x = X(id);
    Window transientFor = 0;
    ASSERT_TRUE(XGetTransientForHint(x.display, x.window, &transientFor));
    // The hint must name the owner's X window, as this is how a window manager knows which window
    // to keep the box above.
    EXPECT_EQ(transientFor, X(owner).window);
    // A dialog, out of the task bar; the owner is neither.
    const std::vector<std::string> type{"_NET_WM_WINDOW_TYPE_DIALOG"};
    EXPECT_EQ(AtomNames(x, "_NET_WM_WINDOW_TYPE"), type);
    const std::vector<std::string> state = AtomNames(x, "_NET_WM_STATE");
    // The state is a list that may hold other atoms too, so the test searches it, while the window
    // type must be exactly the one entry.
    EXPECT_NE(std::find(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), state.end());
    EXPECT_NE(AtomNames(X(owner), "_NET_WM_WINDOW_TYPE"), type);
    EXPECT_EQ(AtomNames(X(owner), "_NET_WM_STATE"), std::vector<std::string>{});
    XSizeHints hints;
    long supplied;
    ASSERT_TRUE(XGetWMNormalHints(x.display, x.window, &hints, &supplied));
    // X has no flag for a fixed size: it is expressed by equal minimum and maximum sizes, and each
    // pair counts only when its flag is set.
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(hints.max_width, hints.min_width);
    EXPECT_EQ(hints.max_height, hints.min_height);

    // An owner hanging off the screen's corner still gets its box on screen.
    const int screenW = DisplayWidth(x.display, DefaultScreen(x.display));
    const int screenH = DisplayHeight(x.display, DefaultScreen(x.display));
    WindowId edge = CreateAt(screenW - 150, screenH - 100, 400, 300);
    backend_->SetWindowVisible(edge, true);
    r = ClientOnScreen(box(edge));
    EXPECT_EQ(r.x, screenW - 200);
    EXPECT_EQ(r.y, screenH - 100);
}

TEST_F(SdlBackendTest, PresentCopiesOnlyTheGivenRectangles) {
    const int w = 64, h = 48;
    WindowId id = CreateAt(10, 10, w, h);
    backend_->SetWindowVisible(id, true);
    // An even backdrop, presented whole first, so that a later pixel outside the rectangles shows
    // up as a change from grey.
    const std::vector<std::uint32_t> grey(w * h, 0xFF404040);
    backend_->Present(id, grey.data(), w, h, w, {{0, 0, w, h}});

    // A framebuffer with padding at each row's end, sized exactly, so that a
    // read past a row or past the end is seen.
    const int pitch = w + 7;
    // The seven extra words of each row stay magenta, so a copy that takes the width for the pitch
    // shows wrong colours as well as shifted rows.
    std::vector<std::uint32_t> frame(pitch * h, 0xFFFF00FF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) frame[y * pitch + x] = Pattern(x, y);
    // Left, top, right, bottom, with right and bottom exclusive. Clipped to 64 x 48, the second
    // covers columns 0 to 7 of rows 40 to 47, and the third columns 56 to 63 of rows 0 to 2. The
    // last two cover nothing and must be passed over without an error.
    const std::vector<vcl::WinRect> rects = {
        {10, 5, 30, 25},      // inside
        {-20, 40, 8, 400},    // hanging off the left and the bottom
        {56, -9, 1000, 3},    // off the top and the right
        {40, 40, 40, 48},     // empty
        {100, 100, 120, 120}  // outside
    };
    backend_->Present(id, frame.data(), w, h, pitch, rects);

    std::vector<std::uint32_t> shown = ReadBack(id, w, h);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(w * h));
    // The same rectangles after clipping, written out by hand so that the expectation does not
    // rest on the backend's own clipping.
    auto inside = [](int x, int y) {
        return (x >= 10 && x < 30 && y >= 5 && y < 25) || (x < 8 && y >= 40) || (x >= 56 && y < 3);
    };
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The comparison leaves out the top byte, as the window's pixels carry colour but no
            // alpha.
            std::uint32_t want = (inside(x, y) ? Pattern(x, y) : 0xFF404040) & 0xFFFFFF;
            // The counter goes up for every wrong pixel, but only the first five are described, so
            // a broken copy does not flood the log with 3072 lines.
            if (shown[y * w + x] != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << shown[y * w + x]
                              << ", not " << want;
        }
    EXPECT_EQ(wrong, 0);

    // No pixels, a pitch shorter than the width and an empty framebuffer are the caller's errors
    // and throw, unlike rectangles that lie outside.
    EXPECT_THROW(backend_->Present(id, nullptr, w, h, w, rects), vcl::Exception);
    EXPECT_THROW(backend_->Present(id, frame.data(), w, h, w - 1, rects), vcl::Exception);
    EXPECT_THROW(backend_->Present(id, frame.data(), 0, h, w, rects), vcl::Exception);
}

TEST_F(SdlBackendTest, AtFactorOneTheWindowLendsItsSurfaceToDrawIn) {
    const int w = 64, h = 48;
    WindowId id = CreateAt(10, 10, w, h, true);
    backend_->SetWindowVisible(id, true);
    Drain();
    // A surface of another size is not lent, so a null pointer is a normal answer that callers
    // have to handle.
    EXPECT_EQ(backend_->DrawingPixels(id, w + 1, h).pixels, nullptr) << "not the surface's size";
    EXPECT_EQ(backend_->DrawingPixels(id + 50, w, h).pixels, nullptr) << "no such window";
    WindowPixels lent = backend_->DrawingPixels(id, w, h);
    ASSERT_NE(lent.pixels, nullptr);
    // The pitch counts pixels, not bytes, and may exceed the width, so the rows below are
    // addressed by it and not by w.
    EXPECT_GE(lent.pitch, w);
    EXPECT_TRUE(lent.fresh);
    // Only the first loan of a surface is marked fresh, which tells the caller that it must draw
    // everything; later loans keep what was drawn.
    const WindowPixels again = backend_->DrawingPixels(id, w, h);
    EXPECT_EQ(again.pixels, lent.pixels);
    EXPECT_FALSE(again.fresh) << "the same surface, drawn in already";

    // Drawn in place, the rectangles presented are what the window shows.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) lent.pixels[y * lent.pitch + x] = Pattern(x, y);
    // Source and destination are the same memory here, so the call has to bring the pixels to the
    // screen without harming them.
    backend_->Present(id, lent.pixels, w, h, lent.pitch, {{0, 0, w, h}});
    std::vector<std::uint32_t> shown = ReadBack(id, w, h);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(w * h));
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (shown[y * w + x] != (Pattern(x, y) & 0xFFFFFF) && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                              << shown[y * w + x];
    EXPECT_EQ(wrong, 0);

    // A resize gives the window a new surface, which holds nothing yet.
    XWindow x = X(id);
    XResizeWindow(x.display, x.window, 100, 70);
    // Waits until the server has carried out the resize; otherwise the request could still sit in
    // Xlib's buffer while the test looks for the event.
    XSync(x.display, False);
    ASSERT_TRUE(NextOf(InputKind::Resize));
    // The earlier pointer must not be used any more, as SDL invalidates a window's surface when
    // the window changes size.
    lent = backend_->DrawingPixels(id, 100, 70);
    ASSERT_NE(lent.pixels, nullptr);
    EXPECT_TRUE(lent.fresh);
    EXPECT_GE(lent.pitch, 100);
}

TEST_F(SdlBackendTest, ResizeReportsTheNewClientSizeAndDrawsIntoIt) {
    WindowId id = CreateAt(0, 0, 80, 60, true);
    backend_->SetWindowVisible(id, true);
    Drain();
    // As the window manager or the user would.
    XWindow x = X(id);
    XResizeWindow(x.display, x.window, 150, 110);
    XSync(x.display, False);
    std::optional<InputEvent> resize = NextOf(InputKind::Resize);
    ASSERT_TRUE(resize);
    EXPECT_EQ(resize->window, id);
    EXPECT_EQ(resize->x, 150);
    EXPECT_EQ(resize->y, 110);

    // The whole new area is drawn, also where the old surface ended; a
    // smaller framebuffer than the window is fine too.
    std::vector<std::uint32_t> frame(150 * 110);
    // The coordinates wrap at 64, so the pattern repeats over the larger area.
    for (int y = 0; y < 110; ++y)
        for (int xx = 0; xx < 150; ++xx) frame[y * 150 + xx] = Pattern(xx % 64, y % 64);
    backend_->Present(id, frame.data(), 150, 110, 150, {{0, 0, 150, 110}});
    std::vector<std::uint32_t> shown = ReadBack(id, 150, 110);
    ASSERT_EQ(shown.size(), frame.size());
    // The new last pixel, one point right of the old 80 columns, one below the old 60 rows, and
    // the old last pixel.
    for (auto [px, py] : {std::pair{149, 109}, {100, 5}, {5, 100}, {79, 59}})
        EXPECT_EQ(shown[py * 150 + px], frame[py * 150 + px] & 0xFFFFFF) << px << "," << py;
    // The rectangle exceeds the 20 x 20 framebuffer described here and has to be clipped to it.
    // The pitch stays 150, as the rows still lie that far apart.
    backend_->Present(id, frame.data(), 20, 20, 150, {{0, 0, 150, 110}});

    // Shrunk under a framebuffer that is still the old size: only what the
    // window holds is copied.
    XResizeWindow(x.display, x.window, 60, 40);
    XSync(x.display, False);
    resize = NextOf(InputKind::Resize);
    ASSERT_TRUE(resize);
    EXPECT_EQ(resize->x, 60);
    EXPECT_EQ(resize->y, 40);
    backend_->Present(id, frame.data(), 150, 110, 150, {{0, 0, 150, 110}});
    shown = ReadBack(id, 60, 40);
    ASSERT_EQ(shown.size(), 60u * 40u);
    // The last visible pixel, at column 59 of row 39, is found with a pitch of 60 in the window
    // and 150 in the framebuffer.
    EXPECT_EQ(shown[39 * 60 + 59], frame[39 * 150 + 59] & 0xFFFFFF);
}

TEST_F(SdlBackendTest, WindowOffersItsIconAtTheLargerSizesToo) {
    // A 2 x 2 and a 3 x 1 picture, as little-endian words.
    const std::vector<std::uint32_t> words = {2, 2, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004,
                                              3, 1, 0x80FF0000, 0x8000FF00, 0x800000FF};
    std::vector<std::uint8_t> bytes;
    // Lowest byte first, whatever the machine's own order: the word 2 becomes the bytes 2, 0, 0,
    // 0. The eleven words make 44 bytes.
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    // The sizes are given before the window is created, so that its icon property can include them
    // from the start.
    backend_->SetIconSizes(bytes.data(), bytes.size());

    vcl::RawImage icon{4, 4, std::vector<std::uint32_t>(16, 0xFF3366CC)};
    WindowDesc desc;
    desc.clientWidth = 40;
    desc.clientHeight = 30;
    desc.icon = &icon;
    XWindow x = X(Create(desc));
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    ASSERT_EQ(
        XGetWindowProperty(x.display, x.window, XInternAtom(x.display, "_NET_WM_ICON", False), 0,
                           1024, False, XA_CARDINAL, &type, &format, &count, &after, &data),
        Success);
    ASSERT_NE(data, nullptr);
    std::vector<std::uint32_t> listed(count);
    // Each item occupies a whole long, so the values are narrowed one by one rather than copied as
    // a block.
    for (unsigned long i = 0; i < count; ++i)
        listed[i] = static_cast<std::uint32_t>(reinterpret_cast<unsigned long*>(data)[i]);
    XFree(data);
    // Each picture is its width, its height and its pixels, one after another: 2 + 16 words for
    // the window's icon and 11 for the list, 29 in all.
    std::vector<std::uint32_t> want = {4, 4};
    want.insert(want.end(), icon.pixels.begin(), icon.pixels.end());
    want.insert(want.end(), words.begin(), words.end());
    EXPECT_EQ(listed, want) << "the window's own icon first, then the sizes";

    // Lists that do not add up are refused.
    for (std::size_t cut : {std::size_t{3}, std::size_t{4}, bytes.size() - 4}) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(backend_->SetIconSizes(bytes.data(), cut), vcl::EInvalidGraphic);
    }
    // The eight bytes are a header alone, with none of the 65536 pixels it announces.
    const std::uint8_t huge[8] = {0, 0, 1, 0, 1, 0, 0, 0};  // 65536 x 1
    EXPECT_THROW(backend_->SetIconSizes(huge, sizeof huge), vcl::EInvalidGraphic);
}

// The same backend with every window presented twice as large (the factor's
// choice is scale_test's).
class SdlScaledTest : public SdlBackendTest {
protected:
    // Set in the constructor, which googletest runs before SetUp.
    SdlScaledTest() { scale_ = "2"; }
};

TEST_F(SdlScaledTest, WindowsAreEnlargedPixelByPixelAndInputMappedBack) {
    // The first window settles the scale after it exists; later ones are
    // made at their size.
    const int w = 64, h = 48;
    WindowId first = CreateAt(30, 20, w, h, true);
    WindowId second = CreateAt(200, 10, 32, 16);
    EXPECT_EQ(backend_->Scale(), 2);
    backend_->SetWindowVisible(first, true);
    backend_->SetWindowVisible(second, true);
    // Places are doubled as well as sizes: 30, 20 with 64 x 48 becomes 60, 40 with 128 x 96. Both
    // windows must agree, although only one was created before the scale was known.
    for (auto [id, want] : {std::pair{first, SDL_Rect{60, 40, 128, 96}},
                            std::pair{second, SDL_Rect{400, 20, 64, 32}}}) {
        SDL_Rect client = ClientOnScreen(id);
        EXPECT_EQ(client.x, want.x);
        EXPECT_EQ(client.y, want.y);
        EXPECT_EQ(client.w, want.w);
        EXPECT_EQ(client.h, want.h);
    }

    // Each designed pixel is a square on screen: nothing to draw in directly.
    EXPECT_EQ(backend_->DrawingPixels(first, w, h).pixels, nullptr);
    // Asking for the surface's real size of 128 x 96 does not help either: at factor two the
    // caller always has to go through Present.
    EXPECT_EQ(backend_->DrawingPixels(first, 2 * w, 2 * h).pixels, nullptr);

    const std::vector<std::uint32_t> grey(w * h, 0xFF404040);
    backend_->Present(first, grey.data(), w, h, w, {{0, 0, w, h}});
    const int pitch = w + 7;
    std::vector<std::uint32_t> frame(pitch * h, 0xFFFF00FF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) frame[y * pitch + x] = Pattern(x, y);
    // The rectangles are in designed pixels too, so the first one fills columns 20 to 59 and rows
    // 10 to 49 of the window.
    backend_->Present(first, frame.data(), w, h, pitch, {{10, 5, 30, 25}, {56, -9, 1000, 3}});
    const std::vector<std::uint32_t> shown = ReadBack(first, 2 * w, 2 * h);
    ASSERT_EQ(shown.size(), 4u * w * h);
    auto inside = [](int x, int y) {
        return (x >= 10 && x < 30 && y >= 5 && y < 25) || (x >= 56 && y < 3);
    };
    int wrong = 0;
    for (int y = 0; y < 2 * h; ++y)
        for (int x = 0; x < 2 * w; ++x) {
            // Each window pixel is traced back to its designed one by halving: 20, 10 and 21, 11
            // both show the pixel 10, 5.
            const std::uint32_t want =
                (inside(x / 2, y / 2) ? Pattern(x / 2, y / 2) : 0xFF404040) & 0xFFFFFF;
            if (shown[y * 2 * w + x] != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                              << shown[y * 2 * w + x] << ", not " << want;
        }
    EXPECT_EQ(wrong, 0);

    // The pointer in designed pixels: halved, rounding down.
    Drain();
    SDL_Event press{};
    press.button.type = SDL_MOUSEBUTTONDOWN;
    // The event carries SDL's number for the window, which the backend has to translate to its own
    // id.
    press.button.windowID = SdlId(first);
    press.button.button = SDL_BUTTON_LEFT;
    press.button.state = SDL_PRESSED;
    press.button.x = 21;
    // This lies below the window's 96 rows, and the result of 63 is below the designed 48. The
    // position is scaled but not clamped.
    press.button.y = 127;
    ASSERT_EQ(SDL_PushEvent(&press), 1);
    std::optional<InputEvent> down = NextOf(InputKind::MouseDown);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->x, 10);
    EXPECT_EQ(down->y, 63);

    // A new size in designed pixels that cover it, drawn to its last pixel.
    XWindow x = X(first);
    XResizeWindow(x.display, x.window, 151, 101);
    XSync(x.display, False);
    std::optional<InputEvent> resize = NextOf(InputKind::Resize);
    ASSERT_TRUE(resize);
    // Rounded up, unlike the pointer: 151 / 2 gives 76 and 101 / 2 gives 51. Rounding down would
    // leave the last column and row of the window without a pixel to show.
    EXPECT_EQ(resize->x, 76);
    EXPECT_EQ(resize->y, 51);
    std::vector<std::uint32_t> larger(76 * 51);
    for (int y = 0; y < 51; ++y)
        for (int xx = 0; xx < 76; ++xx) larger[y * 76 + xx] = Pattern(xx % 64, y % 64);
    backend_->Present(first, larger.data(), 76, 51, 76, {{0, 0, 76, 51}});
    const std::vector<std::uint32_t> resized = ReadBack(first, 151, 101);
    ASSERT_EQ(resized.size(), 151u * 101u);
    // The last column and row show only half of a designed pixel: 150, 100 comes from 75, 50. The
    // other points check the last full square, two corners and the interior.
    for (auto [px, py] : {std::pair{150, 100}, {149, 99}, {0, 100}, {150, 0}, {77, 33}})
        EXPECT_EQ(resized[py * 151 + px], larger[(py / 2) * 76 + px / 2] & 0xFFFFFF)
            << px << "," << py;
}

TEST_F(SdlBackendTest, OnlyOneConnectionAtATime) {
    // The fixture's own backend is still alive here, so the constructor has to throw.
    EXPECT_THROW(vcl::SdlBackend second, vcl::EInvalidOperation);
    // The refused second one leaves the first working.
    EXPECT_NE(CreateAt(0, 0, 20, 20), vcl::kNoWindow);
}

}  // namespace
}  // namespace sdltest
