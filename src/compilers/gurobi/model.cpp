// GurobiPlovarix._generate_model: the mixed-integer model whose optimal
// solutions are the optimal gadgets of one question.
//
// One weight per distinct candidate, at most alpha. For every input
// assignment and every auxiliary assignment the satisfied weights sum to at
// most the bound (alpha, or alpha minus the gap when the input constraint
// fails); where the bound must be reached, some auxiliary assignment reaches
// it, through selectors (expand_all) or through reified candidates.
//
// A large model takes seconds to build: each turn of a loop that adds to it
// is a check point, which costs nothing beside the turn's calls of the
// optimizer's library.
#include "compilers/candidates.h"
#include "compilers/gurobi/gurobi.h"
#include "compilers/stopping.h"
#include "constraints/kind_registry.h"
#include "constraints/truth_table.h"
#include "support/gurobipy.h"

#include <algorithm>
#include <string>

namespace plovarix {
namespace {

class ModelBuilder {
public:
    ModelBuilder(nb::handle cls, nb::handle config)
        : cls_(cls), config_(config), gb_(gurobipy()), grb_(grb()) {}

    nb::object build();

private:
    void add_alpha();
    void add_weights(nb::handle constrs);
    size_t input_positions();
    void add_bounds(const GadgetVariables &vars, size_t positions);
    nb::object row_sum(const TruthTable &table, uint64_t index);
    void require_bound_by_selectors(nb::handle bound, nb::handle row_sums);
    void require_bound_by_reification(nb::handle bound, nb::handle aux_vars,
                                      nb::handle in_assignment, nb::handle orig_assignment);
    void set_objective();
    void add_restrictions(nb::handle restrictions);
    nb::object nonzero_selector(nb::dict &selectors, nb::handle constraint);
    nb::object exact_weight_selector(nb::dict &selectors, nb::handle weighted);
    nb::object linear_sum(nb::handle terms);

    nb::handle cls_, config_;
    nb::handle gb_, grb_;
    nb::object model_, add_var_, add_constr_;
    nb::object alpha_;
    nb::dict c2w_;
    nb::list out_clauses_, weights_vars_;
    bool float_weights_ = true;
};

// Too many variables, and a model larger than the optimizer takes, are
// refused before anything is built for them: what the variables alone make
// too large before any candidate is made.
nb::object ModelBuilder::build() {
    GadgetVariables vars = gadget_variables(config_);
    size_t positions = input_positions();
    if (positions + nb::len(vars.auxiliaries) > kMaxPositions)
        refuse_too_many_positions();
    QuestionShape shape{unsigned(positions), unsigned(nb::len(vars.auxiliaries)), 0};
    bool expand_all = truthy(config_.attr("expand_all"));
    auto check_size = [&](Counted counted) {
        refuse_oversized("the model", "the optimizer", mip_model_size(shape, expand_all), counted);
    };
    check_size(Counted::before_candidates);
    nb::list constrs = candidate_constraints(config_.attr("out_constr_family"), vars.all);
    shape.candidates = nb::len(constrs);
    check_size(Counted::with_candidates);
    model_ = gb_.attr("Model")();
    add_var_ = model_.attr("addVar");
    add_constr_ = model_.attr("addConstr");
    float_weights_ = truthy(config_.attr("float_weights"));
    add_alpha();
    config_.attr("weights_ub") = config_.attr("alpha_ub");
    add_weights(constrs);
    add_bounds(vars, positions);
    set_objective();
    nb::object restrictions = config_.attr("out_structure_constrs");
    if (truthy(restrictions))
        add_restrictions(restrictions);
    return nb::make_tuple(model_, c2w_, alpha_);
}

void ModelBuilder::add_alpha() {
    alpha_ = add_var_(nb::arg("lb") = config_.attr("alpha_lb"), nb::arg("ub") = config_.attr("alpha_ub"),
                      nb::arg("vtype") = grb_.attr(float_weights_ ? "CONTINUOUS" : "INTEGER"),
                      nb::arg("name") = "Alpha");
}

// A candidate equal to an earlier one gets a new variable, which takes the
// earlier one's place in c2w; the earlier one stays in the model, unused.
void ModelBuilder::add_weights(nb::handle constrs) {
    nb::object lb = config_.attr("weights_lb"), ub = config_.attr("weights_ub");
    nb::object vtype = grb_.attr(float_weights_ ? "SEMICONT" : "SEMIINT");
    for (nb::handle c : constrs) {
        check_for_stop();
        std::string name = "w" + std::to_string(nb::len(c2w_) + 1);
        nb::object w = add_var_(lb, ub, nb::arg("vtype") = vtype, nb::arg("name") = name.c_str());
        c2w_[c] = w;
        add_constr_(comparison(w, alpha_, Py_LE), nb::arg("name") = "EO");
    }
    for (auto [c, w] : c2w_) {
        out_clauses_.append(c);
        weights_vars_.append(w);
    }
}

// The input assignments have get_arity() positions.
size_t ModelBuilder::input_positions() {
    Py_ssize_t arity = PyNumber_AsSsize_t(config_.attr("in_constr").attr("get_arity")().ptr(),
                                          PyExc_OverflowError);
    if (PyErr_Occurred())
        throw nb::python_error();
    return (size_t) std::max<Py_ssize_t>(0, arity);
}

// get_vars() gives the variables of as many input positions as it has
// items, and the values of further positions are dropped.
void ModelBuilder::add_bounds(const GadgetVariables &vars, size_t positions) {
    nb::object in_constr = config_.attr("in_constr");
    size_t valued = std::min(positions, nb::len(vars.inputs));
    size_t dropped = positions - valued;
    size_t auxs = nb::len(vars.auxiliaries);
    nb::list valued_inputs =
        nb::steal<nb::list>(checked(PyList_GetSlice(vars.inputs.ptr(), 0, (Py_ssize_t) valued)));
    nb::list valued_vars = list_of(valued_inputs);
    valued_vars.extend(vars.auxiliaries);

    VariableOrder input_order(valued_inputs);
    nb::list input_constraint;
    input_constraint.append(in_constr);
    TruthTable input_table(input_order, input_constraint);
    VariableOrder full_order(valued_vars);
    TruthTable table(full_order, out_clauses_);

    uint64_t aux_count = uint64_t(1) << auxs;
    nb::object gap = config_.attr("alpha_gap");
    for (uint64_t in_index = 0; in_index < (uint64_t(1) << positions); ++in_index) {
        uint64_t valued_index = in_index >> dropped;
        bool satisfies = TruthTable::Row(input_table, valued_index).is_true(0);
        nb::object bound = satisfies ? alpha_ : alpha_ - gap;
        nb::list row_sums;
        for (uint64_t aux_index = 0; aux_index < aux_count; ++aux_index) {
            check_for_stop();
            nb::object sum = row_sum(table, valued_index << auxs | aux_index);
            add_constr_(comparison(sum, bound, Py_LE));
            row_sums.append(sum);
        }
        if (!satisfies && !truthy(config_.attr("strict_gadget")))
            continue;
        if (truthy(config_.attr("expand_all"))) {
            require_bound_by_selectors(bound, row_sums);
        } else {
            nb::list values;
            for (size_t i = 0; i < positions; ++i)
                values.append(nb::int_((in_index >> (positions - 1 - i)) & 1));
            require_bound_by_reification(bound, vars.auxiliaries, nb::tuple(values),
                                         input_order.assignment(valued_index));
        }
    }
}

// The weights of the candidates that one interpretation satisfies, in one
// expression; a candidate that is not evaluated natively contributes its
// truth value times its weight.
nb::object ModelBuilder::row_sum(const TruthTable &table, uint64_t index) {
    nb::handle one = constant([] { return nb::float_(1.0); });
    nb::list coefficients, terms;
    TruthTable::Row row(table, index);
    for (size_t c = 0; c < table.size(); ++c) {
        if (table.is_native(c)) {
            if (!table.holds(c, index))
                continue;
            coefficients.append(nb::handle(one));
        } else {
            coefficients.append(row.value(c));
        }
        terms.append(weights_vars_[c]);
    }
    return gb_.attr("LinExpr")(coefficients, terms);
}

// One selector per auxiliary assignment: a selector at 0 holds its sum at
// the bound or above, and not all selectors may be 1.
void ModelBuilder::require_bound_by_selectors(nb::handle bound, nb::handle row_sums) {
    size_t n = nb::len(row_sums);
    nb::object selectors = model_.attr("addVars")(n, nb::arg("vtype") = grb_.attr("BINARY"),
                                                  nb::arg("name") = "sel");
    nb::object big = config_.attr("alpha_ub");
    for (size_t i = 0; i < n; ++i) {
        check_for_stop();
        nb::object selector = selectors[nb::int_(i)];
        add_constr_(comparison(row_sums[i], bound - big * selector, Py_GE));
    }
    add_constr_(comparison(selectors.attr("sum")(), nb::int_(n - 1), Py_LE));
}

// Each candidate's product z is its weight when it holds (under the input
// assignment and the auxiliary values of fresh pairs) and 0 otherwise; the
// products must sum to the bound.
void ModelBuilder::require_bound_by_reification(nb::handle bound, nb::handle aux_vars,
                                                nb::handle in_assignment,
                                                nb::handle orig_assignment) {
    nb::object x2gb = cls_.attr("_map_auxs_to_gurobi")(aux_vars, model_, in_assignment);
    nb::object big = config_.attr("weights_ub");
    nb::object zero = nb::float_(0.0), one = nb::int_(1);
    nb::list products;
    for (size_t c = 0; c < nb::len(out_clauses_); ++c) {
        check_for_stop();
        nb::object reification = out_clauses_[c].attr("reify")(x2gb, model_, orig_assignment);
        nb::object z = add_var_(nb::arg("lb") = zero);
        nb::object w = weights_vars_[c];
        add_constr_(comparison(z, big * reification, Py_LE));
        add_constr_(comparison(z, w, Py_LE));
        add_constr_(comparison(z, w - big * (one - reification), Py_GE));
        products.append(z);
    }
    add_constr_(comparison(linear_sum(products), bound, Py_EQ));
}

void ModelBuilder::set_objective() {
    nb::object minimize = grb_.attr("MINIMIZE");
    if (truthy(config_.attr("minimize_alpha")))
        model_.attr("setObjective")(alpha_, minimize);
    else
        model_.attr("setObjective")(linear_sum(weights_vars_) - alpha_, minimize);
}

// Equal items share their selector, within a restriction and across them.
void ModelBuilder::add_restrictions(nb::handle restrictions) {
    nb::handle constraint_kind = constraint_kinds().constraint;
    nb::object at_most = import_from("plovarix.compilers", "AtMostStructureConstraint");
    nb::object at_least = import_from("plovarix.compilers", "AtLeastStructureConstraint");
    nb::dict nonzero_selectors, exact_weight_selectors;
    for (nb::handle restriction : restrictions) {
        check_for_stop();
        nb::list selected;
        for (nb::handle c : restriction.attr("constraints")) {
            if (is_instance(c, constraint_kind))
                selected.append(nonzero_selector(nonzero_selectors, c));
            else
                selected.append(exact_weight_selector(exact_weight_selectors, c));
        }
        if (is_instance(restriction, at_most)) {
            add_constr_(comparison(gb_.attr("quicksum")(selected), restriction.attr("k"), Py_LE));
        } else if (is_instance(restriction, at_least)) {
            nb::object k = restriction.attr("k");
            print_line(utf8_str(selected) + " " + utf8_str(k));
            add_constr_(comparison(gb_.attr("quicksum")(selected), k, Py_GE));
        }
    }
}

// 1 exactly when the constraint's weight is at least eps: at 0 the weight
// is 0, so that an at-most restriction bounds how many take a weight.
nb::object ModelBuilder::nonzero_selector(nb::dict &selectors, nb::handle constraint) {
    if (contains(selectors, constraint))
        return selectors[constraint];
    nb::object s = add_var_(nb::arg("vtype") = grb_.attr("BINARY"));
    selectors[constraint] = s;
    nb::object w = c2w_[constraint], zero = nb::int_(0);
    add_constr_(comparison(w, config_.attr("eps") * s, Py_GE));
    add_constr_(comparison(s, zero, Py_EQ) >> comparison(w, zero, Py_EQ));
    return s;
}

// The weight of the item's constraint is the item's weight times the
// selector: exactly that weight, or 0.
nb::object ModelBuilder::exact_weight_selector(nb::dict &selectors, nb::handle weighted) {
    nb::object weight = weighted.attr("weight"), constraint = weighted.attr("constraint");
    nb::object key = nb::make_tuple(weight, constraint);
    if (contains(selectors, key))
        return selectors[key];
    nb::object s = add_var_(nb::arg("vtype") = grb_.attr("BINARY"));
    selectors[key] = s;
    add_constr_(comparison(c2w_[constraint], weight * s, Py_EQ));
    return s;
}

// The sum of solver variables with coefficient 1, in one expression.
nb::object ModelBuilder::linear_sum(nb::handle terms) {
    nb::list ones;
    for (size_t i = 0; i < nb::len(terms); ++i)
        ones.append(1.0);
    return gb_.attr("LinExpr")(ones, terms);
}

}  // namespace

nb::object generate_model(nb::handle cls, nb::handle config) { return ModelBuilder(cls, config).build(); }

}  // namespace plovarix
