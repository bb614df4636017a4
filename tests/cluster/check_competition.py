#!/usr/bin/env python3
"""Checks the competition output of a run on an OPB file on its own terms.

    check_competition.py INSTANCE.opb OUTPUT

Exactly one status line, SATISFIABLE or OPTIMUM FOUND; "o" lines that
decrease; a "v" assignment (possibly over several lines) that satisfies
every constraint of the file and whose objective is the last "o". Reads
the file itself (linear terms and products of literals), sharing nothing
with the solver. Prints the cost, or what is wrong with status 1.
"""
import re
import sys


def statements(path):
    text = "\n".join(line for line in open(path) if not line.startswith("*"))
    for statement in text.split(";"):
        statement = statement.strip()
        if statement:
            yield statement


def terms(tokens):
    """(coefficient, [literal, ...]) pairs; a literal is (variable, wanted value)."""
    out = []
    for token in tokens:
        literal = re.fullmatch(r"(~?)x(\d+)", token)
        if literal:
            out[-1][1].append((int(literal.group(2)), literal.group(1) == ""))
        else:
            out.append((int(token), []))
    return out


def value(pairs, assignment):
    return sum(c for c, literals in pairs if all(assignment[v] == want for v, want in literals))


def holds(total, relation, bound):
    return {">=": total >= bound, "<=": total <= bound, "=": total == bound}[relation]


def main(instance, output):
    lines = open(output).read().splitlines()
    status = [line for line in lines if line.startswith("s ")]
    if len(status) != 1 or status[0] not in ("s SATISFIABLE", "s OPTIMUM FOUND"):
        return f"status lines {status}, not one answer"
    costs = [int(line.split()[1]) for line in lines if line.startswith("o ")]
    if not costs or any(b >= a for a, b in zip(costs, costs[1:])):
        return f"o lines {costs} do not decrease"
    assignment = {}
    for line in lines:
        if line.startswith("v "):
            for literal in line.split()[1:]:
                assignment[int(literal.lstrip("-x"))] = not literal.startswith("-")
    try:
        return check(instance, assignment, costs[-1])
    except KeyError as missing:
        return f"x{missing} has no value in the v lines"


def check(instance, assignment, cost):
    objective = 0
    for number, statement in enumerate(statements(instance), 1):
        if statement.startswith("min:"):
            objective = value(terms(statement[4:].split()), assignment)
            continue
        relation = re.search(r">=|<=|=", statement).group()
        left, right = statement.split(relation)
        if not holds(value(terms(left.split()), assignment), relation, int(right)):
            return f"statement {number} does not hold: {statement[:80]}"
    if objective != cost:
        return f"the assignment costs {objective}, the last o line says {cost}"
    print(objective)
    return None


if __name__ == "__main__":
    problem = main(sys.argv[1], sys.argv[2])
    if problem:
        sys.exit(f"check_competition.py: {problem}")
