#!/usr/bin/env bash
# The install as a package lays it out, staged under DESTDIR: `cmake --install BUILD --prefix
# /usr` into a scratch root, then
#   - every file in its place: the programs, the workloads, their inputs and the clip, the menu
#     entry, the icon at each size, the metainfo, the man pages, the package's documents;
#   - the menu entry passes desktop-file-validate, the metainfo appstreamcli, the man pages man's
#     own warnings;
#   - the installed window, started offscreen from a bare home as the menu starts it, makes
#     ~/.local/share/zemlo/work with a link to every installed workload, input and the clip,
#     and leaves nothing else in the home;
#   - the installed sim-zemlo.exe runs every installed workload there, with its catalogue tail,
#     as the window would (a short -max:inst).
#
#   staged-install.sh CMAKE BUILD-DIR CATALOGUE-TAIL
set -uo pipefail

cmake=$1 build=$2 catalogue_tail=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zemlo-staged.XXXXXX")
window=
cleanup() {
    [ -n "$window" ] && kill "$window" 2>/dev/null && wait "$window" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
need() {
    command -v "$1" >/dev/null || { echo "FAIL: $1 is missing (package $2; tools/install-deps.sh installs it)"; exit 1; }
}
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need man man-db

stage=$scratch/stage
usr=$stage/usr
if ! DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >"$scratch/install.log" 2>&1; then
    cat "$scratch/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi

# --- Every file in its place ---------------------------------------------------------------
for program in zemlo zemlo-sweep sim-tolva.exe sim-narup.exe sim-zemlo.exe; do
    [ -x "$usr/bin/$program" ] || fail "usr/bin/$program is not an installed program"
done
workloads=("$usr"/lib/zemlo/*.ss)
[ -e "${workloads[0]}" ] || fail "no workload in usr/lib/zemlo"
for w in "${workloads[@]}"; do
    name=$(basename "$w")
    # Each is a RISC-V program from the build, not some other file of the same name.
    cmp -s "$w" "$build/workloads/${name%.ss}/$name" || fail "$name is not the build's workload"
    file -b "$w" | grep -q 'RISC-V' || fail "$name is not a RISC-V program: $(file -b "$w")"
done
[ -s "$usr/share/zemlo/zemlo.avi" ] || fail "usr/share/zemlo/zemlo.avi is missing"
[ -f "$usr/share/applications/zemlo.desktop" ] || fail "the menu entry is missing"
for size in 16 32; do
    icon=$usr/share/icons/hicolor/${size}x${size}/apps/zemlo.png
    file -b "$icon" | grep -q "PNG image data, $size x $size," ||
        fail "the ${size}x$size icon: $(file -b "$icon" 2>&1)"
done
metainfo=("$usr"/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 1 ] && [ -f "${metainfo[0]}" ] || fail "one metainfo file expected: ${metainfo[*]}"
for doc in copyright changelog.gz; do
    [ -s "$usr/share/doc/zemlo/$doc" ] || fail "usr/share/doc/zemlo/$doc is missing"
done
[ -s "$usr/share/lintian/overrides/zemlo" ] || fail "the lintian overrides are missing"

# --- The menu entry, the metainfo and the man pages are valid ------------------------------
grep -qx 'Exec=zemlo' "$usr/share/applications/zemlo.desktop" || fail "the menu entry runs something else"
grep -qx 'Icon=zemlo' "$usr/share/applications/zemlo.desktop" || fail "the menu entry's icon is not the theme's zemlo"
desktop-file-validate "$usr/share/applications/zemlo.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "${metainfo[0]}" || fail "appstreamcli validate"
grep -q '<launchable type="desktop-id">zemlo.desktop</launchable>' "${metainfo[0]}" ||
    fail "the metainfo does not launch zemlo.desktop"
for program in zemlo zemlo-sweep sim-tolva.exe sim-narup.exe sim-zemlo.exe; do
    page=$usr/share/man/man1/$program.1.gz
    [ -e "$page" ] || { fail "no man page for $program"; continue; }
    gzip -t "$page" || fail "$program.1.gz is not gzip data"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l -Tutf8 "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man page of $program: $warnings"
    LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | grep -q "$program" ||
        fail "the man page of $program does not name it"
done
# The simulators' page names every option and every statistic the simulators write.
simulator_page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$usr/share/man/man1/sim-zemlo.exe.1.gz" 2>/dev/null)
for option in -redir:sim -redir:prog -max:inst -memaddr -history -pred -assoc -lvpt; do
    grep -q -- "$option" <<<"$simulator_page" || fail "the simulators' man page lacks $option"
done
for statistic in sim_num_insn sim_num_loads sim_num_stores sim_num_refs sim_elapsed_time \
    sim_inst_rate sim_num_ALUs loadValueLocality ALUValueLocality loadValueLocality_count \
    ALUValueLocality_count instruction_histories addressTable_replacements valuePrediction \
    classifiedPred classifiedUnpred unpredictable valuePrediction_count classifiedPred_count \
    classifiedUnpred_count unpredictable_count classifiedConst classifiedConst_count \
    classifiedPredCorrect classifiedPredCorrect_count lvpt_replacements; do
    grep -qw -- "$statistic" <<<"$simulator_page" || fail "the simulators' man page lacks $statistic"
done
grep -q 'zemlo/work' <(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$usr/share/man/man1/zemlo.1.gz" 2>/dev/null) ||
    fail "zemlo(1) does not say where the window runs"

# --- The installed window from a bare home ------------------------------------------------
home=$scratch/home
mkdir -p "$home"
work=$home/.local/share/zemlo/work
(cd "$home" && exec env -u XDG_DATA_HOME HOME="$home" QT_QPA_PLATFORM=offscreen \
    "$usr/bin/zemlo" >"$scratch/window.log" 2>&1) &
window=$!
# The links are made before the window opens; the clip is the last of them.
for _ in $(seq 200); do
    [ -L "$work/zemlo.avi" ] && break
    kill -0 "$window" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$window" 2>/dev/null; then
    # It runs there, not in the home directory it was started in.
    [ "$(readlink "/proc/$window/cwd")" = "$work" ] ||
        fail "the installed window runs in $(readlink "/proc/$window/cwd"), not in $work"
else
    fail "the installed window ended at once: $(cat "$scratch/window.log")"
fi
kill "$window" 2>/dev/null
wait "$window" 2>/dev/null
window=
for installed in "$usr"/lib/zemlo/* "$usr"/share/zemlo/*; do
    name=$(basename "$installed")
    [ "$(readlink "$work/$name")" = "$installed" ] ||
        fail "the working directory's $name is not a link to $installed: $(ls -l "$work/$name" 2>&1)"
done
extra=$(cd "$home" && find . -mindepth 1 -maxdepth 1 ! -name .local ! -name .config ! -name .cache)
[ -z "$extra" ] || fail "the window left files in the home directory: $extra"

# --- The installed simulator runs each installed workload, as the window would -------------
limit=2000000
for w in "$usr"/lib/zemlo/*.ss; do
    name=$(basename "$w")
    if ! tail=$("$catalogue_tail" "$name"); then
        fail "$name is installed but not in the benchmark catalogue"
        continue
    fi
    rm -f "$work/simout.res"
    (cd "$work" && /bin/sh -c "'$usr/bin/sim-zemlo.exe' -redir:sim simout.res -redir:prog progout.res -max:inst $limit -memaddr 0 -pred 1 -assoc 1 -lvpt 512 -history 1$tail" \
        </dev/null >"$scratch/run.log" 2>&1)
    status=$?
    [ $status -eq 0 ] || fail "sim-zemlo.exe on $name exited with $status: $(cat "$scratch/run.log"; tail -n 1 "$work/simout.res" 2>/dev/null)"
    grep -Eq "^sim_num_insn +$limit " "$work/simout.res" 2>/dev/null ||
        fail "sim-zemlo.exe on $name did not run $limit instructions: $(grep sim_num_insn "$work/simout.res" 2>&1)"
done

if [ $failures -ne 0 ]; then
    echo "$failures check(s) of the staged install failed"
    exit 1
fi
echo "the staged install passed: ${#workloads[@]} workloads run by the installed simulator"
