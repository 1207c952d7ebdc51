// Building a form from its description: creating the components in file
// order, setting their properties by name, filling the form's published
// component members and binding events to its handlers by name.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "vcl/Forms.h"
#include "vcl/Strings.h"

namespace vcl {

// What a form class publishes: component members and event handlers by
// name. Names are identifiers of the description's language, which ignores
// case: "timer1timer" binds Timer1Timer.
struct TFormBindings {
    std::map<std::string, std::function<void(TComponent*)>, NoCaseLess> members;
    std::map<std::string, THandler, NoCaseLess> handlers;

    template <class Form, class T>
    void Member(const char* name, T* Form::*field, Form* form) {
        members[name] = [form, field, name = std::string(name)](TComponent* component) {
            T* typed = dynamic_cast<T*>(component);
            if (typed == nullptr)
                throw EReadError("the member " + name + " cannot hold a " + component->ClassName());
            form->*field = typed;
        };
    }
    template <class Form>
    void Handler(const char* name, void (Form::*method)(TObject*), Form* form) {
        handlers[name] = TNotifyEvent([form, method](TObject* sender) { (form->*method)(sender); });
    }
    template <class Form>
    void Handler(const char* name, void (Form::*method)(TObject*, WORD&, TShiftState), Form* form) {
        handlers[name] = TKeyEvent([form, method](TObject* sender, WORD& key, TShiftState shift) {
            (form->*method)(sender, key, shift);
        });
    }
};

using TComponentFactory = std::function<TComponent*(TComponent* owner)>;
// Makes a class known to the reader by the name the description uses (in
// any case).
void RegisterComponentClass(const std::string& name, TComponentFactory factory);

// Reads the description stored as a resource; every fault is an EReadError
// (or EResNotFound) whose message names the resource, line and culprit.
void ReadForm(TCustomForm& form, const std::string& resourceName, const TFormBindings& bindings);
void ReadFormText(TCustomForm& form, std::string_view text, const TFormBindings& bindings,
                  const std::string& source = "Form description");

}  // namespace vcl
