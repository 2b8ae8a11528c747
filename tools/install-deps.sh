#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Zemlo need, but only those
# that are missing, so that running it twice costs nothing. Every package is named here: the
# install is --no-install-recommends, so nothing that a package merely recommends arrives.
#
#   tools/install-deps.sh [--test]
#
# --test adds what only the tests need: the Slurm daemons and munge for the sweep tool's
# single-node cluster test. Their package scripts may start a system munged; the test never
# relies on it (it starts its own).
set -euo pipefail

with_tests=no
case ${1:-} in
--test) with_tests=yes ;;
"") ;;
*) echo "usage: $0 [--test]" >&2; exit 2 ;;
esac

packages=(
    # the build
    cmake ninja-build g++ pkg-config
    # the window: Qt's widgets (the X11 platform plugin comes with libqt6gui6), a font
    qt6-base-dev libgl-dev fonts-dejavu-core
    # the tests and their mocks (libgmock-dev is a package of its own)
    libgtest-dev libgmock-dev
    # guest programs: the cross compiler and the riscv64 C library it links against, which
    # gcc-riscv64-linux-gnu only recommends
    gcc-riscv64-linux-gnu libc6-dev-riscv64-cross
    # the reference that guest programs' output is compared with
    qemu-user
    # the simulator's fuzz targets: clang and its libFuzzer runtime
    clang-14 libclang-rt-14-dev
    # a virtual display, screenshots and window lookup for the window's looks
    xvfb xauth xdotool imagemagick
    # zemlo-sweep: its command-line parser, and the plots it draws
    libcli11-dev gnuplot-nox
    # the Debian package (cmake --build build --target package)
    dpkg-dev           # dpkg-shlibdeps, which computes the package's dependencies
    file               # how CPack finds the programs to hand to dpkg-shlibdeps
)
if [ "$with_tests" = yes ]; then
    packages+=(
        # a real single-node Slurm cluster for the sweep tool's test, and the awk it reads
        # its tables with
        slurmctld slurmd slurm-client munge mawk
        # the window read through the accessibility bus as a screen reader reads it: a session
        # bus, the AT-SPI registry, and the Python bindings the reading script uses
        dbus dbus-daemon at-spi2-core python3-dbus python3-gi
        # the tests of the install and of the package
        desktop-file-utils # desktop-file-validate, for the menu entry
        appstream          # appstreamcli, for the metainfo
        man-db             # man --warnings, for the man pages
        lintian            # Debian's package checker
    )
fi

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
    [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
