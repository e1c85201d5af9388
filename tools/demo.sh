#!/usr/bin/env bash
# Demonstration run: every example answers file in examples/ is fed to its
# program inside the output folder, so that the data files land there, and
# each data file is drawn with tools/jj_plot; then one parameter scan of
# examples/scan/ runs there with tools/jj_scan and its map is drawn.
# A demonstration that could not draw every picture fails at the end, saying
# why.
#   tools/demo.sh BUILD_DIR OUTPUT_DIR
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
out=${2:-demo-output}
tools=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$tools/../examples" && pwd)
mkdir -p "$out"
cd "$out"

# The pictures need Debian's Python with numpy and matplotlib: without them
# the programs still run, and the demonstration fails at the end saying why.
drawing=1
# Why pictures are missing, told again at the end.
problems=()
if ! /usr/bin/python3 -c 'import numpy, matplotlib' 2>/dev/null; then
  problems+=("matplotlib is not installed (Debian packages python3-matplotlib, python3-numpy): the data files are not drawn")
  echo "${problems[-1]}."
  drawing=0
fi
undrawn=()

# examples/jj_<program>_<case>.txt is answered by build/jj_<program>; its
# console goes to <name>.console beside the data file <name>.dat it names
# (jj_bench writes none), which is drawn as <name>.png.
for answers in "$examples"/jj_*_*.txt; do
  name=$(basename "$answers" .txt)
  program=$(echo "$name" | cut -d_ -f1-2)
  echo "== $program < examples/$name.txt"
  rm -f "$name.dat"
  "$build/$program" < "$answers" > "$name.console"
  if ((drawing)) && [[ -f $name.dat ]]; then
    "$tools/jj_plot" "$name.dat" "$name.png" | sed 's/^/   /' || undrawn+=("$name.dat")
  fi
done

# One parameter scan (tools/jj_scan, runs spread over the cores by GNU
# parallel): jj_ivnorm for every rf amplitude I1 of examples/scan/, merged into
# one table and drawn as the map of the Shapiro tongues.
scan=scan-ivnorm_shapiro_tongues
echo "== tools/jj_scan jj_ivnorm examples/scan/ivnorm_shapiro_tongues.txt 0:0.05:6"
if command -v parallel >/dev/null; then
  rm -rf "$scan"
  "$tools/jj_scan" --dir "$scan" "$build/jj_ivnorm" "$examples/scan/ivnorm_shapiro_tongues.txt" 0:0.05:6 |
    sed 's/^/   /' || undrawn+=("$scan/scan.dat")
else
  problems+=("GNU parallel is not installed (Debian package parallel): the scan is not run")
  echo "${problems[-1]}."
fi

# The Python examples draw their classic pictures from jjsim's engine,
# python/jjsim/_engine*.so, which the build writes beside the package.
python_dir=$(cd "$tools/../python" && pwd)
if ((drawing)) && PYTHONPATH="$python_dir" /usr/bin/python3 -c 'import jjsim._engine' 2>/dev/null; then
  for example in "$examples"/python/*.py; do
    echo "== examples/python/$(basename "$example")"
    PYTHONPATH="$python_dir" /usr/bin/python3 "$example" . | sed 's/^/   /' || undrawn+=("$example")
  done
elif ((drawing)); then
  problems+=("jjsim._engine is not built (Debian packages python3-dev, pybind11-dev; make demo): the Python examples are not run")
  echo "${problems[-1]}."
fi

echo
echo "Wrote in $(pwd):"
ls -l
status=0
if ((${#undrawn[@]})); then
  echo "Could not draw: ${undrawn[*]}" >&2
  status=1
fi
for problem in "${problems[@]}"; do
  echo "The demonstration is incomplete: $problem." >&2
  status=1
done
if ((status)); then
  echo "Install what is missing with: tools/quickstart install demo" >&2
fi
exit $status
