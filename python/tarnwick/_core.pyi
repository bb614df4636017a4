"""The compiled core of tarnwick; import tarnwick instead."""

import os
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple, Union

Terms = Sequence[Tuple[int, int]]

class TarnwickError(ValueError):
    """Bad input: the reader's message, with file and line where it has them."""

class Result:
    """What a solve found."""

    @property
    def status(self) -> str:
        """"optimum", "feasible", "unsatisfiable" or "unknown"."""
    @property
    def cost(self) -> Optional[int]:
        """Cost of the assignment in the model's terms; None without one."""
    @property
    def assignment(self) -> List[int]:
        """The assignment as signed literals of variables 1..n."""
    @property
    def time_of_best(self) -> Optional[float]:
        """Seconds on the solve's clock at which the assignment was found."""
    @property
    def interrupted(self) -> bool:
        """True when Ctrl-C ended the search early."""
    @property
    def statistics(self) -> Dict[str, Any]:
        """Counters of the search."""
    @property
    def history(self) -> List[Tuple[float, float, int, str]]:
        """One (cpu_seconds, wall_seconds, cost, engine) per improvement,
        as tarnwick-solve --trace writes them."""
    @property
    def violated(self) -> List[Dict[str, Any]]:
        """What the assignment pays for, adding up to cost: violated soft
        constraints and paid objective terms, as the JSON output lists them."""
    def value(self, literal: int) -> bool:
        """Truth of a literal under the assignment."""

class Model:
    """A weighted pseudo-Boolean model."""

    def __init__(self) -> None: ...
    @property
    def num_vars(self) -> int:
        """Number of variables, 1..num_vars."""
    @property
    def num_constraints(self) -> int:
        """Number of constraints as added or read."""
    def new_var(self) -> int:
        """A fresh variable: its number."""
    def add_constraint(
        self, terms: Terms, relation: str, degree: int, weight: Optional[int] = None
    ) -> None:
        """Adds sum(coefficient * literal) RELATION degree; soft with a weight."""
    def minimize(self, terms: Terms) -> None:
        """Sets the objective to minimise."""
    def write(self, path: Union[str, bytes, os.PathLike], format: str = "opb") -> None:
        """Writes the model as "opb", "wbo", "wcnf" or "native"."""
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
        """Searches the model; see tarnwick.Model.solve."""

def read_into(target: Model, path: Union[str, bytes, os.PathLike], format: str = "auto") -> Model:
    """Reads a file into the Model target; see tarnwick.read."""
