#!/usr/bin/env bash
# Installs what the configurator needs to build, run and test on Debian 12.
# Quick when everything is there already: apt runs only for missing packages.
set -euo pipefail

packages=(
  g++ make cmake git pkg-config
  qt6-base-dev qt6-serialport-dev libgl-dev
  nlohmann-json3-dev
  fonts-dejavu-core
)
# Site files are TOML, read with toml++.
packages+=(libtomlplusplus-dev)
# The reader jobs are C++20 coroutines on Qt's event loop, through QCoro.
packages+=(qcoro-qt6-dev)
# Qt's own Russian texts for the Russian window (file dialogs, standard buttons).
packages+=(qt6-translations-l10n)
# Qt Linguist turns the window's translations into .qm files while building.
packages+=(qt6-tools-dev qt6-l10n-tools)
case "${1:-}" in
--test)
  # Headless window tests and screenshots, the Windows code under wine, the validators of
  # the desktop files, the fuzz targets (clang with its libFuzzer and sanitizer runtimes;
  # llvm-14 for coverage), a real serial device server for the network ports, openssl for
  # the TLS tests' certificates, tcpdump for their capture of the loopback, clang-tidy and
  # clang-format for scripts/tidy.sh and scripts/format.sh, the shells whose completion is
  # tested, and man with col for the manual pages as readers see them.
  packages+=(xvfb xauth x11-apps imagemagick socat g++-mingw-w64-x86-64 wine wine64
             desktop-file-utils appstream groff-base file
             clang libclang-rt-14-dev llvm-14 ser2net openssl tcpdump clang-tidy clang-format
             bash-completion zsh man-db bsdextrautils)
  # The hand-over report is looked at in a real browser, headless, and its printed pages
  # counted with pdfinfo.
  packages+=(chromium poppler-utils)
  ;;
--package)
  # cpack's Debian generator and dpkg-shlibdeps.
  packages+=(dpkg-dev file)
  ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
