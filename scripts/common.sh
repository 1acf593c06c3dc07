# Shared by the scripts: install what scripts/packages.txt lists and is missing, then configure.
set -euo pipefail

FW_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FW_BUILD=${FW_BUILD:-$FW_ROOT/build}
FW_JOBS=${FW_JOBS:-$(nproc)}
# The compiler cache can reuse precompiled headers only with these, so every build step sees them.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$FW_ROOT}
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

fw_install_packages() {
    local wanted missing=()
    wanted=$(grep -vE '^\s*(#|$)' "$FW_ROOT/scripts/packages.txt")
    for package in $wanted; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

fw_configure() { # extra cmake arguments
    cmake -S "$FW_ROOT" -B "$FW_BUILD" -G Ninja "$@" >/dev/null
}

fw_build() { # targets
    cmake --build "$FW_BUILD" -j "$FW_JOBS" ${1:+--target "$@"}
}
