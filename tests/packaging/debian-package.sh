#!/usr/bin/env bash
# The Debian package, made by CPack from the build as `cmake --build BUILD --target package`
# makes it (into a scratch folder here): its control fields, with dependencies that
# dpkg-shlibdeps computed; its contents under /usr; and lintian's verdict, which must hold no
# error (warnings and notes are printed, not failed on).
#
#   debian-package.sh CPACK BUILD-DIR
set -uo pipefail

cpack=$1 build=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zemlo-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
for tool in dpkg-shlibdeps:dpkg-dev file:file lintian:lintian; do
    command -v "${tool%%:*}" >/dev/null ||
        { echo "FAIL: ${tool%%:*} is missing (package ${tool#*:}; tools/install-deps.sh installs it)"; exit 1; }
done

if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
packages=("$scratch"/zemlo_*.deb)
if [ ${#packages[@]} -ne 1 ] || [ ! -f "${packages[0]}" ]; then
    ls -l "$scratch"
    echo "FAIL: one zemlo_*.deb expected"
    exit 1
fi
deb=${packages[0]}
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# --- Control fields ------------------------------------------------------------------------
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = zemlo ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = science ] || fail "Section: $(field Section)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
depends=$(field Depends)
echo "Depends: $depends"
# Computed from the programs' libraries: the window's Qt, the C++ runtime, the C library.
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for library in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6; do
    grep -qxF "$library" <<<"$names" || fail "Depends lacks $library"
done
description=$(field Description)
[ "$(wc -l <<<"$description")" -gt 3 ] || fail "no long description: $description"

# --- Contents ------------------------------------------------------------------------------
contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/zemlo ./usr/bin/sim-tolva.exe ./usr/bin/sim-narup.exe \
    ./usr/bin/sim-zemlo.exe ./usr/lib/zemlo/compress95.ss ./usr/share/zemlo/bigtest.in \
    ./usr/share/zemlo/zemlo.avi ./usr/share/applications/zemlo.desktop \
    ./usr/share/icons/hicolor/16x16/apps/zemlo.png ./usr/share/icons/hicolor/32x32/apps/zemlo.png \
    ./usr/share/man/man1/zemlo.1.gz ./usr/share/man/man1/sim-zemlo.exe.1.gz \
    ./usr/share/doc/zemlo/copyright ./usr/share/doc/zemlo/changelog.gz \
    ./usr/share/lintian/overrides/zemlo; do
    grep -q " $path\( \|$\)" <<<"$contents" || fail "the package lacks $path"
done
grep -q ' ./usr/share/metainfo/.*\.metainfo\.xml$' <<<"$contents" || fail "the package lacks its metainfo"
# Everything under /usr, owned by root.
outside=$(awk '$6 !~ /^\.\/(usr\/.*)?$/ {print $6}' <<<"$contents")
[ -z "$outside" ] || fail "files outside /usr: $outside"
owners=$(awk '$2 != "root/root" {print $2, $6}' <<<"$contents")
[ -z "$owners" ] || fail "files not owned by root: $owners"
# The host programs are stripped for the package.
mkdir "$scratch/root"
dpkg-deb --extract "$deb" "$scratch/root"
for program in zemlo sim-zemlo.exe; do
    file -b "$scratch/root/usr/bin/$program" | grep -q ', stripped' ||
        fail "usr/bin/$program is not stripped: $(file -b "$scratch/root/usr/bin/$program")"
done

# --- lintian -------------------------------------------------------------------------------
# Its verdict with its own rule (it fails on errors), every tag down to the notes shown.
lintian --display-info --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1
lintian_status=$?
echo "lintian:"
sed 's/^/    /' "$scratch/lintian.log"
errors=$(grep -c '^E: ' "$scratch/lintian.log")
[ "$errors" -eq 0 ] || fail "lintian reports $errors error(s)"
[ $lintian_status -eq 0 ] || fail "lintian exited with $lintian_status"
# Each override stands for a tag lintian raises; one that matches nothing is stale.
grep -q 'unused-override\|mismatched-override' "$scratch/lintian.log" &&
    fail "an override matches nothing"
lintian --show-overrides --tag-display-limit 0 "$deb" 2>/dev/null | grep '^O: ' |
    sed -E 's/^O: zemlo: ([^ ]+) .*/\1/' | sort | uniq -c |
    sed 's/^ */    overridden: /'

if [ $failures -ne 0 ]; then
    echo "$failures check(s) of the package failed"
    exit 1
fi
echo "the package passed: $(grep -c '^W: ' "$scratch/lintian.log") lintian warning(s), no error"
