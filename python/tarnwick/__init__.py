"""Weighted pseudo-Boolean optimisation by stochastic local search.

Build a model in code or read one from a file, then solve it::

    import tarnwick
    m = tarnwick.Model()
    x, y = m.new_var(), m.new_var()
    m.add_constraint([(1, x), (1, y)], ">=", 1)        # hard
    m.add_constraint([(1, x)], ">=", 1, weight=5)       # soft
    m.minimize([(4, x), (1, y)])
    r = m.solve(time=1, seed=1)
    print(r.status, r.cost, r.assignment)

Variables are numbered 1, 2, ...; a literal is a variable ``v`` or its
negation, written ``~v`` or ``-v``.
"""

from . import _core
from ._core import Result, TarnwickError

__all__ = ["Literal", "Model", "Result", "TarnwickError", "read", "from_pysat"]


class Literal(int):
    """A variable or its negation: an int (v or -v) with ``~`` for negation."""

    __slots__ = ()

    def __invert__(self):
        return Literal(-int(self))

    def __neg__(self):
        return Literal(-int(self))

    def __repr__(self):
        return ("~x%d" % -self) if self < 0 else ("x%d" % self)


class Model(_core.Model):
    """A weighted pseudo-Boolean model: variables, hard and soft linear
    constraints over literals, and an objective to minimise.

    The cost of an assignment is the objective's value plus the weights of
    the soft constraints it violates; hard constraints must hold.
    """

    def new_var(self):
        """A fresh variable, as a Literal (use ``~x`` or ``-x`` for its negation)."""
        return Literal(super().new_var())

    def solve(self, time=None, **options):
        """Searches for the cheapest assignment and returns a Result.

        Keywords (all optional; docs/python.md has the table):
        time: limit in processor seconds of the calling thread (default 300);
        wall_time: limit in wall seconds beside it (the earlier ends the
        search). seed: the search's seed (default 1; the same seed and flip
        budget give the same result). flips: a budget of flips, for
        reproducible runs. The strategies are tarnwick-solve's options, with
        its defaults and its checks: init ("zero", "random", "decimation"),
        jobs (searches in as many processes), warm_start (seconds of z3),
        milp and milp_after (seconds of cbc, and of search before it),
        scale_weights, restart_after, and pure=True, which turns the
        strategies off. on_improvement(result) is called at every better
        assignment. The search runs without the interpreter lock; Ctrl-C
        ends it and returns the best so far (with ``interrupted`` set).
        A value of the wrong type raises TypeError, one out of range or
        contradicting another ValueError, naming the keyword.
        """
        return super().solve(time, **options)

    @classmethod
    def from_pysat(cls, formula):
        """A model from a PySAT-style formula: a WCNF (``hard``, ``soft`` and
        ``wght``) or a CNF (``clauses``). PySAT itself is not needed."""
        return from_pysat(formula)


def read(path, format="auto"):
    """Reads a model from a file in any format the executables read:
    native, OPB, WBO or WCNF, possibly compressed; format "auto" tells them
    apart by content. Raises TarnwickError with the file and line of bad
    input, OSError when the file cannot be read."""
    return _core.read_into(Model(), path, format)


def from_pysat(formula):
    """A model from a PySAT-style formula: a WCNF (attributes ``hard``,
    ``soft`` and ``wght``: hard clauses, soft clauses and their weights) or
    a CNF (``clauses``). PySAT itself is not needed."""
    model = Model()
    if hasattr(formula, "soft"):
        hard, soft, weights = formula.hard, formula.soft, formula.wght
        if len(soft) != len(weights):
            raise ValueError("a WCNF needs one weight per soft clause")
    elif hasattr(formula, "clauses"):
        hard, soft, weights = formula.clauses, [], []
    else:
        raise TypeError("expected a WCNF (hard, soft, wght) or a CNF (clauses)")
    while model.num_vars < getattr(formula, "nv", 0):
        model.new_var()
    for clause in hard:
        model.add_constraint([(1, lit) for lit in clause], ">=", 1)
    for clause, weight in zip(soft, weights):
        model.add_constraint([(1, lit) for lit in clause], ">=", 1, weight=weight)
    return model
