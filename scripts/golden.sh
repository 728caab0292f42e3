#!/usr/bin/env bash
# Writes the golden renders of the products asked for (tests/golden/<ID>.golden) from
# freshly built VST3 modules. The host-level tests compare every built module, VST3
# and LV2, with these files; a new file is a change of sound to review like any other
# change (git diff shows which products moved), never something the tests do themselves.
# Usage: scripts/golden.sh all | dynamics | colour | time | instrument | ID...
#   IDs from 0 to 99: 0, 1 and IDs above 62 are the fallback of their family.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QOR_BUILD_DIR:-$root/build}"
# shellcheck source=scripts/products.sh
source "$root/scripts/products.sh"

if [ $# -eq 0 ] || [ "$1" = -h ] || [ "$1" = --help ]; then
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
fi
qor_check_products 0 99 "$@" || exit 2

# Numbers outside the catalog's assigned range are built as further products too.
extra=()
for word in "$@"; do
    [[ "$word" =~ ^[0-9]+$ ]] && extra+=("$((10#$word))")
done
products="all"
[ ${#extra[@]} -eq 0 ] || products="all;$(IFS=';'; echo "${extra[*]}")"

QOR_TARGETS="" "$root/scripts/build.sh" "$build" -DQOR_PRODUCTS="$products"
mapfile -t ids < <(qor_expand_products "$build" "$@")
targets=(qor-golden)
for id in "${ids[@]}"; do
    targets+=("$(qor_modules_of "$build" "$id" | awk -F'\t' '$2 == "VST3" { print $4 }')")
done
QOR_TARGETS="${targets[*]}" "$root/scripts/build.sh" "$build" -DQOR_PRODUCTS="$products"

mkdir -p "$root/tests/golden"
for id in "${ids[@]}"; do
    bundle="$(qor_modules_of "$build" "$id" | awk -F'\t' '$2 == "VST3" { print $3 }')"
    "$build/qor-golden" --plugin "$bundle" --product "$id" --out "$root/tests/golden/$id.golden"
done
echo "Review the change before committing it: git diff --stat -- tests/golden"
