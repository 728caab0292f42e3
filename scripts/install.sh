#!/usr/bin/env bash
# Builds the modules of the products asked for and installs them where Linux hosts
# look for plug-ins: ~/.vst3, and ~/.lv2 when the build makes LV2 bundles.
# Usage: scripts/install.sh [--no-build] [all | dynamics | colour | time | instrument | ID...]
#   Without products it installs the default product (QOR_PRODUCT_ID, or 25).
#   --no-build installs what the build folder (QOR_BUILD_DIR, default build/) has built already.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QOR_BUILD_DIR:-$root/build}"
# shellcheck source=scripts/products.sh
source "$root/scripts/products.sh"

usage() {
    sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
}

build_first=1
words=()
for argument in "$@"; do
    case "$argument" in
        --no-build) build_first=0 ;;
        -h | --help) usage; exit 0 ;;
        -*) echo "install.sh: unknown option '$argument'" >&2; usage >&2; exit 2 ;;
        *) words+=("$argument") ;;
    esac
done
[ ${#words[@]} -gt 0 ] || words=("${QOR_PRODUCT_ID:-25}")
# Every word is checked before anything is built or installed.
qor_check_products 2 62 "${words[@]}" || exit 2

if [ "$build_first" = 1 ]; then
    # The configure knows every product; only the modules asked for are built.
    QOR_TARGETS="" "$root/scripts/build.sh" "$build" -DQOR_PRODUCTS=all
fi
[ -f "$build/products.tsv" ] && [ -f "$build/modules.tsv" ] || { echo "install.sh: $build is not a configured build" >&2; exit 1; }
mapfile -t ids < <(qor_expand_products "$build" "${words[@]}")

if [ "$build_first" = 1 ]; then
    targets=()
    for id in "${ids[@]}"; do targets+=("qor_product_$id"); done
    QOR_TARGETS="${targets[*]}" "$root/scripts/build.sh" "$build" -DQOR_PRODUCTS=all
fi

# Every bundle must be there before the first is copied.
for id in "${ids[@]}"; do
    rows="$(qor_modules_of "$build" "$id")"
    [ -n "$rows" ] || { echo "install.sh: the build in $build does not make product $id" >&2; exit 1; }
    while IFS=$'\t' read -r _ format bundle _; do
        name="$(basename "$bundle")"
        if [ "$format" = VST3 ]; then
            built=("$bundle"/Contents/*/"${name%.vst3}.so")
        else
            built=("$bundle/${name%.lv2}.so" "$bundle/manifest.ttl")
        fi
        for file in "${built[@]}"; do
            [ -f "$file" ] || { echo "install.sh: $bundle has not been built (run without --no-build)" >&2; exit 1; }
        done
    done <<<"$rows"
done

for id in "${ids[@]}"; do
    installed=()
    while IFS=$'\t' read -r _ format bundle _; do
        if [ "$format" = VST3 ]; then destination="$HOME/.vst3"; else destination="$HOME/.lv2"; fi
        mkdir -p "$destination"
        rm -rf "${destination:?}/$(basename "$bundle")"
        cp -R "$bundle" "$destination/"
        installed+=("$destination/$(basename "$bundle")")
    done < <(qor_modules_of "$build" "$id")
    name="$(basename "${installed[0]}")"
    echo "Installed product $id, ${name%.*}:"
    printf '    %s\n' "${installed[@]}"
done
echo "Installed ${#ids[@]} product(s)."
