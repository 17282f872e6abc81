// Initialisation of plovarix.constraints.
#include "constraints/clause.h"
#include "constraints/constraint.h"
#include "constraints/further_kinds.h"
#include "constraints/kind_registry.h"
#include "submodules.h"
#include "support/gurobipy.h"

namespace plovarix {

namespace {

// `from typing import Self`, or from typing_extensions where typing lacks it.
nb::object self_annotation() {
    try {
        return import_from("typing", "Self");
    } catch (nb::python_error &e) {
        // Only a failed import leads to the fallback; any other error goes on to the caller.
        if (!e.matches(PyExc_ImportError))
            throw;
    }
    return import_from("typing_extensions", "Self");
}

}  // namespace

// The order is fixed by dependencies: t must be complete before Constraint and Clause are defined
// from it, Constraint must exist before the kinds built on it, and Parity2 before Cut. The
// registry is filled last, so an error on the way leaves it as it was.
void init_constraints(nb::handle m) {
    m.attr("itertools") = import("itertools");
    ConstraintTypes t;
    t.Any = import_from("typing", "Any");
    t.Dict = import_from("typing", "Dict");
    t.List = import_from("typing", "List");
    t.Sequence = import_from("typing", "Sequence");
    t.Optional = import_from("typing", "Optional");
    t.Iterable = import_from("typing", "Iterable");
    t.Self = self_annotation();
    t.gb = nb::borrow(gurobipy());
    nb::object abc = import_from("abc", "ABC");
    for (auto [name, value] : {std::pair{"Any", t.Any}, {"Dict", t.Dict}, {"List", t.List},
                               {"Sequence", t.Sequence}, {"Optional", t.Optional},
                               {"Iterable", t.Iterable}, {"Self", t.Self}, {"gb", t.gb},
                               {"ABC", abc}})
        m.attr(name) = value;
    m.attr("abstractmethod") = import_from("abc", "abstractmethod");

    // Returning the class leaves one reference with the module and one with the local variable,
    // which the registry can later take over.
    auto bind = [&](const char *name, nb::object cls) {
        m.attr(name) = cls;
        return cls;
    };
    nb::object constraint = bind("Constraint", define_constraint(t, abc));
    nb::object clause = bind("Clause", define_clause(t, constraint));
    bind("CNF", define_cnf(constraint));
    bind("AtMost", define_at_most(constraint));
    nb::object parity2 = bind("Parity2", define_parity2(constraint));
    bind("Parity3", define_parity3(constraint));
    nb::object cut = bind("Cut", define_cut(parity2));
    bind("Clauses", define_clauses(constraint));

    ConstraintKinds &kinds = constraint_kinds();
    // release() hands the local reference to the registry, so the class stays alive even if the
    // module attribute is removed. Py_XSETREF accepts the initial null and drops an earlier class
    // only after the new pointer is in place.
    Py_XSETREF(kinds.constraint, constraint.release().ptr());
    Py_XSETREF(kinds.clause, clause.release().ptr());
    Py_XSETREF(kinds.cut, cut.release().ptr());
}

}  // namespace plovarix
