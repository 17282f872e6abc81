// PbPlovarix: one optimisation instance, whose optimum is the gadget.
#include "compilers/pb/encoding.h"
#include "compilers/pb/instance_directory.h"
#include "compilers/pb/pb_module.h"
#include "compilers/pb/query.h"
#include "compilers/pb/settings.h"
#include "compilers/pb/solution.h"
#include "support/class_builder.h"
#include "support/interpreter_exit.h"

namespace plovarix {
namespace {

constexpr const char *kOwner = "PbPlovarix";

// alpha_ub as the optimisation encodes it: alpha takes one of the values 0
// to alpha_ub, so there must be one.
int64_t alpha_bound(nb::handle config) {
    nb::object alpha_ub = config.attr("alpha_ub");
    // The upper limit is tested here, before the sign. An alpha_ub of 0 passes and leaves alpha
    // the single value 0; -1 is refused below.
    int64_t bound = encodable_alpha("alpha_ub", alpha_ub);
    if (bound < 0)
        raise(PyExc_ValueError, "alpha_ub " + utf8_str(alpha_ub) + " is below 0: alpha takes a value from 0 to alpha_ub");
    return bound;
}

nb::object generate(nb::handle cls, RestArguments arguments) {
    CompileUnderWay compile;
    SettingValues<kOptimisingSettings> settings(arguments);
    nb::object config = settings_record(cls, settings);
    // Refused before any file or directory exists.
    alpha_bound(config);
    nb::handle pb_solver = settings.get<"pb_solver">(), opb_dst_file = settings.get<"opb_dst_file">();
    check_seed_and_solver(settings.get<"seed">(), pb_solver);
    // Without a destination the instance lives in a directory that is removed once the lambda
    // returns, so writing, solving and reading the answer all happen inside it. With a destination
    // the file stays.
    if (opb_dst_file.is_none())
        return in_instance_directory([&](nb::handle directory) {
            // Called through `cls`, so a subclass that overrides `_generate` has its own version
            // run.
            return cls.attr("_generate")(directory / python_str("formula.opb"), pb_solver, config);
        });
    nb::object dst_file = import_from("pathlib", "Path")(opb_dst_file);
    return cls.attr("_generate")(dst_file, pb_solver, config);
}

// ask_solver opens `dst_file`, has the lambda write the instance, closes the file and only then
// starts the solver. The answer also carries the candidates and the reversed variable names that
// reading the solution needs.
nb::object generate_one(nb::handle cls, nb::handle dst_file, nb::handle pb_solver, nb::handle config) {
    SolverAnswer answer = ask_solver(dst_file, pb_solver, [&](nb::handle opb_file) {
        return cls.attr("_to_opb")(opb_file, config);
    });
    // All three must hold: a solution with another status may have an alpha that is not the
    // smallest, and the step below needs both the optimum and the assignment. Otherwise the result
    // is None, not an exception.
    if (!answer.has_status("OPTIMUM FOUND") || answer.opt.is_none() || answer.sol.is_none()) {
        print_line("PB solver: instance not solved correctly");
        return nb::none();
    }
    // `constrs` must be the list this very instance was written from, since weight variables are
    // numbered by position in it.
    return cls.attr("_interpret_solution")(config.attr("in_constr"), answer.constrs, answer.opt,
                                           answer.reverse_vars_map, answer.sol);
}

// Checks the bound again, because this method can be called without `generate`. An alpha_ub of 3
// gives four indicators, for 0 to 3, of which the solver picks one.
nb::object to_opb(nb::handle /*cls*/, nb::handle out_file, nb::handle config) {
    return write_gadget_instance(out_file, config, {Alpha::chosen_by_the_solver, alpha_bound(config)});
}

}  // namespace

// The names `_generate` and `_to_opb` registered here are those that the functions above look up
// on `cls`, so they must change together.
nb::object define_pb_plovarix() {
    return ClassBuilder("plovarix.compilers.pb", kOwner)
        .doc("Compiles optimal gadgets using a Pseudo Boolean solver")
        .attribute("_Config", define_pb_settings_record(kOwner))
        .class_method(pb_generate_spec(PbBackend::optimising, generate))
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
