#!/usr/bin/env bash
# Cross-compiles the module (and qor-render.exe) for 64-bit Windows with Debian's
# MinGW-w64. Usage: scripts/build-windows.sh [build-dir] [extra cmake args...]
# The product is chosen as on Linux: QOR_PRODUCT_ID=40 scripts/build-windows.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-windows}"
shift || true
product="${QOR_PRODUCT_ID:-25}"

"$root/scripts/install-deps.sh" windows
"$root/scripts/mingw-libs.sh"

# Cross mode does not search Debian's multiarch folder for the framework's package.
juce_dir="$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig.cmake$' | head -n 1)")"
launcher=()
if command -v ccache >/dev/null; then
    # Paths relative to the clone, so a fresh clone elsewhere still hits the cache.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
    # The framework stamps its build time into one file; without this that file
    # would never be found in the cache.
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}time_macros"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MingwToolchain.cmake" \
    -DQOR_MINGW_PREFIX="${QOR_MINGW_PREFIX:-/var/cache/qor/mingw}" \
    -DJUCE_DIR="$juce_dir" -DQOR_BUILD_TESTS=OFF -DQOR_PRODUCT_ID="$product" "$@"
cmake --build "$build" --parallel "$(nproc)" --target QorPlugin_VST3 qor-render qor-ir

# shellcheck source=scripts/products.sh
. "$root/scripts/products.sh"
# This product's bundle: the folder keeps those of products built there before.
bundle="$(qor_modules_of "$build" "$product" | awk -F'\t' '$2 == "VST3" { print $3; exit }')"
echo "Built $bundle"
