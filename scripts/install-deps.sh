#!/usr/bin/env bash
# Installs the Debian packages ZELQA needs to build, test and run.
# Does nothing when everything is already there; runs apt-get update only
# when something is missing; uses sudo when not run as root.
set -euo pipefail

packages=(
    build-essential
    cmake
    ninja-build
    pkg-config
    qt6-base-dev
    qt6-base-dev-tools
    qt6-qpa-plugins
    qt6-svg-dev
    libqt6svg6
    qt6-translations-l10n # Qt's own dialogs and menus in Japanese
    libgl-dev
    libsodium-dev
    libsystemd-dev # the gateway's readiness notice to systemd (sd_notify)
    libbenchmark-dev
    fonts-ipafont-gothic
    fonts-dejavu-core # a Latin fixed-pitch font: AT commands show their backslashes
    xvfb
    xauth
    xdg-utils # xdg-open, the default viewer of the send log
    libqt6sql6-sqlite # the paging gateway's queue
    libqt6sql6-psql # the gateways' queue on PostgreSQL (--queue postgresql://...)
    postgresql # initdb and pg_ctl: the tests start a server of their own
    clang # the clang build under CI, and the fuzz targets (libFuzzer)
    clang-format # scripts/check-format.sh
    libclang-rt-14-dev
    librsvg2-bin # the PNG icons, drawn from the SVG ones at build time
    lintian # checks of the Debian package
    desktop-file-utils
    appstream
    man-db
    groff-base
    libnet-snpp-perl # a common SNPP client, to page through the gateway in tests
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        sudo_cmd=(sudo)
    else
        echo "install-deps: missing packages (${missing[*]}) and no sudo to install them" >&2
        exit 1
    fi
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
