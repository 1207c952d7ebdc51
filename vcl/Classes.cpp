#include "vcl/Classes.h"

#include <algorithm>

#include "vcl/Strings.h"

namespace vcl {

void Free(TObject* object) {
    if (object == nullptr) return;
    if (auto* component = dynamic_cast<TComponent*>(object)) {
        if (component->Destroying()) return;  // already on its way out
        component->MarkDestroying();
    }
    object->BeforeDestruction();
    delete object;
}

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner != nullptr) AOwner->Insert(this);
}

TComponent::~TComponent() {
    destroying_ = true;
    // Last created first, as the owner's list is a stack of creations.
    while (!components_.empty()) {
        TComponent* child = components_.back();
        components_.pop_back();
        child->owner_ = nullptr;
        Free(child);
    }
    if (owner_ != nullptr) owner_->Remove(this);
}

void TComponent::Insert(TComponent* child) {
    child->owner_ = this;
    components_.push_back(child);
}

void TComponent::Remove(TComponent* child) {
    auto it = std::find(components_.begin(), components_.end(), child);
    if (it != components_.end()) components_.erase(it);
    child->owner_ = nullptr;
}

void TComponent::SetName(const std::string& name) {
    if (name == name_) return;
    // Names ignore case, so "Timer1" and "TIMER1" cannot both be owned by
    // one owner; a component may still change the case of its own name.
    if (owner_ != nullptr && !name.empty() && !SameText(name, name_) &&
        owner_->FindComponent(name) != nullptr)
        throw EInvalidOperation("A component named " + name + " already exists");
    name_ = name;
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    for (TComponent* c : components_)
        if (SameText(c->name_, name)) return c;
    return nullptr;
}

bool TComponent::SetProperty(std::string_view, const FormValue&) {
    return false;
}
bool TComponent::SetEvent(std::string_view, const THandler&) {
    return false;
}

}  // namespace vcl
