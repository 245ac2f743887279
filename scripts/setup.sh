#!/usr/bin/env bash
# Set-up for a fresh Debian machine: installs what is missing, builds, and
# then starts Quintaro ("run"), runs every test ("test") or makes the Debian
# packages ("package"). QUINTARO_JOBS sets the number of build jobs (default:
# the number of processors), QUINTARO_BUILD_DIR the build folder. Sourced,
# it only defines its lists and functions.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mode="${1:-test}"
jobs="${QUINTARO_JOBS:-$(nproc)}"

# What building the program and the library needs, and what the program
# uses while it runs (the accessibility bus, keyboard data, a font, the
# desktop's opener of files and addresses).
build_packages=(
    build-essential cmake ninja-build ccache pkg-config gzip
    qtbase5-dev qtbase5-private-dev libqt5sql5-sqlite
    librtmidi-dev libjack-jackd2-dev libasound2-dev zlib1g-dev libssl-dev
    libx11-dev libxext-dev libxtst-dev libx11-xcb-dev libxi-dev libxkbcommon-dev libxkbcommon-x11-dev
    libxcomposite-dev libatspi2.0-dev libglib2.0-dev
    at-spi2-core dbus-daemon xkb-data fonts-dejavu-core gsettings-desktop-schemas xdg-utils
)
# What the tests, the benchmarks, fuzzing and packaging add: the peers the
# tests run for real (an X server with a window manager, JACK, real-toolkit
# programs, a keyboard program, a Wayland compositor with XWayland) and the
# tools that check what is built.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev libqt5svg5-dev
    xvfb xauth x11-xkb-utils openbox metacity weston xwayland jackd2 gettext xvkbd xterm
    openssl procps python3 python3-gi gir1.2-gtk-3.0 gir1.2-gtk-4.0 libgtk-3-common libgtk-4-common qttranslations5-l10n
    dpkg-dev desktop-file-utils shared-mime-info libxml2-utils lintian
    clang libclang-rt-14-dev
)

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    # jackd2 asks whether to allow realtime priority: answer no, unasked.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Starts the program as `run` does. It chooses its window system itself
# (X11, or XWayland in a Wayland session); without a display it runs on the
# offscreen platform, which only this variable chooses.
start_program() {
    if [ -z "${DISPLAY:-}" ]; then
        export QT_QPA_PLATFORM=offscreen
    fi
    exec "$@"
}

configure_and_build() {
    local build="$1"
    shift
    cmake -S "$here" -B "$build" -G Ninja "$@"
    cmake --build "$build" --parallel "$jobs"
}

(return 0 2>/dev/null) && return 0

case "$mode" in
    run)
        install_missing "${build_packages[@]}"
        build="${QUINTARO_BUILD_DIR:-$here/build}"
        configure_and_build "$build" -DCMAKE_BUILD_TYPE=Release \
            -DQUINTARO_BUILD_TESTS=OFF -DQUINTARO_BUILD_BENCH=OFF
        start_program "$build/app/quintaro" "${@:2}"
        ;;
    test)
        install_missing "${build_packages[@]}" "${test_packages[@]}"
        build="${QUINTARO_BUILD_DIR:-$here/build-tests}"
        # No debug information: it would triple the build's size on disk.
        configure_and_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DQUINTARO_BUILD_TESTS=ON
        cd "$build"
        ctest --output-on-failure --parallel "$jobs" --timeout 900
        ;;
    package)
        install_missing "${build_packages[@]}" dpkg-dev lintian
        build="${QUINTARO_BUILD_DIR:-$here/build-package}"
        configure_and_build "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
            -DQUINTARO_BUILD_TESTS=OFF -DQUINTARO_BUILD_BENCH=OFF
        cd "$build"
        cpack -G DEB
        ls -1 "$build"/*.deb
        ;;
    *)
        echo "usage: $0 run|test|package" >&2
        exit 2
        ;;
esac
