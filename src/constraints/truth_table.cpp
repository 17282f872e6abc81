/*
 * Prepares a constraint list for evaluation under the interpretations of a variable list.
 * VariableOrder fixes which index bit belongs to which variable; TruthTable then tries to turn
 * each constraint into a bit mask, and a Row answers for one index. Constraints with a mask are
 * decided by bit operations, the others by calling into Python with an assignment dict. The table
 * keeps a reference to its order and a Row to its table, so the order must outlive the table and
 * the table its rows.
 */
#include "constraints/truth_table.h"

#include "constraints/kind_registry.h"
#include "constraints/shared_operations.h"

namespace plovarix {

void refuse_too_many_positions() {
    raise(PyExc_OverflowError, "too many variables to enumerate their interpretations");
}

namespace {

std::vector<nb::object> positions_of(nb::handle variables) {
    nb::object seq = steal_checked(PySequence_Fast(variables.ptr(), "variables must be a sequence"));
    Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.ptr());
    // 62 positions pass and 63 raise OverflowError, which keeps the count 1 << n within 64 bits.
    if ((size_t) n > kMaxPositions)
        refuse_too_many_positions();
    std::vector<nb::object> positions;
    for (Py_ssize_t i = 0; i < n; ++i)
        positions.push_back(nb::borrow(PySequence_Fast_GET_ITEM(seq.ptr(), i)));
    return positions;
}

// Keeps an empty entry for a variable without a number, so that entry i still belongs to position
// i.
std::vector<std::optional<int64_t>> numbers_of(const std::vector<nb::object> &variables) {
    std::vector<std::optional<int64_t>> numbers;
    for (const nb::object &variable : variables)
        numbers.push_back(exact_int64(variable));
    return numbers;
}

}  // namespace

VariableOrder::VariableOrder(nb::handle variables)
    : variables_(positions_of(variables)), bits_(numbers_of(variables_)) {}

nb::dict VariableOrder::assignment(uint64_t index) const { return assignment(index, 0, size()); }

nb::dict VariableOrder::assignment(uint64_t index, size_t first, size_t last) const {
    nb::dict out;
    for (size_t i = first; i < last; ++i)
        check_status(PyDict_SetItem(out.ptr(), variables_[i].ptr(), nb::int_(value_at(index, i)).ptr()));
    return out;
}

// Exact clauses of plain int literals over variables of the order.
std::optional<ClauseMask> TruthTable::mask_of(const VariableOrder &order, nb::handle constraint) {
    if (!is_exact_clause(constraint))
        return std::nullopt;
    Literals literals;
    for (nb::handle lit : relation_of(constraint)) {
        auto value = exact_int64(lit);
        // One unsuitable literal sends the whole clause to the Python path.
        if (!value)
            return std::nullopt;
        literals.push_back(*value);
    }
    return order.bits().mask_of(literals);
}

TruthTable::TruthTable(const VariableOrder &order, nb::handle constraints) : order_(order) {
    nb::object seq = steal_checked(PySequence_Fast(constraints.ptr(), "constraints must be a sequence"));
    Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.ptr());
    for (Py_ssize_t i = 0; i < n; ++i) {
        nb::handle c = PySequence_Fast_GET_ITEM(seq.ptr(), i);
        constraints_.push_back(nb::borrow(c));
        // The mask is taken once, so a later change to the clause's relation does not reach it.
        masks_.push_back(mask_of(order, c));
        all_native_ = all_native_ && masks_.back().has_value();
    }
}

nb::handle TruthTable::Row::assignment() {
    // Built on first need and then reused, so a row of native constraints creates no dict.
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
