#!/usr/bin/env bash
# Installs what building and testing VQCmn needs on a fresh Debian machine.
# Does nothing when everything is already there.
set -euo pipefail

packages=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

have_cmd cmake || packages+=(cmake)
have_cmd ninja || packages+=(ninja-build)
have_cmd g++ || packages+=(g++)
have_pkg libgtest-dev || packages+=(libgtest-dev)
have_pkg libgmock-dev || packages+=(libgmock-dev)
have_pkg libbenchmark-dev || packages+=(libbenchmark-dev)
have_pkg libicu-dev || packages+=(libicu-dev)
for extra in "$@"; do
    have_pkg "$extra" || have_cmd "$extra" || packages+=("$extra")
done

if ((${#packages[@]})); then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
    echo "setup: installing ${packages[*]}"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${packages[@]}"
fi
