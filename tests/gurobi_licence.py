"""Prints why gurobipy cannot build models on this interpreter, or nothing
when it can: the licence bundled with the newest gurobipy for an interpreter
can expire. The test suite skips what needs a model on such an interpreter,
and .ci/run reports it."""
import contextlib
import io

import gurobipy

with contextlib.redirect_stdout(io.StringIO()):  # the licence banner
    try:
        gurobipy.Model().dispose()
        refusal = ""
    except gurobipy.GurobiError as e:
        refusal = str(e)
print(refusal)
