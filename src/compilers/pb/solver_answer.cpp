#include "compilers/pb/solver_answer.h"

#include <string>
#include <string_view>

namespace plovarix {
namespace {

// A sign or none, then decimal digits, white space around them allowed.
nb::object objective_value(std::string_view value) {
    nb::object stripped = str_of(value).attr("strip")();
    std::string digits = utf8(stripped);
    size_t start = !digits.empty() && (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
    bool valid = digits.size() > start &&
                 digits.find_first_not_of("0123456789", start) == std::string::npos;
    if (!valid)
        raise(PyExc_ValueError, "invalid objective value in the solver's answer: " + repr_of(str_of(value)));
    return steal_checked(PyLong_FromString(digits.c_str(), nullptr, 10));
}

// Each literal "x3" or "-x3" sets its variable, named without any "-".
void add_literals(nb::dict solution, std::string_view value) {
    while (!value.empty()) {
        size_t end = value.find(' ');
        std::string_view piece = value.substr(0, end);
        if (!piece.empty()) {
            std::string name;
            for (char c : piece)
                if (c != '-')
                    name += c;
            solution[str_of(name)] = nb::bool_(piece[0] != '-');
        }
        if (end == std::string_view::npos)
            break;
        value.remove_prefix(end + 1);
    }
}

}  // namespace

nb::object parse_solver_answer(nb::handle output) {
    nb::object status = nb::none(), opt = nb::none(), solution = nb::none();
    for (nb::handle line : output.attr("splitlines")()) {
        std::string text = utf8(line.attr("strip")());
        size_t blank = text.find(' ');
        if (blank == std::string::npos)
            continue;
        std::string_view key = std::string_view(text).substr(0, blank);
        std::string_view value = std::string_view(text).substr(blank + 1);
        if (key == "s") {
            status = str_of(value);
        } else if (key == "o") {
            opt = objective_value(value);
        } else if (key == "v") {
            if (solution.is_none())
                solution = nb::dict();
            add_literals(nb::borrow<nb::dict>(solution), value);
        }
    }
    return nb::make_tuple(status, opt, solution);
}

}  // namespace plovarix
