/*
 * The indicator methods spell a name into the shared buffer name_, and number() then returns the
 * number that name already has or assigns the next one.
 */
#include "core/variable_registry.h"

#include "core/opb_text.h"

namespace plovarix {

uint64_t VariableRegistry::number() {
    auto found = numbers_.find(std::string_view(name_));
    if (found != numbers_.end())
        return found->second;
    uint64_t next = order_.size() + 1;
    auto [entry, added] = numbers_.emplace(name_, next);
    // Points at the map's own key, which stays in place when the map rehashes, so the text is not
    // stored twice.
    order_.push_back(&entry->first);
    return next;
}

void VariableRegistry::reserve(size_t count) {
    numbers_.reserve(count);
    order_.reserve(count);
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
    // The separator keeps the parts "0", "11" distinct from "01", "1".
    name_ += '_';
    name_ += auxiliary_part;
    return number();
}

}  // namespace plovarix
