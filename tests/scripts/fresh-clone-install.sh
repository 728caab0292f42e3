#!/usr/bin/env bash
# Clones the committed repository afresh, installs products from the clone into a
# home of its own and checks what landed there; then checks that a bad product
# installs nothing. It builds from scratch (the compiler cache helps), so it is a
# check to run by hand, not part of scripts/test.sh.
# Usage: tests/scripts/fresh-clone-install.sh [products...]   (default: 25 57 time)
set -euo pipefail
source_tree="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
products=("$@")
[ ${#products[@]} -gt 0 ] || products=(25 57 time)

git clone -q "$source_tree" "$work/qor"
mkdir "$work/home"
started=$SECONDS
HOME="$work/home" "$work/qor/scripts/install.sh" "${products[@]}" | tee "$work/install.log"
echo "install.sh ${products[*]} on a fresh clone: $((SECONDS - started)) s"

build="$work/qor/build"
# Every module the build lists for the products asked for must be installed, and
# only those.
# shellcheck source=scripts/products.sh
source "$work/qor/scripts/products.sh"
mapfile -t ids < <(qor_expand_products "$build" "${products[@]}")
expected=0
for id in "${ids[@]}"; do
    while IFS=$'\t' read -r _ format bundle _; do
        expected=$((expected + 1))
        case "$format" in VST3) folder=.vst3 ;; LV2) folder=.lv2 ;; esac
        diff -rq "$bundle" "$work/home/$folder/$(basename "$bundle")" || { echo "FAIL: $bundle is not installed as built" >&2; exit 1; }
    done < <(qor_modules_of "$build" "$id")
done
found="$(find "$work/home/.vst3" "$work/home/.lv2" -mindepth 1 -maxdepth 1 | wc -l)"
[ "$found" = "$expected" ] || { echo "FAIL: $found bundles installed, $expected expected" >&2; exit 1; }
grep -q "^Installed ${#ids[@]} product(s).$" "$work/install.log" || { echo "FAIL: no summary" >&2; exit 1; }

# A bad word among good ones installs nothing, not even the good ones.
rm -rf "$work/home/.vst3" "$work/home/.lv2"
if HOME="$work/home" "$work/qor/scripts/install.sh" 25 7x 2>"$work/error.log"; then
    echo "FAIL: install.sh 25 7x succeeded" >&2
    exit 1
fi
cat "$work/error.log"
[ ! -e "$work/home/.vst3" ] && [ ! -e "$work/home/.lv2" ] || { echo "FAIL: install.sh 25 7x installed something" >&2; exit 1; }
echo "fresh clone: ${#ids[@]} products, $expected bundles installed as built; a bad word installed nothing"
