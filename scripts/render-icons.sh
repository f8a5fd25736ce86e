#!/usr/bin/env bash
# Renders the PNG sizes of the icon from its SVG (needs rsvg-convert from librsvg2-bin).
# The PNGs are committed, so that building and packaging need no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
svg=com.vantrel.Configurator.svg
for size in 16 24 32 48 64 128 256; do
    mkdir -p "${size}x${size}"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "${size}x${size}/com.vantrel.Configurator.png"
done
