// The operations that several constraint kinds share.
#pragma once

#include "support/python.h"

namespace plovarix {

// `relation`, the one field every kind has.
nb::object relation_of(nb::handle constraint);

// Equality and hash of every kind: equal when the other object is an
// instance of the receiver's class with an equal relation; the hash is that
// of the pair (class, relation), a list relation hashed as a tuple and a set
// as a frozenset, so that equal constraints hash alike.
nb::object same_kind_equals(nb::handle self, nb::handle other);
nb::object kind_and_relation_hash(nb::handle self);

// " ".join(str(item) for item in items), with any separator.
nb::object joined_texts(nb::handle items, const char *separator);

// Operations of the kinds whose relation is a collection of literals: the
// literals joined by blanks, their number, and their variables in order
// (one entry per literal).
nb::object literals_text(nb::handle self);
nb::object literal_count(nb::handle self);
nb::object literal_variables(nb::handle self);

// The operations a kind has but does nothing with: they give None.
nb::object reifies_to_none(nb::handle self, nb::handle x2gb, nb::handle gb_model, nb::handle assignment);
nb::object generates_none(nb::handle cls, nb::handle vars, nb::handle arity);

}  // namespace plovarix
