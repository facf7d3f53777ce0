#!/usr/bin/env bash
# Sets up a Debian 12 machine for Framix (packages, Wine prefix, Xvfb),
# builds everything with the mingw-w64 cross compiler and runs it under Wine.
#
#   ./framix.sh test     build, then run every test program (under Wine, then natively)
#   ./framix.sh demo     build, then play the sample clip [--win7] [player options]
#   ./framix.sh build    build only
#   ./framix.sh bench    build, then run the benchmarks (under Wine, then natively)
#   ./framix.sh setup    install the packages and make the Wine prefix only
#
# Environment: FRAMIX_BUILD (build folder, default ./build), FRAMIX_JOBS.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD=${FRAMIX_BUILD:-$ROOT/build}
JOBS=${FRAMIX_JOBS:-$(nproc)}

PACKAGES_I386=(wine32:i386 libwine:i386 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386)
PACKAGES=(wine g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev
          binutils-mingw-w64-i686 xvfb xauth x11-utils x11-apps imagemagick
          cmake ninja-build libloki-dev googletest g++ libyuv-dev libbenchmark-dev)

log() { printf '[framix] %s\n' "$*"; }

install_packages() {
    local missing=() p
    for p in "${PACKAGES[@]}" "${PACKAGES_I386[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    log "installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        "${sudo[@]}" dpkg --add-architecture i386
    fi
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Wine lives in the build folder, never in the user's home.
wine_env() {
    export WINEPREFIX="$BUILD/wineprefix"
    export WINEARCH=win32
    export WINEDEBUG=${WINEDEBUG:--all}
}

XVFB_PID=""
WINESERVER_STARTED=""

# own: always an Xvfb of this run's own, as the tests need: they place their
# windows on a 1920x1080 desktop and read it back. Otherwise a display that
# is there is used, except under CI.
start_xvfb() {
    if [ "${1:-}" != own ] && [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ] &&
        xdpyinfo >/dev/null 2>&1; then
        return 0
    fi
    local n
    for n in $(seq 90 199); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$BUILD/xvfb.log" 2>&1 &
        XVFB_PID=$!
        local i
        for i in $(seq 1 100); do
            if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
                export DISPLAY=":$n"
                log "Xvfb on $DISPLAY (pid $XVFB_PID)"
                return 0
            fi
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=""
    done
    log "could not start Xvfb"
    return 1
}

cleanup() {
    if [ -n "$WINESERVER_STARTED" ]; then
        wineserver -k >/dev/null 2>&1 || true
    fi
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
}

make_prefix() {
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        log "creating the Wine prefix in $WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >"$BUILD/wineboot.log" 2>&1
        wineserver -w
    fi
}

# One persistent wineserver for the whole run: every program start reuses it.
start_wine() {
    wine_env
    start_xvfb "${1:-}"
    make_prefix
    # A wineserver already serving this prefix is reused.
    wineserver -p 2>/dev/null || true
    WINESERVER_STARTED=1
    # Wine's own services start with the first program of a session and
    # inherit its output: start them here, away from ctest's pipes, which
    # would otherwise stay open until the wineserver ends.
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
    # A crashing program ends at once instead of waiting in Wine's debugger.
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Debugger /d '' /f </dev/null >/dev/null 2>&1 || true
}

configure_and_build() {
    mkdir -p "$BUILD"
    if [ ! -f "$BUILD/build.ninja" ]; then
        cmake -G Ninja -S "$ROOT" -B "$BUILD" \
            -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/i686-w64-mingw32.cmake" \
            -DCMAKE_BUILD_TYPE=Release
    fi
    cmake --build "$BUILD" -j "$JOBS"
}

# ctest as the test run calls it: a build folder without tests fails, and
# each program's whole output is kept in a JUnit file for the case count.
run_ctest() {
    local folder=$1 results=$2
    ctest --test-dir "$folder" --output-on-failure -j "$JOBS" --timeout 600 --no-tests=error \
        --output-junit "$results" --test-output-size-passed 4194304
}

# The cases that the programs ran and skipped, as their output counts them:
# a skip that should not happen shows here.
report_cases() {
    local output ran skipped
    output=$(cat "$@" 2>/dev/null | tr -d '\r')
    ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' <<<"$output" |
        awk '{ n += $1 } END { print n + 0 }')
    skipped=$(grep -E '^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$' <<<"$output" | sed 's/^\[  SKIPPED \] //' || true)
    log "test cases: $ran run, $(grep -c . <<<"$skipped" || true) skipped"
    [ -z "$skipped" ] || sed 's/^/[framix]   skipped: /' <<<"$skipped"
}

# The test programs under Wine, then the host-compiler build of the tests
# that need no platform.
run_tests() {
    local status=0 results="$BUILD/test-results"
    rm -rf "$results"
    mkdir -p "$results"
    run_ctest "$BUILD" "$results/wine.xml" || status=1
    local native="$BUILD/native-tests"
    if [ ! -f "$native/build.ninja" ]; then
        cmake -G Ninja -S "$ROOT/tests/native" -B "$native" -DCMAKE_BUILD_TYPE=Release
    fi
    cmake --build "$native" -j "$JOBS"
    run_ctest "$native" "$results/native.xml" || status=1
    report_cases "$results/wine.xml" "$results/native.xml"
    return "$status"
}

# Every program of the build's bench folder under Wine, one at a time so
# they do not disturb each other, then the host-compiler benchmarks.
run_benchmarks() {
    local exe status=0
    # The module draws through Direct3D 11 only when it sees Windows 10,
    # through DirectDraw otherwise.
    wine reg add 'HKCU\Software\Wine\AppDefaults\d3d11_frame_bench.exe' /v Version /d win10 /f \
        >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\AppDefaults\ddraw_frame_bench.exe' /v Version /d win7 /f \
        >/dev/null 2>&1
    for exe in "$BUILD"/bench/*.exe; do
        [ -f "$exe" ] || continue
        log "bench: $(basename "$exe")"
        wine "$exe" </dev/null || status=1
    done
    local native="$BUILD/native-bench"
    if [ ! -f "$native/build.ninja" ]; then
        cmake -G Ninja -S "$ROOT/bench/native" -B "$native" -DCMAKE_BUILD_TYPE=Release
    fi
    cmake --build "$native" -j "$JOBS"
    for exe in "$native"/*; do
        [ -f "$exe" ] && [ -x "$exe" ] || continue
        log "native bench: $(basename "$exe")"
        "$exe" || status=1
    done
    return "$status"
}

# Plays the sample clip (or what the player options choose) in a window under
# Wine and keeps the picture of its last frame.
run_demo() {
    local out="$BUILD/demo" picture="$BUILD/demo/last-frame.png" status=0 fps version=win10
    mkdir -p "$out"
    rm -f "$picture"
    # The player draws through Direct3D 11 only when it sees Windows 10;
    # --win7 (the script's, not the player's) has it draw through DirectDraw.
    local arg args=()
    for arg in "$@"; do
        if [ "$arg" = --win7 ]; then version=win7; else args+=("$arg"); fi
    done
    set -- ${args[@]+"${args[@]}"}
    wine reg add 'HKCU\Software\Wine\AppDefaults\framix_player.exe' /v Version /d "$version" /f \
        >/dev/null 2>&1
    wine "$BUILD/bin/framix_player.exe" "$@" --save "$(winepath -w "$picture" 2>/dev/null)" \
        </dev/null >"$out/player.log" 2>&1 || status=$?
    tr -d '\r' <"$out/player.log"
    if [ "$status" -ne 0 ] || [ ! -s "$picture" ]; then
        log "the player failed (exit code $status)"
        return 1
    fi
    fps=$(tr -d '\r' <"$out/player.log" | sed -n 's/.*: \([0-9.]*\) frames per second$/\1/p')
    log "frames per second: ${fps:-unknown}"
    log "picture of the last frame: $picture"
}

main() {
    local verb=${1:-help}
    case "$verb" in
        setup)
            install_packages
            mkdir -p "$BUILD"
            trap cleanup EXIT
            start_wine
            ;;
        build)
            install_packages
            configure_and_build
            ;;
        test)
            install_packages
            configure_and_build
            trap cleanup EXIT
            start_wine own
            run_tests
            ;;
        bench)
            install_packages
            configure_and_build
            trap cleanup EXIT
            start_wine
            run_benchmarks
            ;;
        demo)
            shift
            install_packages
            configure_and_build
            trap cleanup EXIT
            start_wine
            run_demo "$@"
            ;;
        *)
            sed -n '2,/^# Environment/p' "$0"
            [ "$verb" = help ]
            ;;
    esac
}

main "$@"
