// PbPlovarix: one optimisation instance, whose optimum is the gadget.
#include "compilers/pb/backend_steps.h"
#include "compilers/pb/encoding.h"
#include "compilers/pb/pb_module.h"
#include "compilers/pb/settings.h"
#include "support/class_builder.h"

namespace plovarix {
namespace {

constexpr const char *kOwner = "PbPlovarix";

// alpha_ub as the optimisation encodes it: alpha takes one of the values 0
// to alpha_ub, so there must be one.
int64_t alpha_bound(nb::handle config) {
    nb::object alpha_ub = config.attr("alpha_ub");
    int64_t bound = encodable_alpha("alpha_ub", alpha_ub);
    if (bound < 0)
        raise(PyExc_ValueError, "alpha_ub " + text_of(alpha_ub) + " is below 0: alpha takes a value from 0 to alpha_ub");
    return bound;
}

nb::object generate(const Args &a) {
    GenerateArguments g = generate_arguments(a, /*takes_opb_dst_file=*/true);
    nb::object config = settings_record(g);
    // Refused before any file or directory exists.
    alpha_bound(config);
    check_seed_and_solver(g);
    nb::handle cls = g.cls;
    if (g.opb_dst_file.is_none())
        return in_temporary_directory([&](nb::handle directory) {
            return cls.attr("_generate")(directory / nb::str("formula.opb"), g.pb_solver, config);
        });
    nb::object dst_file = import_from("pathlib", "Path")(g.opb_dst_file);
    return cls.attr("_generate")(dst_file, g.pb_solver, config);
}

nb::object generate_one(const Args &a) {
    nb::handle cls = a[0], dst_file = a[1], pb_solver = a[2], config = a[3];
    SolverAnswer answer = ask_solver(dst_file, pb_solver, [&](nb::handle opb_file) {
        return cls.attr("_to_opb")(opb_file, config);
    });
    if (!has_status(answer, "OPTIMUM FOUND") || answer.opt.is_none() || answer.sol.is_none()) {
        print_line("PB solver: instance not solved correctly");
        return nb::none();
    }
    return cls.attr("_interpret_solution")(config.attr("in_constr"), answer.constrs, answer.opt,
                                           answer.reverse_vars_map, answer.sol);
}

nb::object to_opb(const Args &a) {
    nb::handle out_file = a[1], config = a[2];
    return write_gadget_instance(out_file, config, {/*alpha_is_variable=*/true, alpha_bound(config)});
}

}  // namespace

nb::object define_pb_plovarix() {
    return ClassBuilder("plovarix.compilers.pb", kOwner)
        .doc("Compiles optimal gadgets using a Pseudo Boolean solver")
        .attribute("_Config", define_settings_record(kOwner))
        .class_method({"generate", generate_parameters(true), generate, generate_doc(true),
                       generate_annotations(true)})
        .class_method({"_generate", {"cls", "dst_file", "pb_solver", "config"}, generate_one, nullptr,
                       {declared("dst_file", "PathLike"), declared("pb_solver", "PbSolverWrapper"),
                        declared("config", "_Config"), declared("return", "Optional[Gadget]")}})
        .class_method({"_to_opb", {"cls", "out_file", "config"}, to_opb, nullptr,
                       {declared("out_file", "TextIO"), declared("config", "_Config"),
                        declared("return", "Tuple[Dict[str, int], List[Constraint]]")}})
        .class_method(interpret_solution_operation())
        .build();
}

}  // namespace plovarix
