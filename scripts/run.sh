#!/usr/bin/env bash
# Installs what is missing, builds the configurator (the window, the libraries it links and
# its translations, none of the tests) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh ci vantrel-configurator
exec build/ci/src/app/vantrel-configurator "$@"
