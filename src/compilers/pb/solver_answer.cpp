#include "compilers/pb/solver_answer.h"
#include "compilers/stopping.h"
#include "core/stripped_lines.h"

#include <string>
#include <string_view>

namespace plovarix {
namespace {

// A sign or none, then decimal digits, white space around them allowed.
nb::object objective_value(std::string_view value) {
    nb::object stripped = python_str(value).attr("strip")();
    std::string digits = utf8(stripped);
    size_t start = !digits.empty() && (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
    bool valid = digits.size() > start &&
                 digits.find_first_not_of("0123456789", start) == std::string::npos;
    if (!valid)
        raise(PyExc_ValueError, "invalid objective value in the solver's answer: " + utf8_repr(python_str(value)));
    return steal_checked(PyLong_FromString(digits.c_str(), nullptr, 10));
}

// An answer can run to gigabytes: a check point every so many bytes of it
// lets an interrupt or a stop end the reading at once.
class CheckPoints {
public:
    void at(const char *position) {
        if (position < next_)
            return;
        next_ = position + kStride;
        check_for_stop();
    }

private:
    static constexpr size_t kStride = 1 << 20;
    const char *next_ = nullptr;
};

// Each literal "x3" or "-x3" sets its variable, named without any "-".
void add_literals(nb::handle solution, std::string_view value, CheckPoints &checks) {
    std::string name;
    while (!value.empty()) {
        checks.at(value.data());
        size_t end = value.find(' ');
        std::string_view piece = value.substr(0, end);
        if (!piece.empty()) {
            name.clear();
            for (char c : piece)
                if (c != '-')
                    name += c;
            nb::object truth = nb::bool_(piece[0] != '-');
            check_status(PyDict_SetItem(solution.ptr(), python_str(name).ptr(), truth.ptr()));
        }
        if (end == std::string_view::npos)
            break;
        value.remove_prefix(end + 1);
    }
}

}  // namespace

nb::object parse_solver_answer(nb::handle output) {
    nb::object status = nb::none(), opt = nb::none(), solution = nb::none();
    CheckPoints checks;
    StrippedLines lines(utf8_view(output));
    for (std::string_view text; lines.next(text);) {
        checks.at(text.data());
        size_t blank = text.find(' ');
        if (blank == std::string_view::npos)
            continue;
        std::string_view key = text.substr(0, blank);
        std::string_view value = text.substr(blank + 1);
        if (key == "s") {
            status = python_str(value);
        } else if (key == "o") {
            opt = objective_value(value);
        } else if (key == "v") {
            if (solution.is_none())
                solution = nb::dict();
            add_literals(solution, value, checks);
        }
    }
    return nb::make_tuple(status, opt, solution);
}

}  // namespace plovarix
