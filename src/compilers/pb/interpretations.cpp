/*
 * Turns the number of an interpretation into its map from variables to 0 or 1, either as text or
 * as Python objects. For text, the constructor works out each key and bit position once, so that
 * rendering an index is only shifting and appending. The list of maps goes through VariableOrder
 * instead and shares nothing with the text form but the order itself.
 */
#include "compilers/pb/interpretations.h"

#include "compilers/pb/pb_module.h"
#include "compilers/stopping.h"
#include "support/class_builder.h"

namespace plovarix {

// The first position of `order` is the highest bit of an index. For the order 5, 7, 5 the last
// positions are 2 and 1, so the shifts are 0 for 5 and 1 for 7, and index 6 (binary 110) reads {5:
// 0, 7: 1}.
InterpretationText::InterpretationText(const VariableOrder &order, nb::handle kept) {
    // A dict keeps the first position's place and the last position's value.
    nb::dict last_position;
    for (size_t i = 0; i < order.size(); ++i)
        last_position[order.variable(i)] = nb::int_(i);
    for (auto [variable, position] : last_position) {
        // Leaving a variable out drops its entry but not its bit: shifts still count from the
        // whole order, so texts with different `kept` lists can be made from one index.
        if (kept.is_valid() && !contains(kept, variable))
            continue;
        size_t i = nb::cast<size_t>(position);
        entries_.push_back({utf8_repr(variable) + ": ", unsigned(order.size() - 1 - i)});
    }
}

// Adds to what `out` already holds; with no entries the text is {}.
void InterpretationText::append(std::string &out, uint64_t index) const {
    out += '{';
    for (size_t e = 0; e < entries_.size(); ++e) {
        if (e > 0)
            out += ", ";
        out += entries_[e].key;
        out += char('0' + ((index >> entries_[e].shift) & 1));
    }
    out += '}';
}

std::string InterpretationText::of(uint64_t index) const {
    std::string out;
    append(out, index);
    return out;
}

namespace {

nb::object interpretations(nb::handle variables) {
    VariableOrder order(variables);
    nb::list all;
    // Twenty variables make a million maps: a check point on each.
    for (uint64_t index = 0; index < order.interpretation_count(); ++index) {
        check_for_stop();
        all.append(order.assignment(index));
    }
    return all;
}

}  // namespace

nb::object define_interpretations(nb::handle module) {
    return define_function(module, {"_interpretations", {"variables"}, interpretations, nullptr,
                                    {declared("variables", "Sequence[int]"),
                                     declared("return", "List[_Interpretation]")}});
}

}  // namespace plovarix
