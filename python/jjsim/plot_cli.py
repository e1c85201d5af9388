"""The command tools/jj_plot: draws a data file of the suite.

    jj_plot FILE [OUT]      draw FILE into OUT (.png, .svg or .pdf; by
                            default FILE with .dat replaced by .png)
    jj_plot --kind FILE     print the kind of FILE
    jj_plot --series FILE   print the series that would be drawn: label,
                            data lines, lines with values that are not finite

Missing, empty and unknown files are refused with status 1 and a message
naming the file; usage errors exit with status 2.
"""

from __future__ import annotations

import os
import sys
import tempfile

from .datafile import DataFile, DataFileError, load

FORMATS = (".png", ".svg", ".pdf")
# The interleaved sweeps of these kinds sample one curve, drawn as one.
ONE_CURVE = ("scatter", "lyap")


class _Refusal(Exception):
    pass


def _usage(program: str) -> int:
    print(f"""usage: {program} FILE [OUT]           draw a data file of jj_ivnorm, jj_iv, jj_trace,
                                   jj_strobe, jj_scatter or jj_lyap, or a scan
                                   table of tools/jj_scan; OUT ends in .png, .svg
                                   or .pdf (default: FILE with .dat -> .png)
       {program} --kind FILE      print the kind of the file
       {program} --series FILE    print the series that would be drawn""", file=sys.stderr)
    return 2


def series_listing(f: DataFile) -> list[tuple[str, int, int]]:
    """(label, data lines, lines with a value that is not finite) of every
    series drawn."""
    if f.kind in ONE_CURVE:
        return [("data", f.points, f.nonfinite)] if f.series else []
    return [(s.label, s.points, s.nonfinite) for s in f.series]


def _default_out(file: str) -> str:
    return file[:-4] + ".png" if file.endswith(".dat") else file + ".png"


def _draw(f: DataFile, out: str) -> None:
    if os.path.exists(out) and os.path.samefile(out, f.path):
        raise _Refusal(f"{out}: is the data file itself, refusing to overwrite it")
    extension = os.path.splitext(out)[1].lower()
    if extension not in FORMATS:
        raise _Refusal(f"{out}: unknown picture format '{extension}' (use .png, .svg or .pdf)")
    try:
        import matplotlib

        matplotlib.use("Agg")
        from . import plot
    except ImportError as missing:
        raise _Refusal(f"matplotlib is not installed (Debian package python3-matplotlib): {missing}") from None
    try:
        figure = plot.draw(f)
    except ValueError as error:
        raise _Refusal(str(error)) from None
    folder = os.path.dirname(os.path.abspath(out))
    # Drawn beside OUT and renamed, so that a failure leaves no half picture.
    try:
        handle, temporary = tempfile.mkstemp(prefix=".jj_plot.", suffix=extension, dir=folder)
    except OSError as error:
        raise _Refusal(f"{out}: cannot write the picture ({error.strerror})") from None
    try:
        with os.fdopen(handle, "wb") as stream:
            figure.savefig(stream, format=extension[1:], dpi=plot.DPI, metadata=_metadata(extension))
        # mkstemp made the file private: give it the mode of any new file.
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(temporary, 0o666 & ~mask)
        os.replace(temporary, out)
    except OSError as error:
        os.unlink(temporary)
        raise _Refusal(f"{out}: cannot write the picture ({error.strerror})") from None
    except BaseException:
        os.unlink(temporary)
        raise


def _metadata(extension: str) -> dict:
    # No creation date in SVG and PDF files: the same data draw the same file.
    return {".svg": {"Date": None}, ".pdf": {"CreationDate": None}}.get(extension, {})


def main(argv: list[str] | None = None) -> int:
    args = sys.argv[1:] if argv is None else list(argv)
    program = "jj_plot"
    if not args or args[0] in ("-h", "--help"):
        return _usage(program)
    mode = "draw"
    if args[0] in ("--kind", "--series"):
        if len(args) != 2:
            return _usage(program)
        mode = args.pop(0)[2:]
    elif args[0].startswith("-") or len(args) > 2:
        return _usage(program)
    file = args[0]
    try:
        f = load(file)
        if mode == "kind":
            print(f.kind)
        elif mode == "series":
            for label, points, nonfinite in series_listing(f):
                print(f"{label}\t{points}\t{nonfinite}")
        else:
            out = args[1] if len(args) == 2 else _default_out(file)
            _draw(f, out)
            listing = series_listing(f)
            line = f"{out}: {f.kind}, {len(listing)} series, {sum(p for _, p, _ in listing)} data lines"
            broken = sum(b for _, _, b in listing)
            if broken:
                line += f", {broken} with values that are not finite (left out)"
            print(line)
    except (DataFileError, _Refusal) as refusal:
        print(f"{program}: {refusal}", file=sys.stderr)
        return 1
    return 0
