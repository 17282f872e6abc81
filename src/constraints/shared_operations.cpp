/*
 * Implements operations that constraint kinds have in common, working on the Python relation
 * attribute fetched by relation_of. Equality compares relations directly, while the hash goes
 * through hashable_form first.
 */
#include "constraints/shared_operations.h"

namespace plovarix {

nb::object relation_of(nb::handle constraint) { return constraint.attr("relation"); }

nb::object joined_texts(nb::handle items, const char *separator) {
    nb::list texts;
    for (nb::handle item : items)
        texts.append(nb::str(item));
    return steal_checked(PyUnicode_Join(python_str(separator).ptr(), texts.ptr()));
}

nb::object literals_text(nb::handle self) { return joined_texts(relation_of(self), " "); }

nb::object literal_count(nb::handle self) { return nb::int_(nb::len(relation_of(self))); }

// A repeated variable stays repeated: literals 1, -2 and 2 give [1, 2, 2].
nb::object literal_variables(nb::handle self) {
    nb::list vars;
    for (nb::handle lit : relation_of(self))
        vars.append(absolute(lit));
    return vars;
}

nb::object reifies_to_none(nb::handle, nb::handle, nb::handle, nb::handle) { return nb::none(); }

nb::object generates_none(nb::handle, nb::handle, nb::handle) { return nb::none(); }

nb::object same_kind_equals(nb::handle self, nb::handle other) {
    int same_kind = PyObject_IsInstance(other.ptr(), (PyObject *) Py_TYPE(self.ptr()));
    // A status of -1 means the instance check raised, and would pass as true if it were not caught
    // here.
    check_status(same_kind);
    return nb::bool_(same_kind && relation_of(self).equal(relation_of(other)));
}

static nb::object hashable_form(nb::object relation) {
    if (PyList_Check(relation.ptr()))
        return steal_checked(PySequence_Tuple(relation.ptr()));
    // A frozenset hashes by content and not by insertion order, so equal sets give equal hashes.
    if (PySet_Check(relation.ptr()) && !PyFrozenSet_Check(relation.ptr()))
        return steal_checked(PyFrozenSet_New(relation.ptr()));
    return relation;
}

nb::object kind_and_relation_hash(nb::handle self) {
    // The class is part of the pair so that the same relation in two different kinds normally
    // hashes differently.
    nb::object pair = nb::make_tuple(nb::handle((PyObject *) Py_TYPE(self.ptr())),
                                     hashable_form(relation_of(self)));
    Py_hash_t h = PyObject_Hash(pair.ptr());
    if (h == -1)
        throw nb::python_error();
    return steal_checked(PyLong_FromSsize_t(h));
}

}  // namespace plovarix
