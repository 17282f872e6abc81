// PbDecisionPlovarix: one decision instance per whole alpha, upwards, until
// one yields a gadget.
#include "compilers/pb/encoding.h"
#include "compilers/pb/instance_directory.h"
#include "core/opb_text.h"
#include "compilers/pb/pb_module.h"
#include "compilers/pb/query.h"
#include "compilers/pb/settings.h"
#include "compilers/pb/solution.h"
#include "support/class_builder.h"
#include "support/interpreter_exit.h"

namespace plovarix {
namespace {

constexpr const char *kOwner = "PbDecisionPlovarix";

// The values queried: from the lower bound truncated toward zero, but never
// below 0 (no gadget has a negative alpha), up to alpha_ub, but never above
// the largest alpha the encoding serves.
nb::object search(nb::handle cls, nb::handle pb_solver, nb::handle config, nb::handle directory) {
    // Python's int() conversion: 2.7 starts the search at 2, and -0.5 at 0.
    nb::object lb = steal_checked(PyNumber_Long(config.attr("alpha_lb").ptr()));
    nb::object ub = config.attr("alpha_ub");
    nb::object zero = nb::int_(0), largest = nb::int_(kLargestAlpha);
    // The sign is tested on the Python integer, so a negative bound of any size becomes 0 without
    // being converted to 64 bits.
    int64_t first = lb < zero ? 0 : int64_of(lb);
    // An empty range, such as 5 to 3, ends here with None, before the check for a capped range can
    // raise.
    if (ub < nb::int_(first))
        return nb::none();
    // Compared as Python objects too: an upper bound beyond the largest alpha is replaced, never
    // converted.
    bool capped = ub > largest;
    int64_t last = capped ? kLargestAlpha : int64_of(ub);
    // Upward order makes the first gadget found the one with the smallest alpha that the solver
    // answered SATISFIABLE.
    for (int64_t alpha = first; alpha <= last; ++alpha) {
        nb::object path = directory / python_str("formula_" + decimal(alpha) + ".opb");
        nb::object gadget = cls.attr("_generate")(path, pb_solver, config, nb::int_(alpha));
        // Its answer is read: a long search keeps one instance on disk, not all.
        path.attr("unlink")(nb::arg("missing_ok") = true);
        if (!gadget.is_none())
            return gadget;
    }
    // With the range cut short, finding nothing does not settle the alphas up to alpha_ub, so this
    // raises where a fully searched range gives None. It also raises, without a query, when the
    // lower bound already exceeds the largest alpha.
    if (capped)
        raise(PyExc_ValueError, "No gadget with alpha up to " + decimal(kLargestAlpha) +
                                    ", the largest alpha that the PB encoding serves");
    return nb::none();
}

nb::object generate(nb::handle cls, RestArguments arguments) {
    // Declared first, so it is destroyed last and covers the settings, the checks and the whole
    // search.
    CompileUnderWay compile;
    SettingValues<kDecisionSettings> settings(arguments);
    nb::object config = settings_record(cls, settings);
    nb::handle pb_solver = settings.get<"pb_solver">();
    // Checked before the directory is made, so a rejected setting leaves no instance behind.
    check_seed_and_solver(settings.get<"seed">(), pb_solver);
    return in_instance_directory(
        [&](nb::handle directory) { return search(cls, pb_solver, config, directory); });
}

// One query: _to_opb writes the instance, the solver answers it, and _interpret_solution turns an
// accepted answer into a gadget. Any status but SATISFIABLE, or a missing solution, gives None,
// and the search moves on to the next alpha.
nb::object generate_one(nb::handle cls, nb::handle dst_file, nb::handle pb_solver, nb::handle config,
                        nb::handle alpha) {
    SolverAnswer answer = ask_solver(dst_file, pb_solver, [&](nb::handle opb_file) {
        return cls.attr("_to_opb")(opb_file, alpha, config);
    });
    // A decision instance has no objective: "o" lines play no part.
    if (!answer.has_status("SATISFIABLE") || answer.sol.is_none())
        return nb::none();
    // The alpha of the query is passed on, not a value from the solver: alpha 3 gives the gadget
    // the bounds (2, 3).
    return cls.attr("_interpret_solution")(config.attr("in_constr"), answer.constrs, alpha,
                                           answer.reverse_vars_map, answer.sol);
}

nb::object to_opb(nb::handle /*cls*/, nb::handle out_file, nb::handle alpha, nb::handle config) {
    return write_gadget_instance(out_file, config, {Alpha::fixed, encodable_alpha("alpha", alpha)});
}

}  // namespace

// The steps _generate, _to_opb and _interpret_solution are looked up by name on cls, so the names
// registered here must match those calls, and a subclass can override a step.
nb::object define_pb_decision_plovarix() {
    return ClassBuilder("plovarix.compilers.pb", kOwner)
        .doc("Compiles an optimal gadget using iterative SAT/UNSAT queries to a PB solver.")
        .attribute("_Config", define_pb_settings_record(kOwner))
        .class_method(pb_generate_spec(PbBackend::decision, generate))
        .class_method({"_generate", {"cls", "dst_file", "pb_solver", "config", "alpha"}, generate_one,
                       nullptr,
                       {declared("dst_file", "PathLike"), declared("pb_solver", "PbSolverWrapper"),
                        declared("config", "_Config"), declared("alpha", "int"),
                        declared("return", "Optional[Gadget]")}})
        .class_method({"_to_opb", {"cls", "out_file", "alpha", "config"}, to_opb, nullptr,
                       {declared("out_file", "TextIO"), declared("alpha", "int"), declared("config", "_Config"),
                        declared("return", "Tuple[Dict[str, int], List[Constraint]]")}})
        .class_method(interpret_solution_operation())
        .build();
}

}  // namespace plovarix
