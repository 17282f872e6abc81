/*
 * Numbers distinct names through a hash table whose slots hold numbers, with the texts kept apart
 * in names_. The public naming methods build a name in the shared name_ buffer, then number()
 * finds or appends it.
 */
#include "core/variable_registry.h"

#include "core/opb_text.h"

namespace plovarix {

// The view points into names_, so registering another name may invalidate it.
std::string_view VariableRegistry::name(uint64_t number) const {
    uint64_t start = number > 1 ? ends_[number - 2] : 0;
    return std::string_view(names_).substr(start, ends_[number - 1] - start);
}

// The probe ends at an empty slot if the name is new, so the table must have one and must not be
// of length zero.
uint32_t &VariableRegistry::slot_of(std::string_view name) {
    size_t mask = slots_.size() - 1;
    for (size_t at = std::hash<std::string_view>()(name) & mask;; at = (at + 1) & mask)
        if (slots_[at] == 0 || this->name(slots_[at]) == name)
            return slots_[at];
}

void VariableRegistry::grow_to(size_t count) {
    size_t length = 16;
    while (length < 2 * count)
        length *= 2;
    if (length <= slots_.size())
        return;
    slots_.assign(length, 0);
    for (uint64_t number = 1; number <= size(); ++number)
        slot_of(name(number)) = (uint32_t) number;
}

uint64_t VariableRegistry::number() {
    // Growth comes before the lookup because it would invalidate the slot reference. With 16
    // slots, the ninth name needs 18, so the table goes to 32.
    if (2 * (size() + 1) > slots_.size())
        grow_to(size() + 1);
    uint32_t &slot = slot_of(name_);
    if (slot == 0) {
        names_ += name_;
        ends_.push_back(names_.size());
        slot = (uint32_t) size();
    }
    return slot;
}

void VariableRegistry::reserve(size_t count) {
    ends_.reserve(count);
    grow_to(count);
}

uint64_t VariableRegistry::alpha(int64_t k) {
    name_.assign("a_");
    name_ += decimal(k);
    return number();
}

uint64_t VariableRegistry::weight(size_t candidate, int64_t k) {
    name_.assign("w_");
    name_ += std::to_string(candidate);
    name_ += '_';
    name_ += decimal(k);
    return number();
}

uint64_t VariableRegistry::not_selected(std::string_view input_part, std::string_view auxiliary_part) {
    name_.assign("ns_");
    name_ += input_part;
    name_ += '_';
    name_ += auxiliary_part;
    return number();
}

}  // namespace plovarix
