#!/usr/bin/env bash
# Cross-builds the Windows module and qor-render.exe, checks the DLL, then runs
# the Windows build under Wine and compares it with the Linux build of the same
# product: what a host sees, rendered audio and saved state.
# Usage: scripts/test-windows.sh <linux-build-dir>   (scripts/test.sh passes its own)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
linux_build="$(cd "${1:?usage: scripts/test-windows.sh <linux-build-dir>}" && pwd)"
win_build="${QOR_WINDOWS_BUILD_DIR:-$root/build-windows}"
# The same product as the Linux build it is compared with.
product="${QOR_PRODUCT_ID:-$(sed -n 's/^QOR_PRODUCT_ID:STRING=//p' "$linux_build/CMakeCache.txt")}"

started=$SECONDS
QOR_PRODUCT_ID="$product" "$root/scripts/build-windows.sh" "$win_build"
echo "Windows build: $((SECONDS - started)) s"

failures=0
passes=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; passes=$((passes + 1)); }

# shellcheck source=scripts/products.sh
. "$root/scripts/products.sh"
win_bundle="$(qor_modules_of "$win_build" "$product" | awk -F'\t' '$2 == "VST3" { print $3; exit }')"
[ -d "$win_bundle" ] || { echo "the Windows build in $win_build has no module of product $product" >&2; exit 1; }
name="$(basename "$win_bundle" .vst3)"
dll="$win_bundle/Contents/x86_64-win/$name.vst3"
# The Linux module of the same product: the build's own or one of its extra products.
linux_bundle="$(find "$linux_build/QorPlugin_artefacts/Release/VST3" "$linux_build/products" -maxdepth 1 \
    -name "$name.vst3" 2>/dev/null | head -n 1)"
[ -n "$linux_bundle" ] || { echo "the Linux build in $linux_build has no module '$name.vst3'" >&2; exit 1; }

# --- The DLL as a Windows host sees it ---------------------------------------
objdump=x86_64-w64-mingw32-objdump
headers="$($objdump -p "$dll")"
if grep -q 'file format pei-x86-64' <<<"$headers" && grep -q 'Magic.*020b' <<<"$headers"; then
    pass "PE32+ x86-64 DLL ($(stat -c %s "$dll") bytes)"
else
    fail "$dll is not a PE32+ x86-64 image"
fi

exports="$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" | awk 'NF >= 3 { print $NF }')"
for symbol in GetPluginFactory InitDll ExitDll; do
    grep -qx "$symbol" <<<"$exports" && pass "exports $symbol" || fail "does not export $symbol"
done

# Everything else a Windows installation has; MinGW's runtimes must be linked in.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|imm32|shlwapi|rpcrt4|version|wininet|winmm|ws2_32|wsock32|msvcrt|d2d1|dwrite|dxgi|d3d11|dwmapi|uxtheme|opengl32|crypt32|setupapi|shcore|api-ms-win-[a-z0-9-]+)\.dll$'
imports="$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | sort -fu)"
echo "imports: $(tr '\n' ' ' <<<"$imports")"
unexpected="$(grep -viE "$system_dlls" <<<"$imports" || true)"
[ -z "$unexpected" ] && pass "imports only Windows system DLLs" || fail "imports non-system DLLs: $unexpected"

if $objdump -h "$dll" | grep -q '\.debug' || [ -n "$(x86_64-w64-mingw32-nm "$dll" 2>/dev/null)" ]; then
    fail "the DLL is not stripped"
else
    pass "stripped"
fi

# --- Under Wine ---------------------------------------------------------------
"$root/scripts/install-deps.sh" wine
export WINEPREFIX="${QOR_WINEPREFIX:-/var/cache/qor/wine}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wine=/usr/lib/wine/wine64
winpath() { printf 'Z:%s' "${1//\//\\}"; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Wine creates its prefix on first start (slow, once per machine).
xvfb-run -a sh -c "$wine wineboot -i >/dev/null 2>&1; /usr/lib/wine/wineserver -w"

win_render() {
    local args=()
    for a in "$@"; do
        case "$a" in /*) args+=("$(winpath "$a")") ;; *) args+=("$a") ;; esac
    done
    # Wine's desktop process reports losing the X server when xvfb-run stops it.
    xvfb-run -a "$wine" "$win_build/qor-render.exe" "${args[@]}" 2> >(grep -v '^X connection to' >&2) | tr -d '\r'
}
linux_render() { "$linux_build/qor-render" "$@"; }

# Identity, buses, latency, tail and parameters must match the Linux module's,
# which the Linux host tests check against the catalog.
linux_render --plugin "$linux_bundle" --info > "$work/linux.info"
if win_render --plugin "$win_bundle" --info > "$work/windows.info" && [ -s "$work/windows.info" ]; then
    if diff -u "$work/linux.info" "$work/windows.info"; then
        pass "Wine: the module reports what the Linux module reports ($(grep -c '^parameter' "$work/windows.info") parameters)"
    else
        fail "Wine: the module's report differs from the Linux module's"
    fi
else
    fail "Wine: qor-render.exe --info failed"; cat "$work/windows.info" >&2
fi

# A 24-bit test programme as WAV and as FLAC (the same samples).
python3 "$root/scripts/wav-tool.py" make "$work/in.wav"
flac --silent --force -o "$work/in.flac" "$work/in.wav"

params=(--block 256)
for p in $(python3 "$root/scripts/wav-tool.py" params "$work/linux.info"); do
    params+=(--param "$p")
done
echo "parameters: ${params[*]}"

linux_render --plugin "$linux_bundle" --in "$work/in.wav" --out "$work/linux.wav" "${params[@]}" --save-state "$work/linux.state" >/dev/null
win_render --plugin "$win_bundle" --in "$work/in.flac" --out "$work/windows-flac.wav" "${params[@]}" --save-state "$work/windows.state" >/dev/null \
    || fail "Wine: rendering the FLAC input failed"
win_render --plugin "$win_bundle" --in "$work/in.wav" --out "$work/windows.wav" "${params[@]}" >/dev/null \
    || fail "Wine: rendering the WAV input failed"

if grep -qx 'instrument: yes' "$work/linux.info"; then
    echo "skipped: audio comparison (an instrument needs MIDI, which qor-render does not send)"
else
    python3 "$root/scripts/wav-tool.py" same "$work/windows.wav" "$work/windows-flac.wav" 0 \
        && pass "Wine: FLAC input decodes to the WAV input's samples" || fail "Wine: FLAC and WAV inputs render differently"
    # Same code and flags on both; but library maths functions (powers, exponentials)
    # come from glibc on Linux and from MinGW's own library on Windows, which may round
    # a result differently in the last place. The bound, 1e-6 (-120 dBFS), is the one
    # the colour engine states for its faster evaluations (outputTolerance).
    python3 "$root/scripts/wav-tool.py" same "$work/linux.wav" "$work/windows.wav" "${QOR_WINDOWS_TOLERANCE:-1e-6}" \
        && pass "Wine: render matches the Linux module's" || fail "Wine: render differs from the Linux module's"
fi

# Saved state must travel both ways unchanged.
cmp -s "$work/linux.state" "$work/windows.state" \
    && pass "state saved on Windows equals the Linux module's ($(stat -c %s "$work/windows.state") bytes)" \
    || fail "state saved on Windows differs from the Linux module's"
linux_render --plugin "$linux_bundle" --load-state "$work/windows.state" --save-state "$work/linux-again.state" >/dev/null
win_render --plugin "$win_bundle" --load-state "$work/linux.state" --save-state "$work/windows-again.state" >/dev/null \
    || fail "Wine: state round trip failed"
cmp -s "$work/linux-again.state" "$work/windows.state" \
    && pass "Windows state loads in the Linux module and saves back byte for byte" || fail "Windows state changes through the Linux module"
cmp -s "$work/windows-again.state" "$work/linux.state" \
    && pass "Linux state loads in the Windows module and saves back byte for byte" || fail "Linux state changes through the Windows module"

# Impulse responses: each file must give the cabinet product the same state on
# Windows as on Linux. Each format is compared with itself: the state keeps the
# file's name, so ir.wav and ir.flac differ there by one byte.
python3 "$root/scripts/wav-tool.py" impulse "$work/ir.wav"
flac --silent --force -o "$work/ir.flac" "$work/ir.wav"
# The product that loads impulse responses, as the catalog says.
cabinet="$(for id in $(seq 0 99); do
    "$linux_build/identity/qor-identity" "$id" | grep -qx 'impulse=1' && { echo "$id"; break; }
done)"
[ -n "$cabinet" ] || { echo "the catalog names no product that loads impulse responses" >&2; exit 1; }
ir_run() { xvfb-run -a "$wine" "$win_build/qor-ir.exe" "$1" "$2" "$(winpath "$3")" "$(winpath "$4")" 2> >(grep -v '^X connection to' >&2) | tr -d '\r'; }
for format in wav flac; do
    "$linux_build/qor-ir" $cabinet 48000 "$work/ir.$format" "$work/linux-ir-$format.state" >/dev/null
    grep -qa 'cabinetIR="' "$work/linux-ir-$format.state" || fail "the Linux state holds no impulse response from $format"
    if ir_run $cabinet 48000 "$work/ir.$format" "$work/windows-ir-$format.state" >/dev/null; then
        cmp -s "$work/windows-ir-$format.state" "$work/linux-ir-$format.state" \
            && pass "Wine: a ${format^^} impulse response gives the state it gives on Linux" \
            || fail "Wine: a ${format^^} impulse response gives a different state than on Linux"
    else
        fail "Wine: loading the ${format^^} impulse response failed"
    fi
done

echo "Windows test: $((SECONDS - started)) s in all"
echo "Windows: $passes passed, $failures failed"
if [ "$failures" -ne 0 ]; then
    echo "$failures Windows check(s) failed" >&2
    exit 1
fi
