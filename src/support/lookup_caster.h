// Conversion of nanobind's lazy lookups (`obj.attr("x")`, `obj[key]`).
//
// An accessor looks its value up only when it is converted, and nanobind
// converts call arguments, list items and tuple items in noexcept code,
// where a failed lookup (a missing attribute, an index out of range) would
// end the process. These casters report the failure as nanobind's own
// casters report theirs: a null handle with the Python error set, which the
// caller then raises as a C++ exception. Every accessor kind gets an
// explicit specialization: a partial one would be as specialized as
// nanobind's caster for all its object types, and ambiguous.
#pragma once

#include "support/interpreter_exit.h"

#include <nanobind/nanobind.h>

// nanobind's casters and accessor policies are internals of nanobind 2.
static_assert(NB_VERSION_MAJOR == 2,
              "lookup_caster.h specialises nb::detail::type_caster for the accessors of nanobind 2: "
              "port it to this nanobind");

namespace nanobind::detail {

template <typename Impl>
struct lookup_caster {
    static constexpr auto Name = const_name("object");
    static handle from_cpp(const accessor<Impl> &lookup, rv_policy, cleanup_list *) noexcept {
        try {
            return handle(lookup.ptr()).inc_ref();
        } catch (abi::__forced_unwind &) {
            plovarix::wait_for_the_process_to_end();
        } catch (python_error &e) {
            e.restore();
        } catch (...) {
            PyErr_SetString(PyExc_SystemError, "an attribute or item lookup failed in C++");
        }
        return handle();
    }
};

#define PLOVARIX_LOOKUP_CASTER(Impl) \
    template <>                      \
    struct type_caster<accessor<Impl>> : lookup_caster<Impl> {};
PLOVARIX_LOOKUP_CASTER(str_attr)
PLOVARIX_LOOKUP_CASTER(obj_attr)
PLOVARIX_LOOKUP_CASTER(str_item)
PLOVARIX_LOOKUP_CASTER(obj_item)
PLOVARIX_LOOKUP_CASTER(dict_item)
PLOVARIX_LOOKUP_CASTER(num_item)
PLOVARIX_LOOKUP_CASTER(num_item_list)
PLOVARIX_LOOKUP_CASTER(num_item_tuple)
#undef PLOVARIX_LOOKUP_CASTER

}  // namespace nanobind::detail
