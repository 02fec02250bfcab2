#!/usr/bin/env bash
# One run written in shards by several processes at once, as the machines of a cluster write it
# into shared storage, here on one machine into a temporary folder; then one verify checks the
# whole run, byte for byte, with every number due.
#
#   examples/cluster-shards.sh [COUNT [SHARDS [SIZE]]]     (default: 64 files, 4 shards, 64K)
#
# Every shard gets the same --seed, --count, --size and --type and its own --files range; that is
# all a cluster's nodes need to agree on. PELMORA_CLI names the program (default: pelmora-cli on
# the PATH); the folder is made under TMPDIR (default /tmp) and removed at the end.
set -euo pipefail

count=${1:-64}
shards=${2:-4}
size=${3:-64K}
cli=${PELMORA_CLI:-pelmora-cli}
seed=20261210

folder=$(mktemp -d "${TMPDIR:-/tmp}/pelmora-shards.XXXXXX")
trap 'rm -rf "$folder"' EXIT

per_shard=$(((count + shards - 1) / shards))
pids=()
for ((first = 1; first <= count; first += per_shard)); do
    last=$((first + per_shard - 1))
    ((last <= count)) || last=$count
    echo "shard $first-$last"
    "$cli" --folder "$folder" --count "$count" --size "$size" --type random --seed "$seed" \
           --files "$first-$last" --yes --quiet &
    pids+=("$!")
done
# Each shard's own exit code: a shard that failed fails the example.
for pid in "${pids[@]}"; do
    wait "$pid"
done

# Any node checks the whole run; --count makes every number up to COUNT due.
"$cli" verify --count "$count" --size "$size" "$folder"
