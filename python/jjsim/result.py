"""The result of a computation: its arrays and the arguments it ran with."""

import numpy as np

__all__ = ["Result", "load"]


class Result:
    """Arrays of one computation, as attributes, with ``params``: the
    arguments it ran with (and the quantities derived from them)."""

    def __init__(self, kind, params, **arrays):
        self.kind = kind
        self.params = params
        for name, value in arrays.items():
            setattr(self, name, value)
        self._names = list(arrays)

    def __repr__(self):
        fields = ", ".join(
            f"{n}={getattr(self, n).shape}" if isinstance(getattr(self, n), np.ndarray)
            else f"{n}={getattr(self, n)!r}" for n in self._names)
        return f"<jjsim {self.kind}: {fields}>"
