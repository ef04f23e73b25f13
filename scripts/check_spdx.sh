#!/usr/bin/env bash
# Fails, listing them, when source files lack the licence line
# "SPDX-License-Identifier: Apache-2.0" in their first five lines.
# Usage: scripts/check_spdx.sh [source directory]   (default: the repository)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

missing=()
while IFS= read -r -d '' file; do
    head -n 5 "$file" | grep -q 'SPDX-License-Identifier: Apache-2\.0' || missing+=("$file")
done < <(find src include tests tools examples bench fuzz -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' -o -name '*.c' \) -print0 2>/dev/null | sort -z)

if ((${#missing[@]})); then
    echo "check_spdx: ${#missing[@]} source files lack 'SPDX-License-Identifier: Apache-2.0':"
    printf '  %s\n' "${missing[@]}"
    exit 1
fi
echo "check_spdx: every source file carries its licence line"
