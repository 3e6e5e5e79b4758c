#!/usr/bin/env bash
# Times `zelqa-page list users --json` on an address book of 100,000 users
# against `cat` of the same file. Usage: bench/list-users.sh [BUILD_DIR]
# (a Release build is what the figures mean; default build-release).
set -euo pipefail
build=${1:-build-release}
page="$build/tools/zelqa-page/zelqa-page"
[ -x "$page" ] || { echo "no $page: build it first (cmake --build $build --target zelqa-page)" >&2; exit 2; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$(dirname "$0")/../data/"* "$dir/"
python3 - "$dir/USER.ZDF" <<'PY'
import sys
names = ["山田太郎", "佐藤花子", "鈴木一郎", "ﾃｽﾄ"]
rows = [f"{i}\t{names[i % 4]}{i}\t03{i:08d}\t{1 + i % 3}" for i in range(1, 100001)]
open(sys.argv[1], "wb").write(("\r\n".join(rows) + "\r\n").encode("cp932"))
PY
export ZELQA_REGISTRY_DIR="$dir/registry"
mkdir -p "$ZELQA_REGISTRY_DIR"

best() { # the best of five runs, in milliseconds
    local best=
    for _ in 1 2 3 4 5; do
        local start end
        start=$(date +%s%N)
        "$@" > /dev/null
        end=$(date +%s%N)
        local ms=$(( (end - start) / 1000000 ))
        [ -z "$best" ] || [ "$ms" -lt "$best" ] && best=$ms
    done
    echo "$best"
}
echo "cat USER.ZDF:                       $(best cat "$dir/USER.ZDF") ms"
echo "zelqa-page list users:              $(best "$page" --dir "$dir" list users) ms"
echo "zelqa-page list users --json:       $(best "$page" --dir "$dir" list users --json) ms"
