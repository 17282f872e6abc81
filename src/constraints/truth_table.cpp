#include "constraints/truth_table.h"

#include "constraints/kinds.h"

#include <climits>

namespace plovarix {

void refuse_too_many_positions() {
    raise(PyExc_OverflowError, "too many variables to enumerate their interpretations");
}

namespace {

// The value of a plain integer that fits, else nothing.
std::optional<long long> plain_int(nb::handle obj) {
    if (!PyLong_CheckExact(obj.ptr()))
        return std::nullopt;
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(obj.ptr(), &overflow);
    if (overflow)
        return std::nullopt;
    return v;
}
}  // namespace

VariableOrder::VariableOrder(nb::handle variables) {
    nb::object seq = steal_checked(PySequence_Fast(variables.ptr(), "variables must be a sequence"));
    Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.ptr());
    if ((size_t) n > kMaxPositions)
        refuse_too_many_positions();
    for (Py_ssize_t i = 0; i < n; ++i)
        variables_.push_back(nb::borrow(PySequence_Fast_GET_ITEM(seq.ptr(), i)));
    for (size_t i = 0; i < variables_.size(); ++i)
        if (auto v = plain_int(variables_[i]))
            bits_[*v] = uint64_t(1) << (size() - 1 - i);
}

nb::dict VariableOrder::assignment(uint64_t index) const { return assignment(index, 0, size()); }

nb::dict VariableOrder::assignment(uint64_t index, size_t first, size_t last) const {
    static PyObject *values[2] = {PyLong_FromLong(0), PyLong_FromLong(1)};
    nb::dict out;
    for (size_t i = first; i < last; ++i)
        check_status(PyDict_SetItem(out.ptr(), variables_[i].ptr(), values[value_at(index, i)]));
    return out;
}

std::optional<uint64_t> VariableOrder::bit_of(long long variable) const {
    auto it = bits_.find(variable);
    if (it == bits_.end())
        return std::nullopt;
    return it->second;
}

std::optional<TruthTable::Mask> TruthTable::mask_of(const VariableOrder &order,
                                                    nb::handle constraint) {
    if (!is_exact_clause(constraint))
        return std::nullopt;
    Mask mask{0, 0};
    for (nb::handle lit : relation_of(constraint)) {
        auto value = plain_int(lit);
        if (!value || *value == 0 || *value == LLONG_MIN)
            return std::nullopt;
        auto bit = order.bit_of(*value < 0 ? -*value : *value);
        if (!bit)
            return std::nullopt;  // a literal over a variable this order lacks
        (*value > 0 ? mask.positive : mask.negative) |= *bit;
    }
    return mask;
}

TruthTable::TruthTable(const VariableOrder &order, nb::handle constraints) : order_(order) {
    nb::object seq = steal_checked(PySequence_Fast(constraints.ptr(), "constraints must be a sequence"));
    Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.ptr());
    for (Py_ssize_t i = 0; i < n; ++i) {
        nb::handle c = PySequence_Fast_GET_ITEM(seq.ptr(), i);
        constraints_.push_back(nb::borrow(c));
        masks_.push_back(mask_of(order, c));
        all_native_ = all_native_ && masks_.back().has_value();
    }
}

nb::handle TruthTable::Row::assignment() {
    if (!assignment_.is_valid())
        assignment_ = table_.order_.assignment(index_);
    return assignment_;
}

nb::object TruthTable::Row::value(size_t c) {
    if (table_.is_native(c))
        return nb::int_(table_.holds(c, index_) ? 1 : 0);
    return table_.constraint(c).attr("get_truth_value")(assignment());
}

bool TruthTable::Row::is_true(size_t c) {
    if (table_.is_native(c))
        return table_.holds(c, index_);
    return truthy(value(c));
}

}  // namespace plovarix
