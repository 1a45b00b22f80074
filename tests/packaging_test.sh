#!/usr/bin/env bash
# The desktop integration files: the .desktop entry, the AppStream metainfo and the MIME entry are
# valid, and an LHA archive named like the data service's is recognised as a race-day archive.
set -euo pipefail
dir=$1
desktop-file-validate "$dir/lunavel.desktop"
appstreamcli validate --no-net "$dir/lunavel.metainfo.xml"
mime=$(mktemp -d)
trap 'rm -rf "$mime"' EXIT
mkdir -p "$mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$dir/lunavel-mime.xml" "$mime/packages/"
update-mime-database "$mime" >/dev/null
grep -q '^55:application/x-lunavel-race-day:\*\.lzh$' "$mime/globs2"
grep -q 'application/x-lunavel-race-day application/x-lha' "$mime/subclasses"
echo "desktop entry, metainfo and MIME entry valid"
