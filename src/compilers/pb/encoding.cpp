#include "compilers/pb/encoding.h"

#include "compilers/candidates.h"
#include "compilers/pb/interpretations.h"
#include "compilers/pb/opb_writer.h"
#include "compilers/stopping.h"
#include "constraints/shared_operations.h"
#include "constraints/truth_table.h"
#include "core/redundant_pairs.h"
#include "core/variable_registry.h"

#include <algorithm>
#include <array>

namespace plovarix {

int64_t encodable_alpha(const char *name, nb::handle value) {
    if (value > nb::int_(kLargestAlpha))
        raise(PyExc_ValueError, std::string(name) + " " + utf8_str(value) + " is above " +
                                    decimal(kLargestAlpha) +
                                    ", the largest alpha that the PB encoding serves");
    return int64_of(value);
}

namespace {

nb::object integer(int64_t value) { return nb::int_(value); }

// Each candidate's literals, as its relation lists them.
std::vector<Literals> literals_of(nb::handle constrs) {
    std::vector<Literals> out;
    for (nb::handle candidate : constrs) {
        Literals &literals = out.emplace_back();
        for (nb::handle literal : relation_of(candidate))
            literals.push_back(int64_of(literal));
    }
    return out;
}

// Every loop whose length grows with alpha or with the interpretations
// reaches a check point: at the largest alpha one such loop runs for
// seconds, and a stop must end it within a fraction of one. A loop that
// writes a line on each turn checks on each turn.
class Encoder {
public:
    // The variable orders come first: too many variables are refused before
    // any candidate is made, and so is an instance that the variables alone
    // make larger than a PB solver takes; the rest of its size before
    // anything is written.
    Encoder(nb::handle out_file, nb::handle config, GadgetQuestion question)
        : question_(question),
          vars_(gadget_variables(config)),
          all_(vars_.all),
          inputs_(vars_.inputs),
          auxiliaries_(vars_.auxiliaries),
          constrs_(candidates(config)),
          candidates_(all_, constrs_),
          in_constr_(inputs_, nb::make_tuple(config.attr("in_constr"))),
          opb_(out_file) {
        if (truthy(config.attr("refine")))
            restrictions_ = redundant_pairs(literals_of(constrs_));
        size_ = checked_size(candidate_count(), restrictions_.size(), Counted::with_candidates);
    }

    nb::object write() {
        number_variables();
        header();
        if (alpha_is_variable())
            alpha_blocks();
        weight_block();
        upper_bound_block();
        lower_bound_block();
        selection_block();
        refinement_lines();
        return nb::make_tuple(vars_map(), constrs_);
    }

private:
    nb::list candidates(nb::handle config) {
        checked_size(0, 0, Counted::before_candidates);
        return candidate_constraints(config.attr("out_constr_family"), vars_.all);
    }

    // The instance's size, refused when a PB solver cannot take it.
    QuestionSize checked_size(uint64_t candidates, uint64_t refinement_lines, Counted counted) const {
        QuestionShape shape{unsigned(inputs_.size()), unsigned(auxiliaries_.size()), candidates};
        QuestionSize size = pb_instance_size(shape, alpha_is_variable(), question_.alpha, refinement_lines);
        refuse_oversized("the instance", "a PB solver", size, counted);
        return size;
    }

    // Each internal name with its number, in numbering order.
    nb::dict vars_map() const {
        nb::dict out;
        for (uint64_t x = 1; x <= registry_.size(); ++x) {
            check_on_turn(x);
            nb::object number = steal_checked(PyLong_FromUnsignedLongLong(x));
            check_status(PyDict_SetItem(out.ptr(), python_str(registry_.name(x)).ptr(), number.ptr()));
        }
        return out;
    }

    bool alpha_is_variable() const { return question_.kind == Alpha::chosen_by_the_solver; }
    size_t candidate_count() const { return candidates_.size(); }
    size_t aux_count() const { return auxiliaries_.size(); }

    // Whether the input part of interpretation `index` of all variables
    // satisfies the input constraint.
    bool input_satisfied(uint64_t index) const {
        return TruthTable::Row(in_constr_, index >> aux_count()).is_true(0);
    }

    // Every variable is numbered before the header is written, in the order
    // in which the lines first use it, so that the header declares exactly
    // the variables the instance uses: not-selected markers coincide where
    // the input constraint lists a variable twice.
    void number_variables() {
        // Room for the names of all but very large instances at once.
        registry_.reserve((size_t) std::min<Count>(size_.variables, Count(1) << 22));
        // Each alpha indicator is announced on standard error.
        if (alpha_is_variable())
            for (int64_t k = 0; k <= question_.alpha; ++k) {
                check_for_stop();
                uint64_t x = registry_.alpha(k);
                print_error_line(std::string(registry_.name(x)) + " -> " + decimal((int64_t) x));
            }
        for (size_t i = 0; i < candidate_count(); ++i)
            for (int64_t k = 0; k <= question_.alpha; ++k) {
                check_on_turn(k);
                registry_.weight(i, k);
            }
        InterpretationText input_part(all_, vars_.inputs), auxiliary_part(all_, vars_.auxiliaries);
        released_.reserve(all_.interpretation_count());
        for (uint64_t index = 0; index < all_.interpretation_count(); ++index) {
            check_on_turn(index);
            released_.push_back(registry_.not_selected(input_part.of(index), auxiliary_part.of(index)));
        }
        InterpretationText input_text(inputs_), auxiliary_text(auxiliaries_);
        std::vector<std::string> extensions;
        for (uint64_t b = 0; b < auxiliaries_.interpretation_count(); ++b) {
            check_on_turn(b);
            extensions.push_back(auxiliary_text.of(b));
        }
        selecting_.reserve(inputs_.interpretation_count() * extensions.size());
        for (uint64_t x = 0; x < inputs_.interpretation_count(); ++x) {
            std::string input = input_text.of(x);
            for (const std::string &extension : extensions) {
                check_on_turn(selecting_.size());
                selecting_.push_back(registry_.not_selected(input, extension));
            }
        }
    }

    void header() {
        opb_.header(decimal((int64_t) registry_.size()), count_text(size_.constraints));

        // The right-hand sides of the bound blocks, for an input part that
        // falsifies (0) or satisfies (1) the input constraint: the bound is
        // alpha, less 1 when falsified.
        nb::object constant = alpha_is_variable() ? integer(0) : integer(question_.alpha);
        for (int satisfied = 0; satisfied < 2; ++satisfied) {
            nb::object bound = constant - integer(1 - satisfied);
            at_most_rhs_[satisfied] = utf8_str(-bound);
            at_least_rhs_[satisfied] = utf8_str(bound);
        }
    }

    // The objective and block "C1": alpha takes exactly one value.
    void alpha_blocks() {
        OpbTerms ones;
        for (int64_t k = 0; k <= question_.alpha; ++k) {
            check_on_turn(k);
            uint64_t x = registry_.alpha(k);
            alpha_terms_.add(k, x);
            negated_alpha_terms_.add(-k, x);
            ones.add(1, x);
        }
        opb_.minimize(alpha_terms_);
        opb_.comment("");
        opb_.comment("C1");
        opb_.equal_to(ones, "1");
    }

    // Block "C2 for ": every candidate takes exactly one weight.
    void weight_block() {
        opb_.comment("");
        weight_terms_.resize(candidate_count());
        negated_weight_terms_.resize(candidate_count());
        for (size_t i = 0; i < candidate_count(); ++i) {
            texts_.push_back(utf8_str(candidates_.constraint(i)));
            opb_.comment({"C2 for ", texts_[i]});
            if (candidates_.is_native(i))
                native_comments_.push_back({OpbWriter::comment_line({"- ", texts_[i], " : 0"}),
                                            OpbWriter::comment_line({"- ", texts_[i], " : 1"})});
            else
                native_comments_.emplace_back();
            OpbTerms ones;
            for (int64_t k = 0; k <= question_.alpha; ++k) {
                check_on_turn(k);
                uint64_t x = registry_.weight(i, k);
                ones.add(1, x);
                weight_terms_[i].add(k, x);
                negated_weight_terms_[i].add(-k, x);
            }
            opb_.equal_to(ones, "1");
        }
    }

    // Block "C3 & C4": no interpretation exceeds the bound of its input part.
    void upper_bound_block() {
        opb_.comment("");
        opb_.comment("C3 & C4");
        InterpretationText interpretation(all_);
        for (uint64_t index = 0; index < all_.interpretation_count(); ++index) {
            check_for_stop();
            opb_.comment(interpretation.of(index));
            bool satisfied = input_satisfied(index);
            parts_.assign({&alpha_terms_});
            TruthTable::Row row(candidates_, index);
            for (size_t i = 0; i < candidate_count(); ++i) {
                bool holds;
                if (candidates_.is_native(i)) {
                    holds = candidates_.holds(i, index);
                    opb_.write(native_comments_[i][holds]);
                } else {
                    nb::object value = row.value(i);
                    holds = truthy(value);
                    opb_.comment({"- ", texts_[i], " : ", utf8_str(value)});
                }
                if (holds)
                    parts_.push_back(&negated_weight_terms_[i]);
            }
            opb_.greater_than(parts_, at_most_rhs_[satisfied]);
        }
    }

    // Block "C5 & C6": an interpretation reaches its bound unless released.
    void lower_bound_block() {
        opb_.comment("");
        opb_.comment("C5 & C6");
        for (uint64_t index = 0; index < all_.interpretation_count(); ++index) {
            check_for_stop();
            lhs_.clear();
            lhs_.add(kLargestAlpha, released_[index]);
            parts_.assign({&lhs_, &negated_alpha_terms_});
            TruthTable::Row row(candidates_, index);
            for (size_t i = 0; i < candidate_count(); ++i)
                if (row.is_true(i))
                    parts_.push_back(&weight_terms_[i]);
            opb_.greater_than(parts_, at_least_rhs_[input_satisfied(index)]);
        }
    }

    // Block "C7": some extension of each input interpretation is selected.
    void selection_block() {
        opb_.comment("C7");
        uint64_t extensions = auxiliaries_.interpretation_count();
        std::string rhs = decimal(1 - (int64_t) extensions);
        for (uint64_t x = 0; x < inputs_.interpretation_count(); ++x) {
            check_for_stop();
            lhs_.clear();
            for (uint64_t b = 0; b < extensions; ++b)
                lhs_.add(-1, selecting_[x * extensions + b]);
            opb_.greater_than(lhs_, rhs);
        }
    }

    // At least one candidate of each restricted pair keeps the weight 0.
    void refinement_lines() {
        for (auto [first, second] : restrictions_) {
            check_for_stop();
            lhs_.clear();
            lhs_.add(1, registry_.weight(first, 0));
            lhs_.add(1, registry_.weight(second, 0));
            opb_.greater_than(lhs_, "1");
        }
    }

    GadgetQuestion question_;
    GadgetVariables vars_;
    VariableOrder all_, inputs_, auxiliaries_;
    nb::list constrs_;
    TruthTable candidates_, in_constr_;
    std::vector<std::pair<size_t, size_t>> restrictions_;
    QuestionSize size_;
    OpbWriter opb_;
    VariableRegistry registry_;
    // The not-selected markers of each interpretation of all variables (C5
    // & C6), and of each input interpretation's extensions (C7).
    std::vector<uint64_t> released_, selecting_;

    std::string at_most_rhs_[2], at_least_rhs_[2];
    std::vector<std::string> texts_;
    // A natively evaluated candidate's two comment lines, false and true.
    std::vector<std::array<nb::object, 2>> native_comments_;
    // Each indicator family's terms, rendered once: every bound line reuses them.
    OpbTerms alpha_terms_, negated_alpha_terms_;
    std::vector<OpbTerms> weight_terms_, negated_weight_terms_;
    OpbTerms lhs_;
    std::vector<const OpbTerms *> parts_;
};

}  // namespace

nb::object write_gadget_instance(nb::handle out_file, nb::handle config, GadgetQuestion question) {
    return Encoder(out_file, config, question).write();
}

}  // namespace plovarix
