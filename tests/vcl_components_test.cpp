// The component model and controls: ownership and freeing, names, parents,
// visibility and invalidation, alignment, and how the mouse is routed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/backend/headless/HeadlessBackend.h"

namespace {

using namespace vcl;
using Log = std::vector<std::string>;

// A component that notes its destruction.
class Tracked : public TComponent {
public:
    // The owner may be null, in which case whoever created the component has to free it. The name
    // is set in the body because the TComponent base, which holds it, must be built first.
    Tracked(TComponent* owner, const std::string& name, Log& log) : TComponent(owner), log_(log) {
        SetName(name);
    }
    // This body runs before the TComponent part is torn down, so the name can still be read, and
    // an owner logs itself ahead of the components it owns.
    ~Tracked() override { log_.push_back(Name()); }

private:
    // A reference, not a copy: the log must outlive the component, so each test declares its log
    // before the components that write to it.
    Log& log_;
};

// The same log for a control without a window of its own, which can have a parent as well as an
// owner. That lets a test tell the two relations apart.
class TrackedControl : public TGraphicControl {
public:
    TrackedControl(TComponent* owner, const std::string& name, Log& log)
        : TGraphicControl(owner), log_(log) {
        SetName(name);
    }
    ~TrackedControl() override { log_.push_back(Name()); }

private:
    Log& log_;
};

// A logging control that can also be a parent, used to see what happens to child controls when
// their parent goes.
class TrackedPanel : public TPanel {
public:
    TrackedPanel(TComponent* owner, const std::string& name, Log& log) : TPanel(owner), log_(log) {
        SetName(name);
    }
    ~TrackedPanel() override { log_.push_back(Name()); }

private:
    Log& log_;
};

// Gives each test a freshly reset Application running on a headless backend, so windows, input and
// message boxes are driven by the test rather than by a desktop.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto headless = std::make_unique<HeadlessBackend>();
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr
        // empty. Application holds the backend from then on; the fixture only borrows it until
        // TearDown.
        backend = headless.get();
        Application->Reset(std::move(headless));
    }
    void TearDown() override { Application->Reset(nullptr); }
    HeadlessBackend* backend = nullptr;
};

// ---------------------------------------------------------------- ownership

using Ownership = HeadlessTest;

TEST_F(Ownership, AnOwnerFreesWhatItOwnsLastCreatedFirst) {
    Log log;
    auto* owner = new Tracked(nullptr, "Owner", log);
    // The pointer is dropped on purpose: passing an owner is enough to have the component freed
    // later.
    new Tracked(owner, "A", log);
    auto* b = new Tracked(owner, "B", log);
    new Tracked(b, "B1", log);
    new Tracked(b, "B2", log);
    new Tracked(owner, "C", log);
    ASSERT_EQ(owner->ComponentCount(), 3);
    // Components are indexed in creation order, so A is 0, B is 1 and C is 2. B1 and B2 belong to
    // B and are not in the count of 3.
    EXPECT_EQ(owner->Components(1), b);

    Free(owner);
    // Freeing goes backwards and depth first: C, then B, whose own components go as B2 and B1
    // before A is reached.
    EXPECT_EQ(log, (Log{"Owner", "C", "B", "B2", "B1", "A"}));
}

TEST_F(Ownership, AComponentFreedFirstLeavesItsOwner) {
    Log log;
    // Declared after the log, so even when an assertion ends the test early the owner is destroyed
    // while the log still exists.
    Owned<Tracked> owner(new Tracked(nullptr, "Owner", log));
    new Tracked(owner.get(), "A", log);
    auto* b = new Tracked(owner.get(), "B", log);
    new Tracked(owner.get(), "C", log);

    Free(b);
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->FindComponent("B"), nullptr);
    // Freed here rather than at the end of the scope, so that the destructors have written to the
    // log before it is compared.
    owner.reset();
    EXPECT_EQ(log, (Log{"B", "Owner", "C", "A"}));  // B once, not again
}

TEST_F(Ownership, AWindowedControlTakesItsChildControlsWhoeverOwnsThem) {
    Log log;
    Owned<Tracked> owner(new Tracked(nullptr, "Owner", log));
    // All six components share one owner; only the parents differ. Outer holds Inner, First and
    // Last, Inner holds Deep, and Other has no parent.
    auto* outer = new TrackedPanel(owner.get(), "Outer", log);
    auto* inner = new TrackedPanel(owner.get(), "Inner", log);
    inner->SetParent(outer);
    (new TrackedControl(owner.get(), "First", log))->SetParent(outer);
    (new TrackedControl(owner.get(), "Deep", log))->SetParent(inner);
    (new TrackedControl(owner.get(), "Last", log))->SetParent(outer);
    new Tracked(owner.get(), "Other", log);

    Free(outer);
    // Children go in the reverse of the order they were given their parent: Last, First, then
    // Inner, which takes Deep with it.
    EXPECT_EQ(log, (Log{"Outer", "Last", "First", "Inner", "Deep"}));
    // The five freed controls have also left the owner's list, although the owner did not start
    // the freeing. Otherwise the reset below would free them a second time.
    ASSERT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(owner->Components(0)->Name(), "Other");
    owner.reset();
    EXPECT_EQ(log.back(), "Other");
}

TEST_F(Ownership, FreeRunsOnDestroyWhileTheControlsAreStillThere) {
    // However a form goes, its OnDestroy sees the whole form.
    const struct {
        const char* how;
        bool viaOwner;
    } ways[] = {{"freed itself", false}, {"freed by its owner", true}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        Log log;
        // A plain pointer, since one of the two ways frees the owner inside the loop body and the
        // other has to do so at the end.
        auto* owner = new Tracked(nullptr, "Owner", log);
        auto* form = new TForm(owner);
        form->SetClientSize(100, 80);
        form->Show();
        auto* label = new TLabel(form);
        label->SetName("Label1");
        label->SetCaption("Очки");
        label->SetParent(form);
        // Owned by the form but given no parent, so it does not add to ControlCount. Its log entry
        // shows when the form's components are freed.
        new TrackedControl(form, "Probe", log);
        // Starts at a value no control count can have, so a handler that never ran fails the check
        // below.
        int controls = -1;
        std::string caption;
        // The handler captures locals of this loop pass by reference, so it must run before the
        // pass ends; the Free below sees to that.
        form->OnDestroy = [&](TObject* sender) {
            EXPECT_EQ(sender, form);
            controls = form->ControlCount();
            auto* found = dynamic_cast<TLabel*>(form->FindComponent("Label1"));
            caption = found != nullptr ? found->Caption() : "(gone)";
            log.push_back("OnDestroy");
        };
        // Read now because the form cannot be asked once it is freed. The handle is then used to
        // check that both the backend and Application have let go of the window.
        const WindowId window = form->WindowHandle();

        // The cast gives both branches of the conditional one common type, TObject*.
        Free(way.viaOwner ? static_cast<TObject*>(owner) : form);
        EXPECT_EQ(controls, 1);
        EXPECT_EQ(caption, "Очки");
        EXPECT_FALSE(backend->GetWindow(window).alive);
        EXPECT_EQ(Application->FormOfWindow(window), nullptr);
        if (way.viaOwner) {
            // The owner logs first, then the form it owns raises OnDestroy, and only after that
            // does the form's own Probe go.
            EXPECT_EQ(log, (Log{"Owner", "OnDestroy", "Probe"}));
        } else {
            EXPECT_EQ(log, (Log{"OnDestroy", "Probe"}));
            // Freeing the form left the owner alive. It is freed after the comparison, so "Owner"
            // is not in the expected log.
            Free(owner);
        }
    }
}

// ---------------------------------------------------------------- names

TEST_F(Ownership, FindComponentAndDuplicateNames) {
    Log log;
    Owned<Tracked> owner(new Tracked(nullptr, "Owner", log));
    auto* a = new Tracked(owner.get(), "Alpha", log);
    auto* b = new Tracked(owner.get(), "Beta", log);
    auto* nested = new Tracked(b, "Nested", log);

    EXPECT_EQ(owner->FindComponent("Alpha"), a);
    EXPECT_EQ(owner->FindComponent("Beta"), b);
    EXPECT_EQ(owner->FindComponent("Nested"), nullptr) << "only what the owner owns itself";
    EXPECT_EQ(b->FindComponent("Nested"), nested);
    EXPECT_EQ(owner->FindComponent("Gamma"), nullptr);

    // A taken name is refused and the component keeps the one it had.
    EXPECT_THROW(b->SetName("Alpha"), EInvalidOperation);
    EXPECT_EQ(b->Name(), "Beta");
    EXPECT_EQ(owner->FindComponent("Alpha"), a);
    // A second attempt, because EXPECT_THROW does not hand over the exception and the message has
    // to be looked at: it must mention the name that was refused.
    try {
        b->SetName("Alpha");
    } catch (const EInvalidOperation& e) {
        EXPECT_NE(std::string(e.what()).find("Alpha"), std::string::npos) << e.what();
    }
    EXPECT_NO_THROW(b->SetName("Beta"));        // its own name
    EXPECT_NO_THROW(nested->SetName("Alpha"));  // another owner's namespace
    // Names are identifiers, which ignore case.
    EXPECT_EQ(owner->FindComponent("ALPHA"), a);
    EXPECT_EQ(owner->FindComponent("beta"), b);
    EXPECT_THROW(b->SetName("alpha"), EInvalidOperation);
    // The check for duplicates has to skip the component itself, or changing only the case of a
    // name would be refused as a clash.
    EXPECT_NO_THROW(a->SetName("ALPHA")) << "its own name in other letters";
    EXPECT_EQ(a->Name(), "ALPHA");
    new Tracked(owner.get(), "", log);
    EXPECT_NO_THROW(new Tracked(owner.get(), "", log)) << "unnamed components do not clash";

    // A freed component's name is free again.
    Free(a);
    // Nested is called "Alpha" by now as well, but it belongs to b, so the search among the
    // owner's own components still finds nothing.
    EXPECT_EQ(owner->FindComponent("Alpha"), nullptr);
    EXPECT_NO_THROW(b->SetName("Alpha"));
    EXPECT_EQ(owner->FindComponent("Alpha"), b);
}

// ---------------------------------------------------------------- parents and painting

// A shown 200 x 150 form, painted, with a panel (one-pixel bevel) at
// (20, 30) and a label inside it at (5, 6).
class FormTest : public HeadlessTest {
protected:
    void SetUp() override {
        // Must come first: the form created next needs the backend that the base fixture installs.
        HeadlessTest::SetUp();
        Application->CreateForm(form);
        form->SetClientSize(200, 150);
        form->SetColor(clGray);
        panel = new TPanel(form);
        panel->SetBounds(20, 30, 100, 60);
        panel->SetColor(clBlack);
        panel->SetParent(form);
        label = new TLabel(form);
        label->SetBounds(5, 6, 30, 10);
        label->SetColor(clYellow);
        label->SetParent(panel);
        form->Show();
        // Paints the form once, so that tests start with no invalid rectangles and with real
        // pixels on the screen.
        Application->ProcessMessages();
        window = form->WindowHandle();
    }
    std::vector<TRect> Invalid() const { return form->InvalidRects(); }
    // Pixels are stored row by row: on a screen 200 wide, (30, 40) is element 40 * 200 + 30 =
    // 8030. A point beyond the last pixel makes at() throw instead of reading stray memory.
    std::uint32_t ScreenPixel(int x, int y) const {
        const RawImage& screen = backend->GetWindow(window).screen;
        return screen.pixels.at(static_cast<std::size_t>(y) * screen.width + x);
    }

    TForm* form = nullptr;
    TPanel* panel = nullptr;
    TLabel* label = nullptr;
    WindowId window = kNoWindow;
};

using Controls = FormTest;

TEST_F(Controls, ParentListsAndMoves) {
    EXPECT_EQ(label->Parent(), panel);
    EXPECT_EQ(panel->ControlCount(), 1);
    EXPECT_EQ(form->ControlCount(), 1);
    EXPECT_EQ(label->GetParentForm(), form);
    EXPECT_TRUE(label->Showing());

    // A control has one parent at a time, so giving it a new one takes it out of the old one's
    // list. It joins the form's list behind the panel, at index 1.
    label->SetParent(form);
    EXPECT_EQ(panel->ControlCount(), 0);
    ASSERT_EQ(form->ControlCount(), 2);
    EXPECT_EQ(form->Controls(1), label);

    // Without a parent the label is still owned by the form, so it is not leaked.
    label->SetParent(nullptr);
    EXPECT_EQ(form->ControlCount(), 1);
    EXPECT_EQ(label->GetParentForm(), nullptr);
    EXPECT_FALSE(label->Showing());
    label->Invalidate();  // no form to tell: nothing happens
}

TEST_F(Controls, InvalidationMarksTheControlsRectangleOnTheForm) {
    // Left is 20 + 1 + 5 = 26 and top 30 + 1 + 6 = 37; adding the label's 30 x 10 size gives 56
    // and 47. Right and bottom lie just outside the label.
    const TRect at{26, 37, 56, 47};  // panel (20, 30) + bevel 1 + label (5, 6)
    EXPECT_TRUE(Invalid().empty());

    label->Invalidate();
    EXPECT_EQ(Invalid(), (std::vector<TRect>{at}));
    // Painting empties the list, so each check that follows sees only what the step before it
    // marked.
    Application->ProcessMessages();

    label->SetLeft(50);
    // A move marks the old place first, then the new one. Left goes from 5 to 50, hence the shift
    // by 45.
    EXPECT_EQ(Invalid(), (std::vector<TRect>{at, at.Offset(45, 0)}));
    Application->ProcessMessages();

    // Setting a property to the value it already has must not cause a repaint.
    label->SetBounds(50, 6, 30, 10);  // unchanged
    label->SetCaption(label->Caption());
    label->SetVisible(true);
    EXPECT_TRUE(Invalid().empty());

    label->Hide();
    EXPECT_EQ(Invalid(), (std::vector<TRect>{at.Offset(45, 0)}));
    Application->ProcessMessages();
    label->Show();
    EXPECT_EQ(Invalid(), (std::vector<TRect>{at.Offset(45, 0)}));
    Application->ProcessMessages();

    label->SetParent(form);
    // The label keeps its bounds of (50, 6), but they now count from the form's corner without
    // panel or bevel, so the second rectangle is 50 to 80 by 6 to 16.
    EXPECT_EQ(Invalid(), (std::vector<TRect>{at.Offset(45, 0), TRect{50, 6, 80, 16}}));
}

TEST_F(Controls, WhatIsHiddenMovedOrFreedDisappearsFromTheScreen) {
    const std::uint32_t yellow = ColorToPixel(clYellow), black = ColorToPixel(clBlack);
    // (30, 40) lies inside the label, which covers 26 to 56 by 37 to 47 on the form.
    ASSERT_EQ(ScreenPixel(30, 40), yellow);

    label->Hide();
    Application->ProcessMessages();
    EXPECT_EQ(ScreenPixel(30, 40), black);
    label->Show();
    Application->ProcessMessages();
    EXPECT_EQ(ScreenPixel(30, 40), yellow);

    label->SetLeft(50);
    Application->ProcessMessages();
    EXPECT_EQ(ScreenPixel(30, 40), black);
    // The label now covers 71 to 101 across, so x = 80 is inside it and x = 30 shows the bare
    // panel.
    EXPECT_EQ(ScreenPixel(80, 40), yellow);

    // The fixture's pointer dangles from here on, so the label must not be touched again in this
    // test.
    Free(label);
    Application->ProcessMessages();
    EXPECT_EQ(ScreenPixel(80, 40), black);
    EXPECT_EQ(panel->ControlCount(), 0);

    Free(panel);
    Application->ProcessMessages();
    EXPECT_EQ(ScreenPixel(30, 40), ColorToPixel(clGray));
}

TEST_F(Controls, AlClientFillsTheParentsClientArea) {
    auto* image = new TImage(form);
    // Set before there is a parent to fill; the size follows once SetParent gives it one.
    image->SetAlign(TAlign::alClient);
    image->SetParent(form);
    EXPECT_EQ(image->BoundsRect(), (TRect{0, 0, 200, 150}));
    form->SetClientSize(260, 120);
    EXPECT_EQ(image->BoundsRect(), (TRect{0, 0, 260, 120}));

    // Inside a panel it keeps off the panel's bevel.
    label->SetAlign(TAlign::alClient);
    // The 100 x 60 panel loses one pixel of bevel on each side, leaving 98 x 58. The origin is 0,
    // 0 because child positions count from inside the bevel.
    EXPECT_EQ(label->BoundsRect(), (TRect{0, 0, 98, 58}));
    panel->SetBounds(20, 30, 80, 40);
    EXPECT_EQ(label->BoundsRect(), (TRect{0, 0, 78, 38}));
    // On the form the label starts at 20 + 1 and 30 + 1, and ends at 21 + 78 = 99 and 31 + 38 =
    // 69.
    EXPECT_EQ(label->FormRect(), (TRect{21, 31, 99, 69}));

    // Ending the alignment keeps the last size; the label does not go back to its 30 x 10 from
    // before.
    label->SetAlign(TAlign::alNone);
    panel->SetBounds(20, 30, 100, 60);
    EXPECT_EQ(label->BoundsRect(), (TRect{0, 0, 78, 38})) << "no longer aligned";
}

// ---------------------------------------------------------------- mouse

class Mouse : public FormTest {
protected:
    // The form owns every button whatever its parent, and the rectangle counts from the parent's
    // corner, not always the form's.
    TSpeedButton* NewButton(TWinControl* parent, const TRect& r, const std::string& name) {
        auto* button = new TSpeedButton(form);
        button->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        // The name is captured by value, since the parameter is gone by the time a click arrives.
        button->OnClick = [this, name](TObject*) { clicks.push_back(name); };
        button->SetParent(parent);
        return button;
    }
    void Click(int x, int y) {
        backend->Click(window, x, y);
        // Input is only queued until messages are processed; after this the handlers have run and
        // clicks can be checked.
        Application->ProcessMessages();
    }
    void Send(InputKind kind, int x, int y, MouseButton button = MouseButton::Left) {
        backend->Post(Event(kind, x, y, button));
        Application->ProcessMessages();
    }
    InputEvent Event(InputKind kind, int x, int y, MouseButton button = MouseButton::Left) const {
        InputEvent e;
        e.kind = kind;
        e.window = window;
        e.x = x;
        e.y = y;
        e.button = button;
        return e;
    }
    Log clicks;
};

TEST_F(Mouse, AClickReachesTheTopmostControl) {
    TSpeedButton* under = NewButton(form, {130, 10, 170, 30}, "under");
    TSpeedButton* over = NewButton(form, {150, 20, 190, 40}, "over");
    Click(160, 25);
    // The buttons overlap from 150 to 170 by 20 to 30. (160, 25) lies in that area and goes to the
    // later one; (135, 12) is only in the first and (185, 38) only in the second.
    Click(135, 12);
    Click(185, 38);
    EXPECT_EQ(clicks, (Log{"over", "under", "over"}));

    clicks.clear();
    over->Hide();
    Click(160, 25);
    over->Show();
    // A disabled button is passed over just like a hidden one, so the click falls to the button
    // below. With both disabled, the same point yields no click.
    over->SetEnabled(false);
    Click(160, 25);
    under->SetEnabled(false);
    Click(160, 25);
    Click(195, 45);  // on the bare form
    EXPECT_EQ(clicks, (Log{"under", "under"}));
}

TEST_F(Mouse, WindowedChildrenLieAboveGraphicControls) {
    // The panel was created before this button, yet lies above it; inside
    // the panel its own children get the clicks.
    label->Hide();
    NewButton(form, {10, 40, 60, 60}, "form button");
    // Spans 21 to 61 by 31 to 51 on the form, so (30, 45) lies in both buttons, while (15, 45) is
    // left of the panel, which starts at 20.
    NewButton(panel, {0, 0, 40, 20}, "panel button");  // at (21, 31) on the form
    Click(30, 45);                                     // both buttons lie here
    Click(15, 45);                                     // only the form's button
    Click(80, 70);                                     // bare panel
    EXPECT_EQ(clicks, (Log{"panel button", "form button"}));

    // A hidden or disabled panel lets nothing through to its children.
    clicks.clear();
    // Of the two clicks below only one reaches the form's button: a disabled panel still covers
    // what lies under it, a hidden one does not.
    panel->SetEnabled(false);
    Click(30, 45);
    panel->SetEnabled(true);
    panel->Hide();
    Click(30, 45);
    EXPECT_EQ(clicks, (Log{"form button"}));
}

TEST_F(Mouse, ASpeedButtonClicksOnlyWhenReleasedOverIt) {
    NewButton(form, {130, 10, 170, 30}, "button");
    const struct {
        const char* name;
        std::vector<InputEvent> events;
        bool clicked;
    } cases[] = {
        {"press and release inside",
         {Event(InputKind::MouseDown, 140, 20), Event(InputKind::MouseUp, 141, 21)},
         true},
        {"release outside",
         {Event(InputKind::MouseDown, 140, 20), Event(InputKind::MouseMove, 100, 100),
          Event(InputKind::MouseUp, 100, 100)},
         false},
        {"out and back in before the release",
         {Event(InputKind::MouseDown, 140, 20), Event(InputKind::MouseMove, 100, 100),
          Event(InputKind::MouseMove, 150, 15), Event(InputKind::MouseUp, 150, 15)},
         true},
        {"pressed elsewhere, released inside",
         {Event(InputKind::MouseDown, 100, 100), Event(InputKind::MouseMove, 140, 20),
          Event(InputKind::MouseUp, 140, 20)},
         false},
        {"right button",
         {Event(InputKind::MouseDown, 140, 20, MouseButton::Right),
          Event(InputKind::MouseUp, 140, 20, MouseButton::Right)},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clicks.clear();
        // The whole sequence is queued before any of it is handled. The button is shared by all
        // cases, so each sequence ends with a release and leaves nothing pressed for the next.
        for (const InputEvent& e : c.events) backend->Post(e);
        Application->ProcessMessages();
        // Comparing the count rather than testing for a click also catches one press being
        // reported twice.
        EXPECT_EQ(clicks.size(), c.clicked ? 1u : 0u);
    }
}

TEST_F(Mouse, HoverEntersAndLeaves) {
    TSpeedButton* a = NewButton(form, {130, 10, 170, 30}, "a");
    TSpeedButton* b = NewButton(form, {130, 40, 170, 60}, "b");
    // Joins the names of all hovered buttons, so if entering b failed to end the hover on a, the
    // result would be "ab".
    auto hovered = [&] {
        return std::string(a->MouseInControl() ? "a" : "") + (b->MouseInControl() ? "b" : "");
    };
    Send(InputKind::MouseMove, 140, 20);
    EXPECT_EQ(hovered(), "a");
    Send(InputKind::MouseMove, 145, 22);
    EXPECT_EQ(hovered(), "a");
    Send(InputKind::MouseMove, 140, 50);
    EXPECT_EQ(hovered(), "b");
    Send(InputKind::MouseMove, 190, 90);
    EXPECT_EQ(hovered(), "");
    Send(InputKind::MouseMove, 140, 20);
    // The pointer was over a when it left the window, so the hover must end without a move to
    // another place.
    Send(InputKind::MouseLeave, 0, 0);
    EXPECT_EQ(hovered(), "");
}

TEST_F(Mouse, HoverEndsWhenAModalBoxTakesTheInput) {
    TSpeedButton* button = NewButton(form, {130, 10, 170, 30}, "button");
    Send(InputKind::MouseMove, 140, 20);
    ASSERT_TRUE(button->MouseInControl());
    // Starts as false, so the test also fails if the box is never shown.
    bool restingWhileOpen = false;
    backend->OnBoxShown = [&](const HeadlessBackend::Box&) {
        restingWhileOpen = !button->MouseInControl();
        // Nobody else answers the box, so the handler has to do it for the MessageBox call to
        // return.
        backend->AnswerBox();
    };
    // The pointer stays over the button, but the box has the input now.
    Application->MessageBox("Пауза", "Кирпал", MB_OK);
    EXPECT_TRUE(restingWhileOpen);
    EXPECT_FALSE(button->MouseInControl()) << "nor back when the box is answered";
    // The next move over it raises it again.
    Send(InputKind::MouseMove, 141, 20);
    EXPECT_TRUE(button->MouseInControl());
}

TEST_F(Mouse, AControlFreedUnderThePointerIsForgotten) {
    TSpeedButton* button = NewButton(form, {130, 10, 170, 30}, "button");
    button->OnClick = [&](TObject*) { clicks.push_back("click"); };
    Send(InputKind::MouseDown, 140, 20);  // hovered and holding the mouse
    // The form must drop the button both as the hovered control and as the one holding the mouse.
    // Each of the three events below would otherwise be routed to a freed object.
    Free(button);
    Send(InputKind::MouseMove, 150, 20);
    Send(InputKind::MouseUp, 150, 20);
    Send(InputKind::MouseLeave, 0, 0);
    EXPECT_TRUE(clicks.empty());
}

}  // namespace
