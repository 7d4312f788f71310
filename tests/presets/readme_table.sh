#!/usr/bin/env bash
# The README's presets table is the one measured from presets/factory.tsv now.
#   readme_table.sh README RENDER_TOOL FACTORY_TSV FXP_DIR
set -euo pipefail
readme=$1
shift
here=$(cd "$(dirname "$0")/../.." && pwd)
table=$("$here/scripts/preset-table.sh" "$@")
status=0
while IFS= read -r row; do
  grep -qxF -- "$row" "$readme" || { echo "README lacks: $row"; status=1; }
done <<< "$table"
# No row of a preset that is gone or measures differently now.
while IFS= read -r row; do
  grep -qxF -- "$row" <<< "$table" || { echo "README has, and the presets do not: $row"; status=1; }
done < <(sed -n '/^| Preset | For |/,/^$/p' "$readme" | grep '^|')
[[ $status == 0 ]] || echo "print the current table with: scripts/preset-table.sh $*"
exit $status
