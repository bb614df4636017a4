"""Weighted pseudo-Boolean optimisation by stochastic local search."""

import os
from typing import Any, Callable, Optional, Sequence, Tuple, Union

from . import _core
from ._core import Result as Result
from ._core import TarnwickError as TarnwickError

Terms = Sequence[Tuple[int, int]]

class Literal(int):
    """A variable or its negation: an int (v or -v) with ``~`` for negation."""

    def __invert__(self) -> Literal: ...
    def __neg__(self) -> Literal: ...

class Model(_core.Model):
    """A weighted pseudo-Boolean model: variables, hard and soft linear
    constraints over literals, and an objective to minimise."""

    def new_var(self) -> Literal:
        """A fresh variable."""
    def solve(
        self,
        time: Optional[float] = None,
        *,
        wall_time: Optional[float] = None,
        seed: int = 1,
        flips: Optional[int] = None,
        init: str = "zero",
        jobs: int = 1,
        warm_start: float = 3,
        milp: float = 10,
        milp_after: float = 0,
        cdcl: float = 0,
        engines: str = "search,milp,cdcl",
        shares: str = "adaptive",
        scale_weights: int = 10000,
        restart_after: float = 0,
        pure: bool = False,
        on_improvement: Optional[Callable[[Result], Any]] = None,
    ) -> Result:
        """Searches for the cheapest assignment and returns a Result."""
    @classmethod
    def from_pysat(cls, formula: Any) -> Model:
        """A model from a PySAT-style WCNF or CNF."""

def read(path: Union[str, bytes, os.PathLike], format: str = "auto") -> Model:
    """Reads a model from a file in any format the executables read."""

def from_pysat(formula: Any) -> Model:
    """A model from a PySAT-style WCNF (hard, soft, wght) or CNF (clauses)."""
