// Building and freeing the main window: what a damaged build gives, and the
// order in which the window goes at exit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/GameFixture.h"
#include "vcl/Resources.h"

using namespace vcl;

namespace {

// Swaps a built-in resource for other bytes for the length of a test.
class ResourceSwap {
public:
    // What is registered points into the member bytes_, because the parameter is gone once the
    // constructor returns. The swap must therefore outlive the build that reads the resource.
    ResourceSwap(const std::string& name, std::string bytes)
        : name_(name), bytes_(std::move(bytes)) {
        // Looked up before the new bytes are registered; the other way round this would fetch the
        // replacement, and the destructor would put that back.
        original_ = GetResource(name);
        RegisterResource(name, reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size());
    }
    ~ResourceSwap() { RegisterResource(name_, original_.data, original_.size); }

private:
    std::string name_, bytes_;
    ResourceData original_;
};

// Copies by pointer and length, so zero bytes inside a JPEG do not end the string. Being a copy,
// it keeps the original content while a ResourceSwap is in force.
std::string ResourceText(const std::string& name) {
    const ResourceData res = GetResource(name);
    return std::string(reinterpret_cast<const char*>(res.data), res.size);
}

// Starts each test on a fresh headless backend but builds no window: the tests call CreateForm
// themselves, since the build is what they examine.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        auto headless = std::make_unique<HeadlessBackend>();
        backend = headless.get();
        Application->Reset(std::move(headless));
        SetRandomSeed(1);
    }
    void TearDown() override {
        Application->Reset(nullptr);
        // A global, so a stale pointer would carry over into the next test, where a failed build
        // is expected to leave it null.
        Form1 = nullptr;
    }
    // Builds the window and returns the message of what it threw.
    std::string FailureOfCreateForm() {
        try {
            Application->CreateForm(Form1);
        } catch (const Exception& e) {
            EXPECT_EQ(Form1, nullptr) << "the pointer is reset when construction fails";
            EXPECT_EQ(Application->MainForm(), nullptr);
            return e.Message();
        }
        // Reached just when CreateForm did not throw. The failure is recorded without leaving the
        // function, so a string still has to be returned.
        ADD_FAILURE() << "the window was built";
        return "";
    }
    HeadlessBackend* backend = nullptr;
};

TEST_F(Startup, DamagedBuildsGiveClearErrors) {
    const std::string form = ResourceText("TFORM1");
    // Changes the first occurrence. If `from` is absent, replace throws std::out_of_range on npos,
    // so a case cannot go on with an undamaged form.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = form;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    struct Case {
        const char* what;
        std::string resource, bytes, expected;
    };
    const std::string jpeg = ResourceText("BACKGROUND");
    const Case cases[] = {
        {"background cut in half", "BACKGROUND", jpeg.substr(0, jpeg.size() / 2),
         "Picture.Data of Image2"},
        {"background not a picture", "BACKGROUND", "not a picture at all",
         "Picture.Data of Image2"},
        {"tile strip damaged", "TILES", "BM", "ImageList1"},
        {"form cut short", "TFORM1", form.substr(0, form.find("  object Panel1")), "missing 'end'"},
        {"unknown property", "TFORM1", replaced("Stretch = True", "Strech = True"), "Strech"},
        {"unknown handler", "TFORM1", replaced("OnTimer = Timer1Timer", "OnTimer = Timer2Timer"),
         "Timer2Timer"},
        {"missing component", "TFORM1", replaced("object Bevel4: TBevel", "object Bevel5: TBevel"),
         "Bevel5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one pass, so the original is back before the next case. The application is not
        // reset in between: later cases also build after earlier failures.
        ResourceSwap swap(c.resource, c.bytes);
        const std::string message = FailureOfCreateForm();
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        if (c.resource == "TFORM1") {
            EXPECT_NE(message.find("line "), std::string::npos) << message;
        }
    }
}

TEST_F(Startup, MissingFormDescriptionIsNamed) {
    const ResourceData original = GetResource("TFORM1");
    UnregisterResource("TFORM1");
    const std::string message = FailureOfCreateForm();
    RegisterResource("TFORM1", original.data, original.size);
    EXPECT_NE(message.find("TFORM1"), std::string::npos) << message;
}

TEST_F(Startup, BuildingTheWindowBeforeASeedIsHandedInSaysWhatToCall) {
    ForgetRandomSeed();
    const std::string message = FailureOfCreateForm();
    EXPECT_NE(message.find("SetRandomSeed"), std::string::npos) << message;
    SetRandomSeed(1);
    Application->CreateForm(Form1);
    EXPECT_NE(Form1, nullptr) << "with a seed handed in the window is built";
}

TEST_F(Startup, ErrorBoxOfStartupCarriesTheTitle) {
    try {
        // Destroyed by unwinding before the handler below runs, so the background is already
        // restored when the box is shown.
        ResourceSwap swap("BACKGROUND", "garbage");
        Application->CreateForm(Form1);
        FAIL() << "built";
    } catch (const Exception& e) {
        // No user is there to press a button, so the box is answered from its own callback.
        backend->OnBoxShown = [&](const HeadlessBackend::Box&) { backend->AnswerBox(); };
        Application->ShowException(e);
    }
    ASSERT_EQ(backend->Boxes().size(), 1u);
    EXPECT_EQ(backend->Boxes()[0].caption, Application->Title());
    EXPECT_EQ(backend->Boxes()[0].flags, MB_ICONERROR);
    EXPECT_FALSE(Application->Title().empty());
}

TEST_F(Startup, ExitHidesTheWindowThenRunsFormDestroyThenFreesControls) {
    Application->CreateForm(Form1);
    TForm1* form = Form1;
    form->Show();
    Application->ProcessMessages();
    const WindowId window = form->WindowHandle();
    // Without this, the visibility check in the handler would pass for a window that was never
    // shown.
    ASSERT_TRUE(backend->GetWindow(window).visible);

    bool ran = false;
    const TNotifyEvent original = form->OnDestroy;
    // Wraps the form's own handler and calls it last, because that handler frees the cells counted
    // here: 30 rows of 20 make 600. The captured locals are still alive, as Done runs inside this
    // test.
    form->OnDestroy = [&, original](TObject* sender) {
        ran = true;
        EXPECT_FALSE(backend->GetWindow(window).visible) << "hidden first";
        EXPECT_EQ(form->Panel1->ControlCount(), 600) << "cells still there";
        EXPECT_NE(form->ImageList1, nullptr);
        EXPECT_EQ(form->ImageList1->Count(), 8) << "components still there";
        EXPECT_EQ(Application->MainForm(), form);
        original(sender);
    };
    Application->Done();  // the clean-up that runs at exit
    // The checks in the handler prove nothing if it is not called.
    EXPECT_TRUE(ran);
    EXPECT_EQ(Application->ComponentCount(), 0);
}

TEST_F(Startup, CloseEndsTheLoopWithNoQuestion) {
    Application->CreateForm(Form1);
    Form1->Show();
    backend->Close(Form1->WindowHandle());
    Application->ProcessMessages();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(backend->Boxes().empty()) << "nothing asks";
}

}  // namespace
