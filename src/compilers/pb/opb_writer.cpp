#include "compilers/pb/opb_writer.h"
#include "compilers/stopping.h"
#include "support/interpreter_exit.h"

#include <algorithm>

namespace plovarix {

namespace {

// A line longer than this goes to the stream in slices of it, with a check
// point between two: at the largest alpha a bound line runs to hundreds of
// megabytes, and takes a second to write whole. A plain ASCII line can be
// cut anywhere; the lines that run so long are.
constexpr size_t kSlice = 1 << 22;

// The text object of `size` characters that `fill` writes as UTF-8; plain
// ASCII is copied in as it is, without decoding.
template <class Fill>
nb::object text_object(size_t size, bool ascii, Fill &&fill) {
    // An ASCII object holds one byte per character, so `fill` can write straight into its storage
    // before anyone else holds it. It must write exactly `size` bytes.
    if (ascii) {
        nb::object text = steal_checked(PyUnicode_New((Py_ssize_t) size, 127));
        fill((char *) PyUnicode_1BYTE_DATA(text.ptr()));
        return text;
    }
    // Here `size` counts UTF-8 bytes, not characters: "é" takes two bytes and decodes to one
    // character.
    std::string encoded(size, '\0');
    fill(encoded.data());
    return python_str(encoded);
}

// The pieces run together, and a line feed.
nb::object line_of(std::initializer_list<std::string_view> pieces) {
    // Starts at 1 for the line feed: a header with "3" and "2" takes 13 + 1 + 14 + 1 + 1 = 30
    // bytes.
    size_t size = 1;
    bool ascii = true;
    for (std::string_view piece : pieces) {
        size += piece.size();
        ascii = ascii && is_ascii(piece);
    }
    return text_object(size, ascii, [&](char *at) {
        for (std::string_view piece : pieces)
            at = std::copy(piece.begin(), piece.end(), at);
        *at = '\n';
    });
}

}  // namespace

OpbWriter::OpbWriter(nb::handle stream) : write_(stream.attr("write")) {}

void OpbWriter::write(nb::handle line) { call_that_may_wait(write_, line); }

void OpbWriter::header(std::string_view nvars, std::string_view nconstraints) {
    write(line_of({"* #variable= ", nvars, " #constraint= ", nconstraints}));
}

void OpbWriter::minimize(const OpbTerms &terms) { write(line_of({"min: ", terms.text(), ";"})); }

void OpbWriter::write_line(const ConstraintLine &line) {
    auto [size, ascii] = line.extent();
    if (size <= kSlice || !ascii) {
        write(text_object(size, ascii, [&](char *at) { line.write(at); }));
        return;
    }
    // Each slice is a text object of its own, filled with the pieces as
    // they come.
    nb::object slice;
    char *at = nullptr, *end = nullptr;
    line.pieces([&](std::string_view piece) {
        while (!piece.empty()) {
            if (at == end) {
                if (slice.is_valid()) {
                    write(slice);
                    check_for_stop();
                }
                size_t length = std::min(kSlice, size);
                slice = steal_checked(PyUnicode_New((Py_ssize_t) length, 127));
                at = (char *) PyUnicode_1BYTE_DATA(slice.ptr());
                end = at + length;
                size -= length;
            }
            size_t taken = std::min(piece.size(), size_t(end - at));
            at = std::copy_n(piece.data(), taken, at);
            piece.remove_prefix(taken);
        }
    });
    write(slice);
}

void OpbWriter::greater_than(const OpbTerms &lhs, std::string_view rhs) {
    // A single list becomes a span of one, and the array outlives the call that reads it.
    const OpbTerms *one[] = {&lhs};
    write_line({one, " >= ", rhs});
}

void OpbWriter::equal_to(const OpbTerms &lhs, std::string_view rhs) {
    const OpbTerms *one[] = {&lhs};
    write_line({one, " = ", rhs});
}

nb::object OpbWriter::comment_line(std::initializer_list<std::string_view> text) {
    std::string joined;
    for (std::string_view piece : text)
        joined += piece;
    std::string lines = comment_lines(joined);
    return text_object(lines.size(), is_ascii(lines),
                       [&](char *at) { std::copy(lines.begin(), lines.end(), at); });
}

void OpbWriter::comment(std::initializer_list<std::string_view> text) { write(comment_line(text)); }

}  // namespace plovarix
