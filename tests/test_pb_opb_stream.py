import io

import pytest

from plovarix.compilers.pb import _OpbStream


class RecordingStream:
    """A text stream that keeps every write apart."""

    def __init__(self):
        self.writes = []

    def write(self, text):
        self.writes.append(text)
        return len(text)


def writer():
    stream = RecordingStream()
    return _OpbStream(stream, 12, 0), stream


def test_the_constructor_writes_the_header_and_keeps_the_stream():
    opb, stream = writer()
    assert stream.writes == ["* #variable= 12 #constraint= 0\n"]
    assert opb.f is stream


@pytest.mark.parametrize("call, line", [
    (lambda o: o.comment(""), "* \n"),
    (lambda o: o.comment("C3 & C4"), "* C3 & C4\n"),
    (lambda o: o.minimize([(0, "x1"), (1, "x2"), (2, "x3")]), "min: +0 x1 +1 x2 +2 x3;\n"),
    (lambda o: o.minimize(iter([(-2, "x1")])), "min: -2 x1;\n"),
    (lambda o: o.minimize([]), "min: ;\n"),
    (lambda o: o.greater_than([(-1, "x4"), (3, "x5")], -1), "-1 x4 +3 x5 >= -1;\n"),
    (lambda o: o.greater_than([], 0), " >= 0;\n"),
    (lambda o: o.equal_to([(1, "x1"), (1, "x2")], 1), "+1 x1 +1 x2 = 1;\n"),
    (lambda o: o.equal_to([(1000000, "x7")], 10**30), "+1000000 x7 = 1000000000000000000000000000000;\n"),
])
def test_each_line_is_one_write(call, line):
    opb, stream = writer()
    call(opb)
    assert stream.writes[1:] == [line]


def test_a_line_that_cannot_be_built_writes_nothing():
    opb, stream = writer()
    with pytest.raises(ValueError):
        opb.greater_than([(1, "x1"), (2, "x2", "extra")], 0)
    assert stream.writes[1:] == []


def test_term_texts():
    assert _OpbStream._format_term((0, "x1")) == "+0 x1"
    assert _OpbStream._format_term((-5, "x2")) == "-5 x2"
    assert _OpbStream._format_terms([(1, "x1"), (-1, "x2")]) == "+1 x1 -1 x2"
    assert _OpbStream._format_terms([]) == ""


def test_lines_follow_each_other_without_anything_after_the_last():
    f = io.StringIO()
    opb = _OpbStream(f, 2, 1)
    opb.minimize([(1, "x1")])
    opb.greater_than([(1, "x1"), (1, "x2")], 1)
    assert f.getvalue() == "* #variable= 2 #constraint= 1\nmin: +1 x1;\n+1 x1 +1 x2 >= 1;\n"


def test_class_shape():
    assert _OpbStream.__doc__ == "Writes to an IO stream the PB problem in the OPB format."
    assert [name for name in vars(_OpbStream) if not name.startswith("__") or name == "__init__"] == [
        "__init__", "minimize", "greater_than", "equal_to", "comment", "_format_term", "_format_terms"]
    assert _OpbStream.comment.__doc__ == "Write a comment to the stream"
