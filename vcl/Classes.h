// The component model: owners that free what they own, names, events as
// closures, and setting properties by name for the form reader.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vcl/Keys.h"
#include "vcl/System.h"

namespace vcl {

struct FormValue;  // vcl/FormParser.h

// Modifier keys and mouse buttons held during an input event: the bits the
// backends report (vcl/Keys.h), under the library's names.
enum class TShiftStateBit : unsigned {
    ssShift = kShift,
    ssAlt = kAlt,
    ssCtrl = kCtrl,
    ssLeft = kLeftButton,
    ssRight = kRightButton,
    ssMiddle = kMiddleButton,
};
struct TShiftState {
    unsigned bits = 0;
    bool Contains(TShiftStateBit b) const { return (bits & static_cast<unsigned>(b)) != 0; }
};

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

using TNotifyEvent = std::function<void(class TObject* Sender)>;
using TKeyEvent = std::function<void(class TObject* Sender, WORD& Key, TShiftState Shift)>;
// A handler as the form reader binds it: one of the event signatures.
using THandler = std::variant<TNotifyEvent, TKeyEvent>;

// Frees an object the way the library does: BeforeDestruction first (forms
// run their OnDestroy handler there, while the whole object is still alive),
// then the destructor.
void Free(TObject* object);
struct FreeDeleter {
    void operator()(TObject* object) const { Free(object); }
};
template <class T>
using Owned = std::unique_ptr<T, FreeDeleter>;

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    // Throws EInvalidOperation when the owner already has a component of that name.
    void SetName(const std::string& name);

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_.at(index); }
    TComponent* FindComponent(std::string_view name) const;

    // True from the start of the library's destruction of this component.
    bool Destroying() const { return destroying_; }
    void MarkDestroying() { destroying_ = true; }

    // The class name as the form description writes it ("TPanel").
    virtual const char* ClassName() const { return "TComponent"; }

    // Sets a property from the form reader. Returns false when the class has
    // no property of that name; throws EReadError for a value it cannot take.
    virtual bool SetProperty(std::string_view name, const FormValue& value);
    // Binds an event by name. Returns false for an unknown event; throws
    // EReadError when the handler has the wrong signature.
    virtual bool SetEvent(std::string_view name, const THandler& handler);

    // Called by the reader once every property of the component is set.
    virtual void Loaded() {}

private:
    void Insert(TComponent* child);
    void Remove(TComponent* child);

    TComponent* owner_ = nullptr;
    std::string name_;
    std::vector<TComponent*> components_;
    bool destroying_ = false;
};

}  // namespace vcl
