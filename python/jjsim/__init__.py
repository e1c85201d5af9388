"""Python side of the Josephson junction suite.

``jjsim.datafile`` reads the data files of the suite's programs (jj_ivnorm,
jj_iv, jj_trace, jj_strobe, jj_scatter, jj_lyap) and the scan tables of
tools/jj_scan; ``jjsim.plot`` draws them, or plain arrays with their
parameters, with matplotlib. Neither needs more than numpy and matplotlib:
nothing compiled is imported here, so that the drawing works on a machine
without a build.


The simulations (``jjsim.iv_normalized``, ``iv_physical``,
``trace_normalized``, ``trace_physical``, ``stroboscopic``, ``bifurcation``,
``lyapunov``, ``physical_params``) run on the compiled engine
``jjsim._engine``, built by the project's CMake build; they are imported on
first use, so that the modules above work without it.
"""

_SIMULATIONS = ("iv_normalized", "iv_physical", "trace_normalized", "trace_physical",
                "stroboscopic", "bifurcation", "lyapunov", "physical_params", "Result",
                "METHODS")


def __getattr__(name):
    if name in _SIMULATIONS:
        from . import simulate
        return getattr(simulate, name)
    raise AttributeError(f"module 'jjsim' has no attribute {name!r}")


def __dir__():
    return sorted(list(globals()) + list(_SIMULATIONS))
