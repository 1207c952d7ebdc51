/*
 * Turns the text description of a form into live components. ReadForm hands the bytes of a
 * resource to ReadFormText, which runs one Reader over them; the parser builds the whole object
 * tree first, so a syntax error surfaces before the form is touched. The Reader then walks the
 * tree depth first, giving each object its name, parent, published member, properties and children
 * before its Loaded call. Faults it finds leave as EReadError with source and line; what was
 * created or set up to then stays in place.
 */
#include "vcl/FormReader.h"

#include <set>

#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/FormParser.h"
#include "vcl/ImgList.h"
#include "vcl/Resources.h"
#include "vcl/StdCtrls.h"

namespace vcl {

namespace {

std::map<std::string, TComponentFactory, NoCaseLess>& Classes() {
    // Built on first use, so a registration made during static initialisation elsewhere already
    // finds the built-in entries here.
    static std::map<std::string, TComponentFactory, NoCaseLess> classes = [] {
        std::map<std::string, TComponentFactory, NoCaseLess> c;
        c["TImage"] = [](TComponent* o) { return new TImage(o); };
        c["TPanel"] = [](TComponent* o) { return new TPanel(o); };
        c["TBevel"] = [](TComponent* o) { return new TBevel(o); };
        c["TLabel"] = [](TComponent* o) { return new TLabel(o); };
        c["TSpeedButton"] = [](TComponent* o) { return new TSpeedButton(o); };
        c["TTimer"] = [](TComponent* o) { return new TTimer(o); };
        c["TImageList"] = [](TComponent* o) { return new TImageList(o); };
        return c;
    }();
    return classes;
}

class Reader {
public:
    Reader(TCustomForm& form, const TFormBindings& bindings, std::string source)
        : form_(form), bindings_(bindings), source_(std::move(source)) {}

    void Read(std::string_view text) {
        FormObject root;
        try {
            root = ParseForm(text);
        } catch (const EReadError& e) {
            // Name the resource the text came from in syntax errors too.
            std::string message = e.Message();
            const std::string generic = "Form description";
            if (message.compare(0, generic.size(), generic) == 0)
                message = source_ + message.substr(generic.size());
            throw EReadError(message);
        }
        // The root object describes the form that already exists instead of making one, so its
        // class has to match.
        if (!SameText(root.className, form_.ClassName()))
            Fail(root.line, "the form is a " + root.className + ", expected " + form_.ClassName());
        Guard(root.line, "name " + root.name, [&] { form_.SetName(root.name); });
        Apply(form_, root);
        for (const FormObject& child : root.children) Create(form_, child);
        form_.Loaded();
        // The counterpart of the member check in Create: without it a published pointer that no
        // object filled would go unnoticed until its first use.
        for (const auto& [name, setter] : bindings_.members)
            if (filled_.count(name) == 0)
                Fail(root.line, "the member " + name + " has no object in the description");
    }

private:
    [[noreturn]] void Fail(int line, const std::string& what) const {
        throw EReadError(source_ + ", line " + std::to_string(line) + ": " + what);
    }

    // Setters know nothing of lines, so their exceptions are rethrown with the line and the
    // culprit in front. What does not derive from Exception, std::bad_alloc for one, passes
    // through as it is.
    template <class F>
    void Guard(int line, const std::string& what, F&& action) {
        try {
            action();
        } catch (const Exception& e) {
            Fail(line, what + ": " + e.Message());
        }
    }

    void Apply(TComponent& component, const FormObject& object) {
        for (const FormProperty& p : object.properties) {
            const std::string where = "property " + p.name + " of " + object.name;
            // Both conditions matter: a property named just "On", or an On... name whose value is
            // no identifier, goes to SetProperty below.
            if (p.name.size() > 2 && p.name.compare(0, 2, "On") == 0 &&
                p.value.kind == FormValue::Kind::Ident) {
                auto handler = bindings_.handlers.find(p.value.text);
                if (handler == bindings_.handlers.end())
                    Fail(p.line, "unknown handler " + p.value.text + " for " + where);
                bool known = false;
                Guard(p.line, where, [&] { known = component.SetEvent(p.name, handler->second); });
                if (!known)
                    Fail(p.line, "unknown event " + p.name + " of " + object.name + " (" +
                                     object.className + ")");
                continue;
            }
            bool known = false;
            Guard(p.line, where, [&] { known = component.SetProperty(p.name, p.value); });
            if (!known)
                Fail(p.line, "unknown property " + p.name + " of " + object.name + " (" +
                                 object.className + ")");
        }
    }

    void Create(TComponent& parent, const FormObject& object) {
        auto factory = Classes().find(object.className);
        if (factory == Classes().end())
            Fail(object.line, "unknown class " + object.className + " of " + object.name);
        // The form is passed as owner however deep the object is nested; nesting decides only the
        // parent.
        TComponent* component = factory->second(&form_);
        Guard(object.line, "name " + object.name, [&] { component->SetName(object.name); });
        // A component that is no TControl gets no parent and may stand under any object.
        if (auto* control = dynamic_cast<TControl*>(component)) {
            auto* container = dynamic_cast<TWinControl*>(&parent);
            if (container == nullptr)
                Fail(object.line,
                     object.name + " cannot lie on " + parent.Name() + ", which holds no controls");
            control->SetParent(container);
        }
        auto member = bindings_.members.find(object.name);
        if (member == bindings_.members.end())
            Fail(object.line, "the form has no member " + object.name);
        // The setter throws when the component's type does not fit the member. It runs before
        // Apply, so code set off by a property already finds the member filled.
        Guard(object.line, object.name, [&] { member->second(component); });
        filled_.insert(object.name);
        Apply(*component, object);
        // Children are finished before their parent's Loaded, so Loaded runs from the innermost
        // objects outwards and last of all for the form.
        for (const FormObject& child : object.children) Create(*component, child);
        Guard(object.line, object.name, [&] { component->Loaded(); });
    }

    // Both references must outlive the Reader, which holds because ReadFormText uses it as a
    // temporary within one call.
    TCustomForm& form_;
    const TFormBindings& bindings_;
    std::string source_;
    std::set<std::string, NoCaseLess> filled_;
};

}  // namespace

void RegisterComponentClass(const std::string& name, TComponentFactory factory) {
    // Registering a name again, in any case, replaces the earlier factory, a built-in one
    // included.
    Classes()[name] = std::move(factory);
}

void ReadFormText(TCustomForm& form, std::string_view text, const TFormBindings& bindings,
                  const std::string& source) {
    Reader(form, bindings, source).Read(text);
}

void ReadForm(TCustomForm& form, const std::string& resourceName, const TFormBindings& bindings) {
    const ResourceData res = GetResource(resourceName);
    // The view takes its length from the resource, so the text needs no terminating null.
    ReadFormText(form, std::string_view(reinterpret_cast<const char*>(res.data), res.size),
                 bindings, "Form description " + resourceName);
}

}  // namespace vcl
