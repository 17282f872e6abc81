"""A PB solver that answers from a script, for the answers real solvers
rarely give.

    fake_pb_solver.py INSTANCE SCRIPT_DIR

SCRIPT_DIR/answers.json holds one answer per call, in call order: the text
to print ("stdout"), the exit status ("status", default 0) and seconds to
sleep before answering ("sleep", default 0). Each call first appends a
record of itself to SCRIPT_DIR/calls.jsonl: its arguments, its pid, the
instance's text, the names of the files beside it and whether its standard
input is the null device.
"""
import json
import os
import sys
import time


def main():
    instance, script_dir = sys.argv[1], sys.argv[2]
    calls_path = os.path.join(script_dir, "calls.jsonl")
    with open(os.path.join(script_dir, "answers.json")) as f:
        answers = json.load(f)
    previous = 0
    if os.path.exists(calls_path):
        with open(calls_path) as f:
            previous = len(f.readlines())
    with open(instance) as f:
        text = f.read()
    record = {"argv": sys.argv[1:], "pid": os.getpid(), "instance": text,
              "siblings": sorted(os.listdir(os.path.dirname(os.path.abspath(instance)))),
              "stdin_is_null": os.path.samestat(os.fstat(0), os.stat(os.devnull))}
    with open(calls_path, "a") as f:
        f.write(json.dumps(record) + "\n")
    answer = answers[previous]
    time.sleep(answer.get("sleep", 0))
    sys.stdout.write(answer.get("stdout", ""))
    sys.exit(answer.get("status", 0))


if __name__ == "__main__":
    main()
