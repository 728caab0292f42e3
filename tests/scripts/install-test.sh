#!/usr/bin/env bash
# scripts/install.sh against a built tree, with a home of its own.
# Usage: install-test.sh refuses|installs <build-dir>
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$2"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

case "$1" in
refuses)
    # Each line: the arguments, then the word the message must name.
    while IFS='|' read -r arguments named; do
        # A build folder that does not exist: a script that went on to configure would create it.
        nowhere="$home/no-build"
        # shellcheck disable=SC2086 # the arguments are words
        output="$(HOME="$home" QOR_BUILD_DIR="$nowhere" "$root/scripts/install.sh" $arguments 2>&1)"
        status=$?
        [ "$status" = 2 ] || fail "install.sh $arguments: exit status $status, not 2"
        grep -q -- "'$named'" <<<"$output" || fail "install.sh $arguments: the message does not name '$named': $output"
        [ ! -e "$home/.vst3" ] && [ ! -e "$home/.lv2" ] || fail "install.sh $arguments installed something"
        [ ! -e "$nowhere" ] || fail "install.sh $arguments went on to configure a build"
    done <<'CASES'
63|63
0|0
1|1
25 abc|abc
colourful|colourful
2 3 -4|-4
all 999|999
25 2.5|2.5
CASES
    output="$(HOME="$home" "$root/scripts/install.sh" --bogus 2>&1)"
    status=$?
    [ "$status" = 2 ] && grep -q -- "--bogus" <<<"$output" || fail "install.sh --bogus: status $status: $output"
    ;;
installs)
    # The first three products this build makes, whatever it was configured with.
    mapfile -t ids < <(cut -f1 "$build/modules.tsv" | awk '$1 >= 2 && $1 <= 62 && !seen[$1]++' | head -n 3)
    [ ${#ids[@]} -gt 0 ] || { echo "the build makes no assigned product" >&2; exit 1; }
    # A stale copy of the first is replaced, not merged into.
    stale_name="$(awk -F'\t' -v id="${ids[0]}" '$1 == id && $2 == "VST3" { n = split($3, p, "/"); print p[n] }' "$build/modules.tsv")"
    mkdir -p "$home/.vst3/$stale_name" && touch "$home/.vst3/$stale_name/stale"

    output="$(HOME="$home" QOR_BUILD_DIR="$build" "$root/scripts/install.sh" --no-build "${ids[@]}" 2>&1)"
    status=$?
    [ "$status" = 0 ] || fail "install.sh --no-build ${ids[*]}: exit status $status: $output"
    grep -q "Installed ${#ids[@]} product(s)." <<<"$output" || fail "no summary in: $output"
    [ ! -e "$home/.vst3/$stale_name/stale" ] || fail "the stale copy was kept"
    for id in "${ids[@]}"; do
        grep -q "^Installed product $id, " <<<"$output" || fail "product $id is not reported: $output"
        while IFS=$'\t' read -r _ format bundle _; do
            name="$(basename "$bundle")"
            if [ "$format" = VST3 ]; then
                installed="$home/.vst3/$name"
                info="$("$build/qor-render" --plugin "$installed" --info 2>&1)" || fail "the installed $name does not load: $info"
                grep -qx "name: ${name%.vst3}" <<<"$info" || fail "the installed $name reports: $info"
            else
                installed="$home/.lv2/$name"
                code="$(printf 'Qv%02d' "$id")"
                grep -q "^<urn:qor-audio:lv2:$code>" "$installed/manifest.ttl" 2>/dev/null || fail "$installed does not declare urn:qor-audio:lv2:$code"
                [ -f "$installed/${name%.lv2}.so" ] || fail "$installed has no plug-in binary"
            fi
            grep -qF "    $installed" <<<"$output" || fail "$installed is not reported: $output"
            diff -rq "$bundle" "$installed" >/dev/null || fail "$installed differs from $bundle"
        done < <(awk -F'\t' -v id="$id" '$1 == id' "$build/modules.tsv")
    done
    ;;
*)
    echo "usage: install-test.sh refuses|installs <build-dir>" >&2
    exit 2
    ;;
esac
[ "$failures" = 0 ] && echo "all passed"
exit $((failures > 0))
