// The settings of the PB back ends and the checks of their record.
#include "compilers/pb/settings.h"

#include "support/class_builder.h"

#include <string_view>

namespace plovarix {
namespace {


[[noreturn]] void refuse(const char *message) { raise(PyExc_ValueError, message); }

// Compares as Python objects, so a fraction counts: 0.5 is above 0.
bool above(nb::handle value, long bound) { return value > nb::int_(bound); }

// The construction checks, in order; the first that fails ends construction.
void check_settings(nb::handle self) {
    if (truthy(self.attr("float_weights")))
        refuse("Float weights not supported for a PbGenerator");
    if (above(self.attr("alpha_lb"), 0))
        refuse("Alpha LB currently not supported in PbGenerator");
    nb::object alpha_ub = self.attr("alpha_ub");
    // Conversion truncates, and the comparison then shows whether anything was lost: 5.5 becomes 5
    // and is refused, while 5.0 equals 5 and passes.
    nb::object whole = steal_checked(PyNumber_Long(alpha_ub.ptr()));
    if (whole.not_equal(alpha_ub))
        refuse("Expected an integer value for alpha_ub for the PB generator");
    // The integer replaces what was given, so later readers of the record get 5, not 5.0.
    self.attr("alpha_ub") = whole;
    if (above(self.attr("weights_lb"), 0))
        refuse("Weights LB currently not supported in PbGenerator");
    if (!truthy(self.attr("minimize_alpha")))
        refuse("Only minimize_alpha is supported in PbGenerator");
    if (!truthy(self.attr("strict_gadget")))
        refuse("Only strict_gadget is supported in PbGenerator");
    // The solution is read back with bounds exactly one apart, alpha - 1 and alpha, so no other
    // gap could be honoured.
    if (self.attr("alpha_gap").not_equal(nb::int_(1)))
        refuse("Only alpha_gap=1 is supported in PbGenerator");
    // None and an empty list both pass.
    if (truthy(self.attr("out_structure_constrs")))
        refuse("Output restrictions not supported yet");
}

void add_checks(ClassBuilder &record) {
    record.instance_attributes({"alpha_ub"}).method({"__post_init__", {"self"}, check_settings});
}

}  // namespace

// The optimising table has `opb_dst_file` just before `pb_solver`; both are positional, so the
// solver's place differs between the back ends.
SettingsTable pb_settings(PbBackend backend) {
    if (backend == PbBackend::optimising)
        return kOptimisingSettings;
    return kDecisionSettings;
}

// `body` has to read its arguments with the table of the same `backend`, or they would land on the
// wrong settings.
FunctionSpec pb_generate_spec(PbBackend backend, NativeBody body) {
    return generate_spec(pb_settings(backend), body, "Compile a gadget for a constraint with a PB solver.");
}

// A seed of 0 still draws the warning, since just None counts as not given.
void check_seed_and_solver(nb::handle seed, nb::handle pb_solver) {
    if (!seed.is_none())
        warn_user("Seed is not yet supported");
    if (!truthy(pb_solver))
        raise(PyExc_Exception, "Missing pb solver");
}

// The decision table serves both back ends: the one setting it lacks, `opb_dst_file`, is placed in
// `generate` and not in the record.
nb::object define_pb_settings_record(const char *owner) {
    return define_settings_record(kDecisionSettings, "plovarix.compilers.pb", owner, add_checks);
}

}  // namespace plovarix
