#!/usr/bin/env bash
# Builds the Debian package: a release build of the programs (no tests, no benchmarks)
# installed under /usr, packed by cpack, with its dependencies found by dpkg-shlibdeps.
# Prints the path of the .deb. Install it with: sudo apt install ./vantrel-configurator_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --package
build=build/package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DBUILD_TESTING=OFF -DVANTREL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/vantrel-configurator_*.deb | head -n 1)
cp "$deb" .
echo "$(basename "$deb")"
