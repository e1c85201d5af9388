"""Cost of a switching-current histogram: jjsim.switching_currents against a
plain numba loop doing the same (BAOAB, the same voltmeter and escape
criterion) with numpy's normal generator, one thread each; then jjsim on two
threads against one. BetaC 10, gamma 0.01, dI0/dtau 1e-4 from I0 = 0.8 (the
escapes lie above 0.88), h = 0.1 (the validation's mesh for BetaC 4 and
finer in the units of the plasma period here). The three run in turn,
ROUNDS times (default 3), and each figure is the median of its rounds: other
work on the machine weighs on all alike.

    PYTHONPATH=python /usr/bin/python3 bench/python/switching_cost.py [RAMPS [ROUNDS]]
        (default 10000 ramps, 3 rounds)
"""

import math
import sys
import time

import numpy as np
from numba import njit

import jjsim
from jjsim import noise

BETA_C, GAMMA, RAMP, H, I_START, I_STOP = 10.0, 0.01, 1e-4, 0.1, 0.8, 1.5
V_SWITCH, T_METER = 0.3, 20.0


@njit(cache=True)
def numba_ramps(n, beta_c, gamma, ramp, h, i_start, i_stop, v_switch, t_meter, seed):
    np.random.seed(seed)
    c = math.exp(-h / beta_c)
    kick = math.sqrt((1.0 - c * c) * gamma / beta_c)
    half_kick = h / (2.0 * beta_c)
    out = np.empty(n)
    for k in range(n):
        phi, v, meter, escape = math.asin(i_start), 0.0, 0.0, i_start
        tau = 0.0
        force = i_start - math.sin(phi)
        step = 0
        while True:
            before = force
            u = v + half_kick * force
            x = phi + 0.5 * h * u
            u = c * u + kick * np.random.standard_normal()
            phi = x + 0.5 * h * u
            step += 1
            tau = step * h
            bias = i_start + ramp * tau
            force = bias - math.sin(phi)
            v = u + half_kick * force
            meter += h / t_meter * (v - meter)
            if before < 0.0 and force > 0.0 and v > 0.0 and math.cos(phi) < 0.0 and meter < 0.5 * v_switch:
                escape = bias
            if meter > v_switch:
                out[k] = escape
                break
            if bias >= i_stop:
                out[k] = math.nan
                break
    return out


def timed(f):
    start = time.perf_counter()
    value = f()
    return time.perf_counter() - start, value


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    numba_ramps(2, BETA_C, GAMMA, RAMP, H, I_START, I_STOP, V_SWITCH, T_METER, 1)  # compile
    kw = dict(gamma=GAMMA, ramp_rate=RAMP, n=n, h=H, i_start=I_START, i_stop=I_STOP,
              v_switch=V_SWITCH, t_meter=T_METER, seed=1)
    times = {"one": [], "numba": [], "two": []}
    for _ in range(rounds):
        t, r = timed(lambda: jjsim.switching_currents(BETA_C, threads=1, **kw))
        times["one"].append(t)
        t, ref = timed(lambda: numba_ramps(n, BETA_C, GAMMA, RAMP, H, I_START, I_STOP, V_SWITCH,
                                           T_METER, 1))
        times["numba"].append(t)
        t, r2 = timed(lambda: jjsim.switching_currents(BETA_C, threads=2, **kw))
        times["two"].append(t)
        assert r == r2
    t_one, t_numba, t_two = (float(np.median(times[k])) for k in ("one", "numba", "two"))
    a, b = noise.switching_statistics(r), noise.switching_statistics(ref)
    print(f"{n} ramps, BetaC {BETA_C:g}, gamma {GAMMA:g}, ramp {RAMP:g}, h {H:g}, from I0 = {I_START:g}; "
          f"medians of {rounds} rounds")
    print(f"  jjsim   mean {a['mean']:.5f} width {a['width']:.5f};  numba mean {b['mean']:.5f} "
          f"width {b['width']:.5f}")
    print(f"  jjsim, 1 thread : {1e3 * t_one / n:8.3f} ms per ramp")
    print(f"  numba, 1 thread : {1e3 * t_numba / n:8.3f} ms per ramp   ({t_numba / t_one:.2f}x jjsim's cost)")
    print(f"  jjsim, 2 threads: {1e3 * t_two / n:8.3f} ms per ramp   ({t_one / t_two:.2f}x faster than 1)")


if __name__ == "__main__":
    main()
