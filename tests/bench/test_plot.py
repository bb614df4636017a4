"""bench/plot.py's cost picture: every engine's finds under a marker and a
legend entry of their own, each line on to the end of its run, labelled
ticks on a logarithmic time axis, a reference cost as a line."""

import os
import sys

import pytest

matplotlib = pytest.importorskip("matplotlib")
from matplotlib.colors import to_rgba  # noqa: E402

SOURCE = os.environ.get("TARNWICK_SOURCE",
                        os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "bench"))
import plot  # noqa: E402

# Every engine a trace names, and one the picture does not know by name.
TRACE = """cpu_seconds,wall_seconds,cost,engine
0.050,0.052,900,z3
0.400,0.410,800,search
0.650,0.700,700,cdcl
1.200,1.300,600,cbc
1.900,2.000,500,pb
2.100,2.250,450,exchange
2.200,2.300,400,search
"""
ENGINES = ["search", "z3", "cbc", "cdcl", "pb", "exchange"]


@pytest.fixture
def trace(tmp_path):
    path = tmp_path / "run.csv"
    path.write_text(TRACE)
    return str(path)


def legend_texts(fig):
    return [t.get_text() for t in fig.axes[0].get_legend().get_texts()]


def test_every_engine_has_its_marker_and_legend_entry(trace):
    fig = plot.draw_cost([trace], ["run"], "cpu", reference=350)
    assert legend_texts(fig) == (["run"] + ["found by " + e for e in ENGINES]
                                 + ["reference 350"])
    ax = fig.axes[0]
    drawn = {c.get_label()[len("found by "):]: c for c in ax.collections}
    rows = [line.split(",") for line in TRACE.splitlines()[1:]]
    looks = set()
    for engine in ENGINES:
        points = drawn[engine].get_offsets().tolist()
        assert points == [[float(r[0]), float(r[2])] for r in rows if r[3] == engine], engine
        colour = tuple(drawn[engine].get_facecolor()[0])
        looks.add((drawn[engine].get_paths()[0].vertices.tobytes(), colour))
    assert len(looks) == len(ENGINES), "two engines look alike"
    marker_colours = {look[1] for look in looks}
    (line,) = [ln for ln in ax.get_lines() if ln.get_label() == "run"]
    assert to_rgba(line.get_color()) not in marker_colours
    (reference,) = [ln for ln in ax.get_lines() if ln.get_label() == "reference 350"]
    assert set(reference.get_ydata()) == {350}


# The .end file beside the trace | --limit | clock | where the line ends | a warning
ENDS = [
    ('{"cpu_seconds": 15.0, "wall_seconds": 15.4, "stopped_by": "time limit"}', 0, "cpu", 15.0,
     False),
    ('{"cpu_seconds": 15.0, "wall_seconds": 15.4, "stopped_by": "time limit"}', 30, "wall", 15.4,
     False),
    (None, 30, "cpu", 30.0, False),
    (None, 0, "wall", 2.3, True),
]


@pytest.mark.parametrize("end,limit,clock,drawn_to,warned", ENDS)
def test_the_line_runs_to_the_end_of_the_run(trace, capsys, end, limit, clock, drawn_to, warned):
    if end is not None:
        with open(trace[:-4] + ".end", "w") as f:
            f.write(end)
    fig = plot.draw_cost([trace], ["run"], clock, limit=limit)
    (line,) = [ln for ln in fig.axes[0].get_lines() if ln.get_label() == "run"]
    assert line.get_xdata()[-1] == pytest.approx(drawn_to)
    assert line.get_ydata()[-1] == 400
    message = capsys.readouterr().err
    assert ("its line stops at the last improvement" in message) == warned, message


def test_a_logarithmic_time_axis_has_tick_labels(trace, tmp_path):
    fig = plot.draw_cost([trace], ["run"], "cpu", limit=15, log_time=True)
    fig.savefig(str(tmp_path / "log.png"))  # lays the ticks out
    labels = [t.get_text() for t in fig.axes[0].get_xticklabels()]
    assert labels == ["0", "0.1", "0.2", "0.5", "1", "2", "5", "10"]
