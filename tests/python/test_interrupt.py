"""Ctrl-C and progress during one long computation: the engine's time loops
look at a stop flag every few thousand steps while the calling thread looks
for signals and reports progress, so neither waits for a point to end. On
one thread (traces, sections, threads=1) the calling thread computes and
looks from the time loops' check-ins; on more it waits beside the workers."""

import os
import signal
import threading
import time

import pytest

# Each call takes minutes when left alone: one point, one trace or one ramp.
LONG_RUNS = [
    pytest.param("iv_normalized", (4, [0.5]), dict(t_avg=1e7, t_tr=0, h=0.05), id="iv-point"),
    pytest.param("iv_normalized", (4, [0.5]), dict(t_avg=1e7, t_tr=0, h=0.05, threads=1),
                 id="iv-point-one-thread"),
    pytest.param("iv_normalized", (4, [0.5]), dict(t_avg=1e7, t_tr=0, h=0.05, mode="faithful"),
                 id="iv-point-faithful"),
    pytest.param("iv_normalized", (4, [1.2]), dict(omega1=0.5, i1=0.5, cycles_avg=10**6, cycles_tr=0),
                 id="iv-point-rf"),
    pytest.param("iv_normalized", (4, [0.5]), dict(t_avg=1e7, t_tr=0, gamma=0.01), id="iv-point-noisy"),
    pytest.param("iv_normalized", (4, [0.5]), dict(t_avg=1e7, t_tr=0, gamma=0.01, threads=1),
                 id="iv-point-noisy-one-thread"),
    pytest.param("iv_physical", (0.1, 1, [0.12]), dict(r_normal=20, t_avg=1e7, t_tr=0),
                 id="iv-physical-point"),
    pytest.param("trace_normalized", (4, 1.2), dict(t_rec=1e7, every=10**6), id="trace"),
    pytest.param("trace_normalized", (4, 1.2), dict(t_rec=1e7, every=10**6, mode="faithful"),
                 id="trace-faithful"),
    pytest.param("stroboscopic", (4, 1.2), dict(omega1=0.5, i1=0.5, cycles_tr=10**6, cycles_rec=1),
                 id="stroboscopic"),
    pytest.param("stroboscopic", (4, 1.2),
                 dict(omega1=0.5, i1=0.5, cycles_tr=10**6, cycles_rec=1, gamma=0.01),
                 id="stroboscopic-noisy"),
    pytest.param("bifurcation", (4, [1.2]), dict(omega1=0.5, i1=0.5, cycles_tr=10**6, cycles_rec=1),
                 id="bifurcation-point"),
    pytest.param("lyapunov", (4, [1.2]), dict(omega1=0.5, i1=0.5, cycles_tr=0, cycles_rec=10**6),
                 id="lyapunov-point"),
    pytest.param("lyapunov", (4, [1.2]),
                 dict(omega1=0.5, i1=0.5, cycles_tr=0, cycles_rec=10**6, mode="faithful"),
                 id="lyapunov-point-faithful"),
    pytest.param("lyapunov", (4, [1.2]),
                 dict(omega1=0.5, i1=0.5, cycles_tr=0, cycles_rec=10**6, threads=1),
                 id="lyapunov-point-one-thread"),
    pytest.param("noise.switching_currents", (4,), dict(gamma=1e-4, ramp_rate=1e-9, n=1),
                 id="switching-ramp"),
    pytest.param("noise.switching_currents", (4,), dict(gamma=1e-4, ramp_rate=1e-9, n=1, threads=1),
                 id="switching-ramp-one-thread"),
]


def call(jjsim, name, args, kwargs, **extra):
    target = jjsim
    for part in name.split("."):
        target = getattr(target, part)
    return target(*args, **kwargs, **extra)


@pytest.mark.parametrize("name, args, kwargs", LONG_RUNS)
def test_ctrl_c_stops_a_long_computation_within_half_a_second(jjsim, name, args, kwargs):
    sent = []

    def interrupt():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.3, interrupt)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            call(jjsim, name, args, kwargs)
    finally:
        timer.cancel()
    assert sent and time.monotonic() - sent[0] < 0.5


@pytest.mark.parametrize("name, args, kwargs",
                         [run for run in LONG_RUNS if run.id in ("iv-point", "iv-point-one-thread",
                                                                  "lyapunov-point")])
def test_progress_is_reported_every_second_within_one_point(jjsim, name, args, kwargs):
    calls = []

    def progress(fraction):
        calls.append((time.monotonic(), fraction))
        if calls[-1][0] - start > 2.2:
            raise KeyboardInterrupt  # enough seen: a callback's exception stops the run too

    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        call(jjsim, name, args, kwargs, progress=progress)
    times = [start] + [t for t, _ in calls]
    assert max(b - a for a, b in zip(times, times[1:])) < 1.0
    fractions = [f for _, f in calls]
    assert 0 < fractions[0] and fractions == sorted(fractions) and fractions[-1] < 1
