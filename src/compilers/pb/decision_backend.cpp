// PbDecisionPlovarix: one decision instance per whole alpha, upwards, until
// one yields a gadget.
#include "compilers/pb/backend_steps.h"
#include "compilers/pb/encoding.h"
#include "compilers/pb/opb_writer.h"
#include "compilers/pb/pb_module.h"
#include "compilers/pb/settings.h"
#include "support/class_builder.h"

namespace plovarix {
namespace {

constexpr const char *kOwner = "PbDecisionPlovarix";

int64_t as_int64(nb::handle value) {
    long long v = PyLong_AsLongLong(value.ptr());
    if (v == -1 && PyErr_Occurred())
        throw nb::python_error();
    return v;
}

// The values queried: from the lower bound truncated toward zero, but never
// below 0 (no gadget has a negative alpha), up to alpha_ub, but never above
// the largest alpha the encoding serves.
nb::object search(nb::handle cls, nb::handle pb_solver, nb::handle config, nb::handle directory) {
    nb::object lb = steal_checked(PyNumber_Long(config.attr("alpha_lb").ptr()));
    nb::object ub = config.attr("alpha_ub");
    nb::object zero = nb::int_(0), largest = nb::int_(kLargestAlpha);
    int64_t first = truthy(compare(lb, zero, Py_LT)) ? 0 : as_int64(lb);
    if (truthy(compare(ub, nb::int_(first), Py_LT)))
        return nb::none();
    bool capped = truthy(compare(ub, largest, Py_GT));
    int64_t last = capped ? kLargestAlpha : as_int64(ub);
    for (int64_t alpha = first; alpha <= last; ++alpha) {
        nb::object path = directory / str_of("formula_" + decimal(alpha) + ".opb");
        nb::object gadget = cls.attr("_generate")(path, pb_solver, config, nb::int_(alpha));
        // Its answer is read: a long search keeps one instance on disk, not all.
        path.attr("unlink")(nb::arg("missing_ok") = true);
        if (!gadget.is_none())
            return gadget;
    }
    if (capped)
        raise(PyExc_ValueError, "No gadget with alpha up to " + decimal(kLargestAlpha) +
                                    ", the largest alpha that the PB encoding serves");
    return nb::none();
}

nb::object generate(const Args &a) {
    GenerateArguments g = generate_arguments(a, /*takes_opb_dst_file=*/false);
    nb::object config = settings_record(g);
    check_seed_and_solver(g);
    return in_temporary_directory(
        [&](nb::handle directory) { return search(g.cls, g.pb_solver, config, directory); });
}

nb::object generate_one(const Args &a) {
    nb::handle cls = a[0], dst_file = a[1], pb_solver = a[2], config = a[3], alpha = a[4];
    SolverAnswer answer = ask_solver(dst_file, pb_solver, [&](nb::handle opb_file) {
        return cls.attr("_to_opb")(opb_file, alpha, config);
    });
    // A decision instance has no objective: "o" lines play no part.
    if (!has_status(answer, "SATISFIABLE") || answer.sol.is_none())
        return nb::none();
    return cls.attr("_interpret_solution")(config.attr("in_constr"), answer.constrs, alpha,
                                           answer.reverse_vars_map, answer.sol);
}

nb::object to_opb(const Args &a) {
    nb::handle out_file = a[1], alpha = a[2], config = a[3];
    return write_gadget_instance(out_file, config,
                                 {/*alpha_is_variable=*/false, encodable_alpha("alpha", alpha)});
}

}  // namespace

nb::object define_pb_decision_plovarix() {
    return ClassBuilder("plovarix.compilers.pb", kOwner)
        .doc("Compiles an optimal gadget using iterative SAT/UNSAT queries to a PB solver.")
        .attribute("_Config", define_settings_record(kOwner))
        .class_method({"generate", generate_parameters(false), generate, generate_doc(false),
                       generate_annotations(false)})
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
