// The application object: the program's forms and timers, and the message
// loop that feeds them (Run, ProcessMessages, the nested loops of boxes).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Platform.h"
#include "vcl/Resources.h"
#include "vcl/StartupTrace.h"

namespace vcl {

namespace {
TApplication theApplication;
}  // namespace

TApplication* Application = &theApplication;

// The title is the executable's name without its extension.
TApplication::TApplication() : TComponent(nullptr) {
    title_ = platform::ExecutableTitle();
    if (title_.empty()) title_ = "kirpal";
}

TApplication::~TApplication() {
    Done();
}

void TApplication::SetBackend(std::unique_ptr<Backend> backend) {
    backend_ = std::move(backend);
    if (backend_) backend_->SetLoopWork([this] { return RunDueWork(); });
}

Backend& TApplication::GetBackend() {
    // The class library knows no window system of its own: the program
    // chooses one (OpenProgramBackend, or a HeadlessBackend in tests).
    if (!backend_)
        throw EInvalidOperation(
            "No backend installed: call Application->SetBackend(...) first, with the "
            "program's backend (OpenProgramBackend) or a HeadlessBackend in tests");
    return *backend_;
}

Millis TApplication::Now() {
    return GetBackend().Now();
}

void TApplication::Initialize() {
    GetBackend();
}

void TApplication::Run() {
    static bool cleanupArranged = false;
    if (!cleanupArranged) {
        cleanupArranged = true;
        std::atexit([] { Application->Done(); });
    }
    if (mainForm_ == nullptr) return;
    TraceStartup(StartupStage::FormBuilt);
    mainForm_->Show();
    TraceStartup(StartupStage::Shown);
    while (!terminated_) HandleMessage();
}

void TApplication::DrainBackend() {
    Backend& backend = GetBackend();
    while (auto event = backend.WaitEvent(backend.Now())) queue_.push_back(*event);
}

bool TApplication::TakeMessage(Message& message, const std::set<TTimer*>* skip) {
    DrainBackend();
    if (!NextMessage(message, skip)) return false;
    if (std::holds_alternative<InputEvent>(message)) queue_.pop_front();
    return true;
}

bool TApplication::NextMessage(Message& message, const std::set<TTimer*>* skip) {
    if (!queue_.empty()) {
        message = queue_.front();
        return true;
    }
    return NextWork(message, skip);
}

bool TApplication::NextWork(Message& message, const std::set<TTimer*>* skip) {
    for (TCustomForm* form : forms_)
        if (form->NeedsPaint()) {
            message = form;
            return true;
        }
    if (terminated_) return false;
    const Millis now = Now();
    TTimer* due = nullptr;
    for (TTimer* timer : timers_)
        if (timer->Armed() && timer->Due() <= now && (skip == nullptr || skip->count(timer) == 0) &&
            (due == nullptr || timer->Due() < due->Due()))
            due = timer;
    if (due == nullptr) return false;
    message = due;
    return true;
}

void TApplication::DispatchMessage(const Message& message) {
    struct After {
        TApplication* app;
        ~After() {
            if (app->OnMessageDispatched) app->OnMessageDispatched();
        }
    } after{this};
    if (const auto* event = std::get_if<InputEvent>(&message)) {
        TCustomForm* form = FormOfWindow(event->window);
        if (event->kind == InputKind::Quit) {
            Terminate();
            return;
        }
        if (form == nullptr) return;
        const bool input = event->kind != InputKind::Resize && event->kind != InputKind::Expose;
        InputEvent copy = *event;
        // A modal window takes all input. Clicks for the windows behind it
        // are dropped; their keys are the modal window's, as the keyboard
        // is: a window system may have let the player click the owner
        // active (a Wayland compositor cannot be asked to give the box the
        // keyboard back), and the keys are still meant for the box.
        if (input && !modal_.empty() && form != modal_.back()) {
            TCustomForm* modal = modal_.back();
            const bool key = copy.kind == InputKind::KeyDown || copy.kind == InputKind::KeyUp;
            if (!key || modal == nullptr || !modal->HandleAllocated()) return;
            form = modal;
            copy.window = modal->WindowHandle();
        }
        Dispatch([form, copy] { form->DispatchInput(copy); });
    } else if (auto* const* form = std::get_if<TCustomForm*>(&message)) {
        TCustomForm* f = *form;
        Dispatch([f] { f->PaintInvalid(); });
    } else if (auto* const* timer = std::get_if<TTimer*>(&message)) {
        TTimer* t = *timer;
        Dispatch([t] { t->Tick(); });
    }
}

void TApplication::Dispatch(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const LoopEscape&) {
        throw;
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(Exception(kUnknownError));
    }
}

void TApplication::ProcessMessages() {
    // Each timer ticks at most once per call: a tick that falls due while
    // this call runs waits for the next one, so a yield always returns.
    std::set<TTimer*> ticked;
    Message message;
    bool painted = false;
    for (;;) {
        // A paint takes no input, and the backend was asked just before it.
        // Unless something of ours waits, the call ends without asking
        // again: each asking is a round of the window system's event
        // processing, a few system calls, and work that yields after every
        // cell would pay it twice per cell.
        if (painted && !NextMessage(message, &ticked)) return;
        if (!TakeMessage(message, &ticked)) return;
        painted = std::holds_alternative<TCustomForm*>(message);
        if (auto* const* timer = std::get_if<TTimer*>(&message)) ticked.insert(*timer);
        DispatchMessage(message);
    }
}

void TApplication::HandleMessage() {
    Message message;
    if (TakeMessage(message)) {
        DispatchMessage(message);
        return;
    }
    ++waits_;
    if (auto event = GetBackend().WaitEvent(NextTimerDue())) queue_.push_back(*event);
}

void TApplication::RunUntil(Millis deadline) {
    while (!terminated_ && Now() < deadline) {
        Message message;
        if (TakeMessage(message)) {
            DispatchMessage(message);
            continue;
        }
        auto due = NextTimerDue();
        const Millis until = due ? std::min(*due, deadline) : deadline;
        ++waits_;
        if (auto event = GetBackend().WaitEvent(until)) queue_.push_back(*event);
    }
    // What fell due at the deadline, each timer at most once: a handler slower
    // than its interval would otherwise keep the loop here for ever.
    std::set<TTimer*> ticked;
    Message message;
    while (!terminated_ && TakeMessage(message, &ticked)) {
        if (auto* const* timer = std::get_if<TTimer*>(&message)) ticked.insert(*timer);
        DispatchMessage(message);
    }
}

DueWork TApplication::RunDueWork() {
    std::set<TTimer*> ticked;
    Message message;
    while (backend_ && NextWork(message, &ticked)) {
        if (auto* const* timer = std::get_if<TTimer*>(&message)) ticked.insert(*timer);
        DispatchMessage(message);
    }
    return {NextTimerDue(), terminated_};
}

std::optional<Millis> TApplication::NextTimerDue() const {
    if (terminated_) return std::nullopt;
    std::optional<Millis> next;
    for (TTimer* timer : timers_)
        if (timer->Armed() && (!next || timer->Due() < *next)) next = timer->Due();
    return next;
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    // After the player closed the window nobody is there to answer a box.
    if (terminated_) return IDOK;
    // The window system's own box, where it has them: it runs its own loop
    // and calls RunDueWork from there. Meanwhile the windows behind take no
    // input, as behind the library's box.
    if (GetBackend().Can(kOwnBoxes)) {
        InputTakenBy(nullptr);
        modal_.push_back(nullptr);
        std::optional<int> answer;
        try {
            answer = GetBackend().RunBox({caption, text, flags, BoxOwner()});
        } catch (...) {
            PopModal(nullptr);
            throw;
        }
        PopModal(nullptr);
        if (answer) return *answer;
    }
    Owned<TMessageForm> box(new TMessageForm(text, caption, flags));
    box->ShowModal();
    // One OK button: however the box was answered, the answer is OK.
    return IDOK;
}

WindowId TApplication::BoxOwner() const {
    for (auto it = modal_.rbegin(); it != modal_.rend(); ++it)
        if (*it != nullptr && (*it)->HandleAllocated()) return (*it)->WindowHandle();
    return mainForm_ != nullptr ? mainForm_->WindowHandle() : kNoWindow;
}

TIcon* TApplication::Icon() {
    if (!icon_) {
        icon_.emplace();
        if (HasResource("MAINICON")) {
            const ResourceData res = GetResource("MAINICON");
            icon_->LoadFromData(res.data, res.size);
        }
    }
    return &*icon_;
}

void TApplication::ShowException(const std::exception& e) {
    std::string message = e.what();
    if (!message.empty() && message.back() != '.') message += '.';
    if (backend_ && !terminated_) {
        try {
            MessageBox(message, title_, MB_ICONERROR);
            return;
        } catch (const std::exception&) {
            // No box can be shown: fall back to the terminal below.
        }
    }
    std::fprintf(stderr, "%s: %s\n", title_.c_str(), message.c_str());
    std::fflush(stderr);
}

void TApplication::Done() {
    // Forms first, while the window system is still there to hide them.
    while (ComponentCount() > 0) Free(Components(ComponentCount() - 1));
    queue_.clear();
    modal_.clear();
    backend_.reset();
}

void TApplication::Reset(std::unique_ptr<Backend> backend) {
    Done();
    terminated_ = false;
    mainForm_ = nullptr;
    icon_.reset();
    waits_ = 0;
    SetBackend(std::move(backend));
}

void TApplication::RegisterTimer(TTimer* timer) {
    timers_.push_back(timer);
}

void TApplication::UnregisterTimer(TTimer* timer) {
    timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

void TApplication::RegisterForm(TCustomForm* form) {
    forms_.push_back(form);
}

void TApplication::UnregisterForm(TCustomForm* form) {
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
    modal_.erase(std::remove(modal_.begin(), modal_.end(), form), modal_.end());
    if (mainForm_ == form) mainForm_ = nullptr;
}

TCustomForm* TApplication::FormOfWindow(WindowId id) const {
    for (TCustomForm* form : forms_)
        if (form->WindowHandle() == id && id != kNoWindow) return form;
    return nullptr;
}

void TApplication::InputTakenBy(const TCustomForm* modal) {
    // The windows behind take no input from now on: their hovered controls
    // go back to rest, wherever the pointer is, and a press they saw begin
    // is over, as its release will go to the modal window or nowhere.
    for (TCustomForm* form : forms_)
        if (form != modal) {
            form->EndHover();
            form->CancelPress();
        }
}

void TApplication::PopModal(TCustomForm* form) {
    auto it = std::find(modal_.rbegin(), modal_.rend(), form);
    if (it != modal_.rend()) modal_.erase(std::next(it).base());
}

}  // namespace vcl
