# Sourced by the scripts that take products on their command line: "all", a family
# (dynamics, colour, time, instrument) or catalog IDs.

qor_families="dynamics colour time instrument"

# Refuses anything that is not all, a family or an ID from $1 to $2, naming the
# first bad word; nothing has been built or installed when it refuses.
qor_check_products() {
    local lowest="$1" highest="$2" word
    shift 2
    for word in "$@"; do
        if [ "$word" = all ] || [[ " $qor_families " == *" $word "* ]]; then
            continue
        fi
        if [[ "$word" =~ ^[0-9]{1,3}$ ]] && [ "$((10#$word))" -ge "$lowest" ] && [ "$((10#$word))" -le "$highest" ]; then
            continue
        fi
        echo "$(basename "$0"): '$word' is not a product: give all, a family ($qor_families) or IDs from $lowest to $highest" >&2
        return 2
    done
}

# The IDs the words stand for, each once, in the order asked; families and "all"
# are read from the configured build's products.tsv (ID, family, name).
qor_expand_products() {
    local build="$1"
    shift
    awk -F'\t' -v words="$*" '
        { ids[NR] = $1; family[NR] = $2 }
        END {
            n = split(words, w, " ")
            for (i = 1; i <= n; i++) {
                if (w[i] ~ /^[0-9]+$/) { add(w[i] + 0); continue }
                for (r = 1; r <= NR; r++)
                    if (w[i] == "all" || w[i] == family[r]) add(ids[r])
            }
        }
        function add(id) { if (!(id in seen)) { seen[id] = 1; print id } }' "$build/products.tsv"
}

# The modules.tsv rows (ID, format, bundle, target) of one product.
qor_modules_of() {
    awk -F'\t' -v id="$2" '$1 == id' "$1/modules.tsv"
}
