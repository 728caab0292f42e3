#!/usr/bin/env bash
# Builds the module, installs it where Linux hosts look for VST3 plug-ins and
# renders a short demo through it. Usage: scripts/demo.sh [input.wav]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
product="${QOR_PRODUCT_ID:-25}"

# Only what the demo runs: the module and the renderer.
QOR_TARGETS="QorPlugin_VST3 qor-render" "$root/scripts/build.sh" "$build" -DQOR_PRODUCT_ID="$product"

# The bundle of this very product: the artefacts folder keeps those of earlier demos of other products.
# shellcheck source=scripts/products.sh
. "$root/scripts/products.sh"
bundle="$(qor_modules_of "$build" "$product" | awk -F'\t' '$2 == "VST3" { print $3; exit }')"
[ -n "$bundle" ] && [ -d "$bundle" ] || { echo "demo.sh: the build made no VST3 module of product $product" >&2; exit 1; }
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/$(basename "$bundle")"
cp -R "$bundle" "$HOME/.vst3/"
installed="$HOME/.vst3/$(basename "$bundle")"
echo "Installed $installed"

mkdir -p "$root/out"
if [ $# -ge 1 ]; then
    source_args=(--in "$1")
else
    source_args=(--signal 4)
fi
"$build/qor-render" --plugin "$installed" "${source_args[@]}" --out "$root/out/demo.wav" --rate 48000 --block 512
