#!/usr/bin/env bash
# Set-up for a fresh Debian machine: installs what is missing, builds, and
# then either starts Quintaro ("run") or runs every test ("test").
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUINTARO_BUILD_DIR:-$here/build}"
mode="${1:-test}"

packages=(
    build-essential cmake ninja-build ccache pkg-config
    qtbase5-dev qtbase5-private-dev libqt5sql5-sqlite libqt5svg5-dev
    librtmidi-dev libjack-jackd2-dev jackd2 libasound2-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth fonts-dejavu-core libx11-dev libxtst-dev
    libx11-xcb-dev libxi-dev libxkbcommon-dev libxkbcommon-x11-dev x11-xkb-utils xkb-data openbox
    libxcomposite-dev
    libatspi2.0-dev at-spi2-core dbus-daemon gettext
    xvkbd xterm libglib2.0-dev gsettings-desktop-schemas
    openssl libssl-dev gzip procps python3
    dpkg-dev desktop-file-utils shared-mime-info libxml2-utils
    clang libclang-rt-14-dev
)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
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

configure_and_build() {
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$build" --parallel "$(nproc)"
}

install_missing
case "$mode" in
    test)
        # No debug information: it would triple the build's size on disk.
        configure_and_build -DQUINTARO_BUILD_TESTS=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
        cd "$build"
        ctest --output-on-failure --parallel "$(nproc)" --timeout 900
        ;;
    run)
        configure_and_build -DQUINTARO_BUILD_TESTS=OFF -DQUINTARO_BUILD_BENCH=OFF
        # Menus place themselves, so the program runs under X11 (XWayland in a
        # Wayland session); without a display it runs on the offscreen platform.
        if [ -n "${DISPLAY:-}" ]; then
            export QT_QPA_PLATFORM=xcb
        else
            export QT_QPA_PLATFORM=offscreen
        fi
        exec "$build/app/quintaro" "${@:2}"
        ;;
    *)
        echo "usage: $0 test|run" >&2
        exit 2
        ;;
esac
