"""The Python module: models built in code and read from files, the
callback, errors, threads and Ctrl-C."""

import errno
import os
import random
import signal
import threading
import time

import pytest

import tarnwick

DATA = os.environ.get(
    "TARNWICK_TEST_DATA",
    os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data"))

# Deterministic searches: a flip budget instead of a time limit, and no
# strategy that depends on the clock.
FIXED = dict(time=60, flips=20000, warm_start=0, milp=0, cdcl=0, pb=0, restart_after=0)


def random_maxsat(seed, num_vars=60, hard=40, soft=120):
    """Clauses of a random weighted MaxSAT instance: (hard, soft, weights)."""
    gen = random.Random(seed)

    def clause():
        return [gen.choice((1, -1)) * gen.randint(1, num_vars) for _ in range(gen.randint(2, 3))]

    return ([clause() for _ in range(hard)], [clause() for _ in range(soft)],
            [gen.randint(1, 20) for _ in range(soft)])


def wcnf_text(num_vars, hard, soft, weights):
    top = sum(weights) + 1
    lines = ["p wcnf %d %d %d" % (num_vars, len(hard) + len(soft), top)]
    lines += ["%d %s 0" % (top, " ".join(map(str, c))) for c in hard]
    lines += ["%d %s 0" % (w, " ".join(map(str, c))) for c, w in zip(soft, weights)]
    return "\n".join(lines) + "\n"


class FakeWCNF:
    """What PySAT's WCNF offers, without PySAT."""

    def __init__(self, nv, hard, soft, wght):
        self.nv, self.hard, self.soft, self.wght = nv, hard, soft, wght


def knapsack_model():
    """The same small model as knapsack_opb, built in code with ~x."""
    m = tarnwick.Model()
    x = [m.new_var() for _ in range(6)]
    m.add_constraint([(3, x[0]), (4, x[1]), (5, x[2]), (2, x[3]), (6, x[4]), (1, x[5])], "<=", 10)
    m.add_constraint([(1, x[0]), (1, ~x[1])], ">=", 1)
    m.add_constraint([(1, x[2]), (1, x[3]), (1, x[4])], "=", 1)
    m.minimize([(-4, x[0]), (-5, x[1]), (-7, x[2]), (-3, x[3]), (-8, x[4]), (-2, x[5])])
    return m


KNAPSACK_OPB = """* #variable= 6 #constraint= 3
min: -4 x1 -5 x2 -7 x3 -3 x4 -8 x5 -2 x6 ;
+3 x1 +4 x2 +5 x3 +2 x4 +6 x5 +1 x6 <= 10 ;
+1 x1 +1 ~x2 >= 1 ;
+1 x3 +1 x4 +1 x5 = 1 ;
"""


def maxsat_model(seed):
    hard, soft, weights = random_maxsat(seed)
    m = tarnwick.Model()
    for _ in range(60):
        m.new_var()
    for c in hard:
        m.add_constraint([(1, lit) for lit in c], ">=", 1)
    for c, w in zip(soft, weights):
        m.add_constraint([(1, lit) for lit in c], ">=", 1, weight=w)
    return m, wcnf_text(60, hard, soft, weights)


@pytest.mark.parametrize("name", ["knapsack", "maxsat"])
def test_a_model_in_code_solves_as_the_same_model_read_from_a_file(tmp_path, name):
    if name == "knapsack":
        built, text, suffix = knapsack_model(), KNAPSACK_OPB, ".opb"
    else:
        (built, text), suffix = maxsat_model(5), ".wcnf"
    path = tmp_path / ("model" + suffix)
    path.write_text(text)
    read = tarnwick.read(path)
    assert (read.num_vars, read.num_constraints) == (built.num_vars, built.num_constraints)
    for seed in (1, 2):
        a, b = built.solve(seed=seed, **FIXED), read.solve(seed=seed, **FIXED)
        assert (a.status, a.cost, a.assignment) == (b.status, b.cost, b.assignment), seed
    if name == "knapsack":
        assert a.cost == brute_force_knapsack()


def brute_force_knapsack():
    """The knapsack model's optimum, by enumeration."""
    w, v = [3, 4, 5, 2, 6, 1], [4, 5, 7, 3, 8, 2]
    best = 0
    for bits in range(64):
        x = [(bits >> i) & 1 for i in range(6)]
        if sum(a * b for a, b in zip(w, x)) > 10 or not (x[0] or not x[1]):
            continue
        if x[2] + x[3] + x[4] != 1:
            continue
        best = min(best, -sum(a * b for a, b in zip(v, x)))
    return best


@pytest.mark.parametrize("fmt", ["opb", "wbo", "wcnf", "native"])
def test_a_written_model_reads_back_to_the_same_cost(tmp_path, fmt):
    if fmt == "opb":
        model = knapsack_model()
    else:
        model, _ = maxsat_model(9)
    path = tmp_path / ("out." + fmt)
    model.write(str(path), fmt)
    again = tarnwick.read(path)
    a, b = model.solve(seed=3, **FIXED), again.solve(seed=3, **FIXED)
    assert a.cost == b.cost and a.status == b.status


def test_writing_refuses_what_the_format_cannot_hold(tmp_path):
    soft, _ = maxsat_model(1)
    with pytest.raises(tarnwick.TarnwickError, match="OPB has no soft constraints"):
        soft.write(str(tmp_path / "x.opb"), "opb")
    with pytest.raises(tarnwick.TarnwickError, match="clauses only"):
        knapsack_model().write(str(tmp_path / "x.wcnf"), "wcnf")
    assert not os.path.exists(tmp_path / "x.opb") and not os.path.exists(tmp_path / "x.wcnf")


def test_the_callback_sees_ever_lower_costs_ending_with_the_result():
    model, _ = maxsat_model(11)
    costs = []
    r = model.solve(seed=4, on_improvement=lambda best: costs.append(best.cost),
                    **dict(FIXED, flips=50000))
    assert len(costs) >= 2, costs
    assert all(a > b for a, b in zip(costs, costs[1:])), costs
    assert costs[-1] == r.cost


def test_an_exception_in_the_callback_ends_the_solve_and_propagates():
    model, _ = maxsat_model(11)

    def fail(best):
        raise RuntimeError("stop here")

    with pytest.raises(RuntimeError, match="stop here"):
        model.solve(seed=4, on_improvement=fail, **FIXED)


BAD_FILES = [
    ("bad.opb", "* comment\nmin: +1 x1 ;\n+1 x1 +2 >= 1 ;\n", ":3:"),
    ("bad.wcnf", "p wcnf 2 2 10\n10 1 2 0\n3 1 x 0\n", ":3:"),
    ("bad.pb", "p pb 2 1 10\n10 1 1 1 1 5 0\n", ":2:"),
]


@pytest.mark.parametrize("name,text,line", BAD_FILES)
def test_a_bad_file_raises_with_its_name_and_line(tmp_path, name, text, line):
    path = tmp_path / name
    path.write_text(text)
    with pytest.raises(tarnwick.TarnwickError) as caught:
        tarnwick.read(path)
    assert str(path) + line in str(caught.value)


def test_bad_calls_raise():
    with pytest.raises(OSError, match="no-such-file.opb"):
        tarnwick.read("no-such-file.opb")
    m = tarnwick.Model()
    x = m.new_var()
    with pytest.raises(ValueError, match="relation"):
        m.add_constraint([(1, x)], ">", 0)
    with pytest.raises(tarnwick.TarnwickError, match="literal"):
        m.add_constraint([(1, 0)], ">=", 1)
    with pytest.raises(ValueError, match="weight"):
        m.add_constraint([(1, x)], ">=", 1, weight=0)
    with pytest.raises(ValueError, match="init"):
        m.solve(time=1, init="ones")


def test_literals_negate_with_tilde_and_minus():
    m = tarnwick.Model()
    x = m.new_var()
    assert (~x, -x, ~~x) == (-1, -1, 1)
    m.add_constraint([(1, ~x)], ">=", 1)
    r = m.solve(time=1)
    assert r.status == "optimum" and r.assignment == [-1] and r.value(~x)


def test_an_infeasible_model_says_so():
    m = tarnwick.Model()
    x = m.new_var()
    m.add_constraint([(1, x)], ">=", 1)
    m.add_constraint([(1, ~x)], ">=", 1)
    r = m.solve(time=2)
    assert r.status in ("unsatisfiable", "unknown") and r.cost is None


def test_two_solves_in_two_threads_give_their_lone_results():
    models = [maxsat_model(21)[0], maxsat_model(22)[0]]
    settings = dict(FIXED, flips=100000)
    alone = [m.solve(seed=s, **settings) for m, s in zip(models, (1, 2))]
    together = [None, None]

    def run(i):
        together[i] = models[i].solve(seed=i + 1, **settings)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for a, b in zip(alone, together):
        assert (a.cost, a.assignment, a.statistics["flips"]) == \
            (b.cost, b.assignment, b.statistics["flips"])


def test_ctrl_c_ends_a_long_solve_with_the_best_so_far():
    # Soft constraints that contradict each other keep the penalty above
    # 0, so only the limit or the interrupt ends the search.
    model, _ = maxsat_model(31)
    x = model.new_var()
    model.add_constraint([(1, x)], ">=", 1, weight=1)
    model.add_constraint([(1, ~x)], ">=", 1, weight=1)
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    start = time.monotonic()
    timer.start()
    try:
        r = model.solve(wall_time=60, warm_start=0, milp=0, cdcl=0, pb=0)
    finally:
        timer.cancel()
    assert r.interrupted
    assert time.monotonic() - start < 30
    assert r.status == "feasible" and r.cost is not None and len(r.assignment) == model.num_vars


@pytest.mark.parametrize("real", [False, True])
def test_pysat_formulas_solve_like_the_wcnf_file(tmp_path, real):
    hard, soft, weights = random_maxsat(41)
    if real:
        formula_mod = pytest.importorskip("pysat.formula")
        formula = formula_mod.WCNF()
        for c in hard:
            formula.append(c)
        for c, w in zip(soft, weights):
            formula.append(c, weight=w)
    else:
        formula = FakeWCNF(60, hard, soft, weights)
    path = tmp_path / "f.wcnf"
    path.write_text(wcnf_text(60, hard, soft, weights))
    a = tarnwick.Model.from_pysat(formula).solve(seed=5, **FIXED)
    b = tarnwick.read(path).solve(seed=5, **FIXED)
    assert (a.cost, a.assignment) == (b.cost, b.assignment)


def test_a_native_file_is_solved_as_read_and_not_changed(tmp_path):
    native = tarnwick.read(os.path.join(DATA, "example.pb"))
    with pytest.raises(tarnwick.TarnwickError, match="native"):
        native.add_constraint([(1, 1)], ">=", 1)
    a = native.solve(seed=2, **FIXED)
    assert a.status == "optimum" and a.cost == 0
    # As OPB it becomes an ordinary model with the same cost.
    native.write(str(tmp_path / "example.opb"), "opb")
    again = tarnwick.read(tmp_path / "example.opb")
    again.add_constraint([(1, 1)], ">=", 0)
    assert again.solve(seed=2, **FIXED).cost == a.cost


def test_coefficients_near_ten_to_the_twelve_give_the_exact_optimum():
    # A knapsack whose weights and values need 64 bits: the optimum, found
    # here by trying every assignment, is what the solve reports.
    gen = random.Random(12)
    weights = [gen.randint(10**11, 10**12) for _ in range(10)]
    values = [gen.randint(10**11, 2 * 10**12) for _ in range(10)]
    capacity = sum(weights) // 3
    m = tarnwick.Model()
    x = [m.new_var() for _ in range(10)]
    m.add_constraint(list(zip(weights, x)), "<=", capacity)
    m.minimize([(-v, xi) for v, xi in zip(values, x)])
    best = min(-sum(v for i, v in enumerate(values) if bits >> i & 1)
               for bits in range(1 << 10)
               if sum(w for i, w in enumerate(weights) if bits >> i & 1) <= capacity)
    r = m.solve(seed=1, **FIXED)
    assert r.cost == best
    chosen = [lit > 0 for lit in r.assignment]
    assert sum(w for w, c in zip(weights, chosen) if c) <= capacity
    assert -sum(v for v, c in zip(values, chosen) if c) == r.cost


def test_a_native_file_counts_its_constraints():
    native = tarnwick.read(os.path.join(DATA, "example.pb"))
    assert (native.num_vars, native.num_constraints) == (4, 4)


# ---- Arguments: the errors the docs promise, naming the argument

def small_model():
    m = tarnwick.Model()
    x = m.new_var()
    m.add_constraint([(1, x)], ">=", 1, weight=2)
    return m, x


BAD_SOLVE_ARGUMENTS = [
    (dict(time="1"), TypeError, "time"),
    (dict(time=-1), ValueError, "time"),
    (dict(time=float("nan")), ValueError, "time"),
    (dict(wall_time=True), TypeError, "wall_time"),
    (dict(flips=-5), ValueError, "flips"),
    (dict(flips=2.0), TypeError, "flips"),
    (dict(seed=-1), ValueError, "seed"),
    (dict(seed=2**32), ValueError, "seed"),
    (dict(seed=1.5), TypeError, "seed"),
    (dict(jobs=0), ValueError, "jobs"),
    (dict(jobs=2, roles="search,bogus"), ValueError, "roles"),
    (dict(roles="milp"), ValueError, "roles needs jobs"),
    (dict(init=1), TypeError, "init"),
    (dict(init=""), ValueError, "init"),
    (dict(warm_start=-5), ValueError, "warm_start"),
    (dict(scale_weights=-1), ValueError, "scale_weights"),
    (dict(restart_after=-0.5), ValueError, "restart_after"),
    (dict(milp=-1), ValueError, "milp"),
    (dict(milp_after="2"), TypeError, "milp_after"),
    (dict(pure=1), TypeError, "pure"),
    (dict(pure=True, warm_start=5), ValueError, "pure contradicts warm_start"),
    (dict(on_improvement=5), TypeError, "on_improvement"),
    (dict(bogus=1), TypeError, "bogus"),
]


@pytest.mark.parametrize("arguments,error,name", BAD_SOLVE_ARGUMENTS)
def test_bad_solve_arguments_raise_naming_the_argument(arguments, error, name):
    m, _ = small_model()
    with pytest.raises(error, match=name) as caught:
        m.solve(**arguments)
    assert "Unable to cast" not in str(caught.value)
    assert "--" not in str(caught.value)  # the keyword's name, not the option's


BAD_MODEL_CALLS = [
    (lambda m, x: m.add_constraint([(1, x)], ">=", 1, weight=2.5), TypeError, "weight"),
    (lambda m, x: m.add_constraint([(1, x)], ">=", 1, weight=True), TypeError, "weight"),
    (lambda m, x: m.add_constraint([(1, x)], ">=", 1, weight=-3), ValueError, "weight"),
    (lambda m, x: m.add_constraint([(1, x)], ">=", 1.5), TypeError, "degree"),
    (lambda m, x: m.add_constraint([(1.5, x)], ">=", 1), TypeError, "coefficient"),
    (lambda m, x: m.add_constraint([(2**63, x)], ">=", 1), ValueError, "coefficient"),
    (lambda m, x: m.add_constraint([(1, "x")], ">=", 1), TypeError, "literal"),
    (lambda m, x: m.add_constraint([(1, 2**31)], ">=", 1), ValueError, "literal"),
    (lambda m, x: m.add_constraint([(1, -2**31)], ">=", 1), ValueError, "literal"),
    (lambda m, x: m.add_constraint([1, 2], ">=", 1), TypeError, "terms"),
    (lambda m, x: m.minimize("x1"), TypeError, "terms"),
    (lambda m, x: m.write("a\0b.opb"), ValueError, "null"),
    (lambda m, x: tarnwick.read("a\0b.opb"), ValueError, "null"),
]


@pytest.mark.parametrize("call,error,name", BAD_MODEL_CALLS)
def test_bad_model_calls_raise_naming_the_argument(call, error, name):
    m, x = small_model()
    with pytest.raises(error, match=name):
        call(m, x)
    assert m.num_constraints == 1 and m.num_vars == 1


def test_write_failures_raise_oserror_with_errno(tmp_path):
    m, _ = small_model()
    with pytest.raises(FileNotFoundError) as caught:
        m.write(str(tmp_path / "no" / "such" / "x.wbo"), "wbo")
    assert caught.value.errno == errno.ENOENT
    with pytest.raises(IsADirectoryError):
        m.write(tmp_path, "wbo")


def test_the_last_variable_and_literals_beyond_it():
    m = tarnwick.Model()
    m.add_constraint([(1, 2**31 - 1)], ">=", 0)
    with pytest.raises(ValueError, match="no variable after"):
        m.new_var()
    assert m.num_vars == 2**31 - 1
    m, x = small_model()
    r = m.solve(time=1)
    assert r.value(x) and not r.value(-x)
    for literal in (0, 2, -2, -2**31, 2**31, -2**63, 2**80):
        with pytest.raises(IndexError):
            r.value(literal)
    with pytest.raises(TypeError):
        r.value(True)


# ---- The options of tarnwick-solve

def test_the_options_of_tarnwick_solve_are_keywords_with_its_defaults():
    model, _ = maxsat_model(51)
    defaults = model.solve(time=2, flips=20000)
    assert defaults.statistics["jobs"] == 1
    assert defaults.statistics["warm_start_seconds"] > 0  # z3 runs by default
    # pure=True is tarnwick's plain run: the same flips as every strategy off.
    pure = model.solve(time=60, flips=20000, pure=True)
    off = model.solve(time=60, flips=20000, warm_start=0, milp=0, cdcl=0, pb=0, scale_weights=0,
                      restart_after=0)
    assert (pure.cost, pure.assignment, pure.statistics["flips"]) == \
        (off.cost, off.assignment, off.statistics["flips"])
    # Fractions of a second are rounded up where the command line takes
    # whole seconds.
    assert model.solve(time=1, milp=0.5, warm_start=0.2, restart_after=0.1).cost is not None


def test_cbc_proves_the_knapsack_optimum():
    r = knapsack_model().solve(time=10, warm_start=0, milp=5)
    assert r.status == "optimum" and r.cost == brute_force_knapsack()
    assert r.statistics["milp_seconds"] > 0


def test_a_jobs_engine_proves_the_optimum():
    r = knapsack_model().solve(time=60, warm_start=0, jobs=2, roles="search,milp")
    assert r.status == "optimum" and r.cost == brute_force_knapsack()


def test_jobs_search_in_processes_and_report_each_better_assignment():
    model, _ = maxsat_model(52)
    costs = []
    r = model.solve(time=60, flips=30000, jobs=2, warm_start=0, milp=0, cdcl=0, pb=0,
                    on_improvement=lambda best: costs.append(best.cost))
    assert r.statistics["jobs"] == 2 and r.statistics["flips"] > 30000
    assert costs and costs[-1] == r.cost
    assert all(a > b for a, b in zip(costs, costs[1:])), costs


# ---- Ctrl-C at every moment of a solve, and files that wait

def hard_maxsat(seed=1, num_vars=150, hard=100, soft=700):
    """A random instance on which z3 uses its whole warm start."""
    gen = random.Random(seed)
    m = tarnwick.Model()
    for _ in range(num_vars):
        m.new_var()

    def clause():
        return [(1, gen.choice((1, -1)) * gen.randint(1, num_vars)) for _ in range(3)]

    for _ in range(hard):
        m.add_constraint(clause(), ">=", 1)
    for _ in range(soft):
        m.add_constraint(clause(), ">=", 1, weight=gen.randint(1, 20))
    return m


def interrupted_solve(model, delay, **options):
    timer = threading.Timer(delay, os.kill, (os.getpid(), signal.SIGINT))
    start = time.monotonic()
    timer.start()
    try:
        return model.solve(**options), time.monotonic() - start
    finally:
        timer.cancel()


@pytest.mark.parametrize("delay", [0.05, 0.15, 0.3])
def test_ctrl_c_in_the_warm_start_ends_the_solve_with_a_result(delay):
    r, seconds = interrupted_solve(hard_maxsat(), delay, time=30, milp=0, cdcl=0, pb=0)
    assert r.interrupted
    # The warm start stopped at the signal instead of using its 3 seconds.
    assert r.statistics["warm_start_seconds"] < 2.5 and seconds < 10
    assert r.cost is None or len(r.assignment) == 150


def test_ctrl_c_as_the_warm_start_settles_the_run_keeps_the_proved_optimum():
    # The signal comes in the callback of the proved optimum, the last
    # moment before solve returns.
    def ctrl_c(best):
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(0.01)

    r = knapsack_model().solve(time=30, milp=0, cdcl=0, pb=0, on_improvement=ctrl_c)
    assert r.interrupted and r.status == "optimum" and r.cost == brute_force_knapsack()


def test_ctrl_c_stops_a_portfolio():
    model, _ = maxsat_model(31)
    x = model.new_var()
    model.add_constraint([(1, x)], ">=", 1, weight=1)
    model.add_constraint([(1, ~x)], ">=", 1, weight=1)
    r, seconds = interrupted_solve(model, 0.5, time=60, jobs=2, warm_start=0, milp=0, cdcl=0, pb=0)
    assert r.interrupted and r.cost is not None and seconds < 30


@pytest.fixture
def fifo(tmp_path):
    path = tmp_path / "fifo"
    os.mkfifo(path)
    return path


def test_a_fifo_is_read_and_written_without_holding_other_threads(fifo):
    got = {}
    reader = threading.Thread(target=lambda: got.update(model=tarnwick.read(fifo, "opb")))
    reader.start()
    ticks = 0
    deadline = time.monotonic() + 0.3
    while time.monotonic() < deadline:  # this thread runs while the other waits
        ticks += 1
        time.sleep(0.01)
    assert ticks > 5 and reader.is_alive()
    with open(fifo, "w") as f:
        f.write(KNAPSACK_OPB)
    reader.join(10)
    assert got["model"].num_constraints == 3
    # Writing waits for a reader in the same way.
    text = {}
    reader = threading.Thread(target=lambda: text.update(opb=open(fifo).read()))
    reader.start()
    knapsack_model().write(fifo, "opb")
    reader.join(10)
    assert "min: -4 x1 -5 x2 -7 x3 -3 x4 -8 x5 -2 x6" in " ".join(text["opb"].split())


@pytest.mark.parametrize("operation", ["read", "write"])
def test_ctrl_c_ends_a_wait_on_a_fifo(fifo, operation):
    timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            if operation == "read":
                tarnwick.read(fifo, "opb")
            else:
                knapsack_model().write(fifo, "opb")
    finally:
        timer.cancel()


def test_a_solve_in_a_callback_and_python_s_handler_afterwards():
    model, _ = maxsat_model(31)
    x = model.new_var()
    model.add_constraint([(1, x)], ">=", 1, weight=1)
    model.add_constraint([(1, ~x)], ">=", 1, weight=1)
    inner = []

    def nested(best):
        if not inner:
            inner.append(knapsack_model().solve(**dict(FIXED, time=5)))

    r, _ = interrupted_solve(model, 0.5, wall_time=60, warm_start=0, milp=0, cdcl=0, pb=0,
                             on_improvement=nested)
    assert r.interrupted and inner[0].cost == brute_force_knapsack()
    # Python's own handler is back: Ctrl-C outside a solve raises as ever.
    with pytest.raises(KeyboardInterrupt):
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(1)


def test_a_handler_of_the_program_s_own_decides_for_itself():
    seen = []
    previous = signal.signal(signal.SIGINT, lambda number, frame: seen.append(number))
    try:
        model, _ = maxsat_model(31)
        r, seconds = interrupted_solve(model, 0.2, time=1, warm_start=0, milp=0, cdcl=0, pb=0)
    finally:
        signal.signal(signal.SIGINT, previous)
    assert seen == [signal.SIGINT] and not r.interrupted


def test_numpy_integers_stand_for_ints_and_bytes_paths_for_str(tmp_path):
    np = pytest.importorskip("numpy")
    m = tarnwick.Model()
    m.add_constraint([(np.int64(2), np.int32(1))], ">=", np.int64(1), weight=np.int16(3))
    r = m.solve(time=np.int64(1), seed=np.uint32(2))
    assert r.cost == 0 and r.value(np.int64(1))
    with pytest.raises(TypeError, match="weight"):
        m.add_constraint([(1, 1)], ">=", 1, weight=np.float64(2.0))
    path = os.fsencode(tmp_path / "m.wbo")
    m.write(path, "wbo")
    assert tarnwick.read(path).num_constraints == 1


@pytest.mark.parametrize("name", ["example.pb", "formats/soft_native.pb", "formats/mixed.opb",
                                  "formats/max.opb", "formats/soft.wbo", "formats/classic.wcnf"])
def test_what_the_answer_pays_for_adds_up_to_its_cost(name):
    r = tarnwick.read(os.path.join(DATA, name)).solve(**FIXED, seed=1)
    assert r.status in ("optimum", "feasible")
    assert sum(item["cost"] for item in r.violated) == r.cost
    for item in r.violated:
        assert item["line"] > 0
        assert item["kind"] in ("soft", "objective")
        if item["kind"] == "soft":
            assert item["shortfall"] > 0
        else:
            assert item["cost"] == item["coefficient"] and item["literals"]


def test_a_model_in_code_names_its_constraints_by_their_order():
    m = tarnwick.Model()
    x, y = m.new_var(), m.new_var()
    m.add_constraint([(1, x)], ">=", 1)             # hard: x
    m.add_constraint([(1, ~x)], ">=", 1, weight=4)  # soft, violated by x
    m.minimize([(2, x), (3, y)])
    r = m.solve(**FIXED)
    assert r.cost == 6
    assert r.violated == [
        {"line": 2, "kind": "soft", "weight": 4, "shortfall": 1, "cost": 4},
        {"line": 3, "kind": "objective", "coefficient": 2, "literals": [1], "cost": 2},
    ]


def test_the_history_has_a_row_per_improvement_ending_at_the_cost():
    hard, soft, weights = random_maxsat(5)
    r = tarnwick.from_pysat(FakeWCNF(60, hard, soft, weights)).solve(**FIXED, seed=1)
    seen = []
    r2 = tarnwick.from_pysat(FakeWCNF(60, hard, soft, weights)).solve(
        **FIXED, seed=1, on_improvement=lambda best: seen.append(best.cost))
    assert len(r.history) >= 2
    costs = [cost for _, _, cost, _ in r.history]
    assert costs == sorted(costs, reverse=True) and len(set(costs)) == len(costs)
    assert costs[-1] == r.cost
    assert all(engine == "search" for _, _, _, engine in r.history)
    assert all(cpu >= 0 and wall >= 0 for cpu, wall, _, _ in r.history)
    # The callback sees the same improvements.
    assert [cost for _, _, cost, _ in r2.history] == seen


def test_the_warm_start_shows_in_the_history():
    m = knapsack_model()
    r = m.solve(time=10, seed=1)
    assert r.history and r.history[0][3] == "z3"
    assert r.history[-1][2] == r.cost


# ---- One run behind the command line and Python

BUILD = os.environ.get("TARNWICK_BUILD_DIR",
                       os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOLVE = os.path.join(BUILD, "tarnwick-solve")

KNAPSACK_OPB = """* #variable= 6 #constraint= 3
min: -4 x1 -5 x2 -7 x3 -3 x4 -8 x5 -2 x6 ;
-3 x1 -4 x2 -5 x3 -2 x4 -6 x5 -1 x6 >= -10 ;
+1 x1 +1 ~x2 >= 1 ;
+1 x3 +1 x4 +1 x5 = 1 ;
"""


def command_line_run(path, tmp_path, options):
    """tarnwick-solve's JSON object and --trace rows (cost, engine) for the keywords of solve."""
    import json
    import subprocess
    trace = tmp_path / "trace.csv"
    args = [SOLVE, "--output", "json", "--no-solution", "--trace", str(trace)]
    args += ["--%s=%s" % (k.replace("_", "-"), v) for k, v in options.items()]
    done = subprocess.run(args + [str(path)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    rows = [line.split(",") for line in trace.read_text().splitlines()[1:]]
    return json.loads(done.stdout), [(int(cost), engine) for _, _, cost, engine in rows]


# (what the run does, file, options): each run's flips are fixed (the 999
# flips of time 0), or a complete engine settles it before the search.
SAME_RUN_CASES = [
    ("search alone", "maxsat.wcnf", dict(time=0, seed=3, warm_start=0, milp=0, cdcl=0, pb=0)),
    ("random starts, true weights", "maxsat.wcnf",
     dict(time=0, seed=7, init="random", scale_weights=0, warm_start=0, milp=0, cdcl=0, pb=0)),
    ("the engines on, no time for them", "maxsat.wcnf", dict(time=0, seed=11)),
    ("z3 proves the optimum", "knapsack.opb", dict(time=10, seed=1)),
    ("cbc proves it in its first turn", "knapsack.opb", dict(time=10, seed=1, warm_start=0)),
]


@pytest.mark.parametrize("what,name,options", SAME_RUN_CASES, ids=[c[0] for c in SAME_RUN_CASES])
def test_the_command_line_and_python_make_the_same_run(tmp_path, what, name, options):
    hard, soft, weights = random_maxsat(5)
    (tmp_path / "maxsat.wcnf").write_text(wcnf_text(60, hard, soft, weights))
    (tmp_path / "knapsack.opb").write_text(KNAPSACK_OPB)
    path = tmp_path / name
    cli, cli_rows = command_line_run(path, tmp_path, options)
    r = tarnwick.read(str(path)).solve(**options)
    assert [(cost, engine) for _, _, cost, engine in r.history] == cli_rows, what
    assert r.cost == cli["cost"]
    assert r.assignment == [v if value else -v for v, value in enumerate(cli["assignment"], 1)]
    assert r.status == {"OPTIMUM FOUND": "optimum", "SATISFIABLE": "feasible"}[cli["status"]]
    if cli["flips"] > 0:
        assert (r.statistics["flips"], r.statistics["flip_checksum"]) == (cli["flips"],
                                                                         cli["flip_checksum"])


# z3's assignment on p0282 is far better than what 1000 flips reach, and the
# clause-learning and pseudo-Boolean engines improve on it: whoever found the
# best, the answer is the history's last row and no row is better.
@pytest.mark.parametrize("jobs", [1, 2])
def test_no_best_of_any_engine_is_lost(jobs):
    model = tarnwick.read(os.path.join(DATA, "cluster", "p0282.opb"))
    r = model.solve(time=10, seed=1, milp=0, flips=1000, jobs=jobs)
    assert r.history, "z3 finds an assignment of p0282 at once"
    costs = [cost for _, _, cost, _ in r.history]
    assert r.cost == costs[-1] == min(costs), r.history
    seconds = [cpu for cpu, _, _, _ in r.history]
    assert seconds == sorted(seconds), r.history
    assert {engine for _, _, _, engine in r.history} <= {"z3", "cbc", "cdcl", "pb", "search"}
    assert r.history[0][3] == "z3", r.history
