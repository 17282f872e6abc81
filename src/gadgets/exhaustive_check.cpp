// Gadget.show_assignment_values: the exhaustive check.
//
// Every interpretation of the input variables, and for each every
// interpretation of the auxiliary variables, gets one printed row with the
// weight lost and reached; the verdicts say whether every input
// interpretation reaches exactly its bound and none goes above it.
//
// Rows are computed with native numbers when every output constraint is an
// exact clause and every weight and bound a plain int or float, and with the
// interpreter's own operations otherwise; both give the same table.
#include "constraints/truth_table.h"
#include "gadgets/gadgets.h"
#include "core/number.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace plovarix {
namespace {

// Exactly an int that fits 64 bits or exactly a float; nothing for anything else.
std::optional<Number> number_of(nb::handle obj) {
    if (PyFloat_CheckExact(obj.ptr()))
        return Number::real(PyFloat_AS_DOUBLE(obj.ptr()));
    if (auto v = exact_int64(obj))
        return Number::integer(*v);
    return std::nullopt;
}

const char *const kHeader = "#Assigment #Min-Loss #Max-Gain #SAT/UNSAT";

struct Gadget {
    nb::object in_constr;
    nb::list weights;
    nb::list constraints;
    nb::object bounds;
    nb::object beta;
};

Gadget read(nb::handle self) {
    Gadget g{self.attr("in_constr"), nb::list(), nb::list(), self.attr("bounds"), self.attr("beta")};
    for (nb::handle weighted : self.attr("out_constrs")) {
        g.weights.append(weighted.attr("weight"));
        g.constraints.append(weighted.attr("constraint"));
    }
    return g;
}

// Rows with native numbers, for exact clauses with plain int and float
// weights. Integer sums stay far inside 64 bits.
class NativeRows {
public:
    using Value = Number;
    using Printer = BatchedLines;  // no Python code runs between rows

    static std::optional<NativeRows> of(const Gadget &g, const TruthTable &table) {
        if (!table.all_native() || !PyTuple_CheckExact(g.bounds.ptr()) ||
            PyTuple_GET_SIZE(g.bounds.ptr()) < 2)
            return std::nullopt;
        NativeRows rows;
        uint64_t total = 0;
        constexpr uint64_t kLimit = uint64_t(1) << 60;
        auto take = [&](nb::handle obj) -> std::optional<Number> {
            auto n = number_of(obj);
            if (n && !n->is_real())
                total += std::min(n->magnitude(), kLimit);
            return n;
        };
        for (nb::handle w : g.weights) {
            auto n = take(w);
            if (!n)
                return std::nullopt;
            if (n->is_real() && rows.first_real_ == SIZE_MAX)
                rows.first_real_ = rows.integers_.size();
            rows.integers_.push_back(n->is_real() ? 0 : n->as_integer());
            rows.reals_.push_back(n->as_real());
        }
        auto beta = take(g.beta);
        auto low = take(PyTuple_GET_ITEM(g.bounds.ptr(), 0));
        auto high = take(PyTuple_GET_ITEM(g.bounds.ptr(), 1));
        if (!beta || !low || !high || total >= kLimit)
            return std::nullopt;
        rows.first_real_ = std::min(rows.first_real_, rows.integers_.size());
        rows.any_real_ = rows.first_real_ < rows.integers_.size();
        rows.beta_ = *beta;
        rows.bounds_[0] = *low;
        rows.bounds_[1] = *high;
        return rows;
    }

    Value bound(bool satisfied) const { return bounds_[satisfied]; }

    // The sum of weight times truth value from left to right, as the
    // interpreter adds it: an integer until the first real weight, whatever
    // its truth value, turns it into a real; later integers are added as
    // reals.
    Value value(const TruthTable &table, uint64_t index) const {
        int64_t integer = 0;
        for (size_t c = 0; c < first_real_; ++c)
            integer += integers_[c] * (int64_t) table.holds(c, index);
        if (!any_real_)
            return Number::integer(integer);
        return Number::real(real_sum((double) integer, table, index));
    }

    Value loss(Value value) const { return beta_ - value; }
    static void append(std::string &out, Value v) { v.append_text(out); }
    static bool above(Value value, Value bound) { return value.greater_than(bound); }
    static bool close(Value value, Value bound) { return value.close_to(bound); }

private:
    // Kept out of line, so that the sum stays in a register.
    [[gnu::noinline]] double real_sum(double real, const TruthTable &table, uint64_t index) const {
        for (size_t c = first_real_; c < reals_.size(); ++c)
            real += reals_[c] * (double) table.holds(c, index);
        return real;
    }

    std::vector<int64_t> integers_;
    std::vector<double> reals_;
    size_t first_real_ = SIZE_MAX;
    bool any_real_ = false;
    Number beta_ = Number::integer(0);
    Number bounds_[2] = {Number::integer(0), Number::integer(0)};
};

// Rows with the interpreter's operations, for any kind of constraint and
// number.
class GenericRows {
public:
    using Value = nb::object;
    // A row at a time: the constraints' own code may print in between.
    struct Printer {
        void add(std::string_view line) { print_line(line); }
        void flush() {}
    };

    explicit GenericRows(const Gadget &g) : g_(g), isclose_(import_from("math", "isclose")) {}

    Value bound(bool satisfied) const { return g_.bounds[satisfied ? 1 : 0]; }

    Value value(const TruthTable &table, uint64_t index) const {
        TruthTable::Row row(table, index);
        nb::object sum = nb::int_(0);
        for (size_t c = 0; c < table.size(); ++c)
            sum = sum + g_.weights[c] * row.value(c);
        return sum;
    }

    Value loss(const Value &value) const { return g_.beta - value; }
    static void append(std::string &out, const Value &v) { out += utf8_str(v); }
    static bool above(const Value &value, const Value &bound) { return value > bound; }
    bool close(const Value &value, const Value &bound) const {
        return truthy(isclose_(value, bound));
    }

private:
    const Gadget &g_;
    nb::object isclose_;
};

struct Verdicts {
    bool is_gadget = true;
    bool is_strict = true;
};

template <typename Rows>
Verdicts run_check(const Rows &rows, const TruthTable &input, const TruthTable &output,
               size_t input_count, size_t aux_count) {
    Verdicts v;
    typename Rows::Printer printer;
    printer.add(kHeader);
    const size_t positions = input_count + aux_count;
    std::string tuple_text = "(";
    for (size_t i = 0; i < positions; ++i)
        tuple_text += i + 1 < positions ? "0, " : "0";
    tuple_text += positions == 1 ? ",) " : ") ";
    std::string line;
    for (uint64_t in = 0; in < (uint64_t(1) << input_count); ++in) {
        bool satisfied = TruthTable::Row(input, in).is_true(0);
        typename Rows::Value bound = rows.bound(satisfied);
        bool equality_found = false;
        for (uint64_t ext = 0; ext < (uint64_t(1) << aux_count); ++ext) {
            uint64_t index = (in << aux_count) | ext;
            typename Rows::Value value = rows.value(output, index);
            // The tuple of the row's values: "(0, 1, 1)", "(0,)" or "()".
            line.assign(tuple_text);
            for (size_t i = 0; i < positions; ++i)
                line[1 + 3 * i] = char('0' + ((index >> (positions - 1 - i)) & 1));
            Rows::append(line, rows.loss(value));
            line += ' ';
            Rows::append(line, value);
            line += satisfied ? " SAT" : " UNSAT";
            printer.add(line);
            if (Rows::above(value, bound))
                v.is_gadget = false;
            else if (rows.close(value, bound))
                equality_found = true;
        }
        if (!equality_found)
            (satisfied ? v.is_gadget : v.is_strict) = false;
    }
    printer.flush();
    return v;
}

nb::object sorted_auxiliaries(nb::handle self, nb::handle original_vars) {
    nb::object xvars = steal_checked(PySet_New(self.attr("get_xvars")().ptr()));
    nb::object inputs = steal_checked(PySet_New(original_vars.ptr()));
    nb::object auxs = steal_checked(PyNumber_Subtract(xvars.ptr(), inputs.ptr()));
    nb::list list = list_of(auxs);
    check_status(PyList_Sort(list.ptr()));
    return list;
}

}  // namespace

nb::object show_assignment_values(nb::handle self) {
    Gadget g = read(self);
    nb::list original_vars = list_of(g.in_constr.attr("get_vars")());
    nb::object auxs_vars = sorted_auxiliaries(self, original_vars);

    VariableOrder inputs(original_vars);
    VariableOrder all(original_vars + auxs_vars);
    TruthTable input_table(inputs, nb::make_tuple(g.in_constr));
    TruthTable output_table(all, g.constraints);
    size_t input_count = inputs.size(), aux_count = all.size() - inputs.size();

    Verdicts v;
    if (auto native = NativeRows::of(g, output_table))
        v = run_check(*native, input_table, output_table, input_count, aux_count);
    else
        v = run_check(GenericRows(g), input_table, output_table, input_count, aux_count);
    return nb::make_tuple(nb::bool_(v.is_gadget), nb::bool_(v.is_strict));
}

}  // namespace plovarix
