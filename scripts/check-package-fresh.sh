#!/usr/bin/env bash
# Installs the built package on a fresh, minimal Debian 12 (a debootstrap chroot without compilers),
# then checks what a user would do: lunavel-cli imports and shows the sample day, lunavel paints it
# under Xvfb, and removing the package leaves none of its files. Needs root and a Debian mirror in
# this machine's apt sources.
#   scripts/check-package-fresh.sh [dist/lunavel_X_amd64.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap and chroot)" >&2; exit 2; }
deb=${1:-$(ls -t dist/lunavel_*.deb 2>/dev/null | head -1)}
[ -f "$deb" ] || { echo "no package: run scripts/package.sh first" >&2; exit 2; }
out=${LUNAVEL_FRESH_OUT:-dist/fresh-check}

# The mirror this machine's apt takes a suite's main packages from. apt itself reads its sources
# (sources.list, sources.list.d/*.list and *.sources) and lists what "apt-get update" would fetch, so
# the check uses the mirror the machine is set up with; only schemes debootstrap speaks count.
apt_mirror() {
  apt-get indextargets --no-release-info --format '$(TARGET_OF) $(RELEASE) $(COMPONENT) $(REPO_URI)' |
    awk -v suite="$1" '!found && $1 == "deb" && $2 == suite && $3 == "main" && $4 ~ /^(https?|file):/ {
      found = 1; sub(/\/+$/, "", $4); print $4 }'
}
mirror=$(apt_mirror bookworm) || mirror=
[ -n "$mirror" ] || {
  echo "no apt source of Debian bookworm (main) on this machine: add one to /etc/apt/sources.list.d" >&2
  exit 2
}
mkdir -p "$out"

command -v debootstrap >/dev/null ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
root=$(mktemp -d /tmp/lunavel-fresh.XXXXXX)
chmod 755 "$root"  # a new system's root is open to its users
cleanup() {
  umount -R "$root/dev" 2>/dev/null || true
  umount "$root/proc" 2>/dev/null || true
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

debootstrap --variant=minbase bookworm "$root" "$mirror" >"$out/debootstrap.log"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/lunavel.deb"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 bash -c "$1"; }

in_root 'for t in cc gcc g++ make cmake; do command -v $t && { echo "not a fresh machine: $t" >&2; exit 1; }; done; true'
in_root 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/lunavel.deb' \
  >"$out/install.log"
echo "installed: $(in_root 'dpkg-query -W -f="\${Package} \${Version}" lunavel')"

in_root 'useradd -m user'
as_user() { in_root "su - user -c 'export LC_ALL=C.UTF-8; $1'"; }
as_user 'lunavel-cli import /usr/share/lunavel/sample/hb090607.lzh && lunavel-cli show 10' | tee "$out/cli.txt"
grep -q '逃げ頭数' "$out/cli.txt"

# Xvfb is the check's own tool, not a dependency of the package.
in_root 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q xvfb xauth' >"$out/xvfb.log"
as_user 'timeout 60 xvfb-run -a -s "-screen 0 1400x1050x24" lunavel --screenshot /tmp/first-race.png'
cp "$root/tmp/first-race.png" "$out/first-race.png"
echo "the installed program painted its first race: $out/first-race.png"

in_root 'dpkg -L lunavel > /tmp/files && DEBIAN_FRONTEND=noninteractive apt-get remove -y -q lunavel' \
  >"$out/remove.log"
in_root 'left=0; while read -r f; do [ -f "$f" ] && { echo "left behind: $f"; left=1; }; done < /tmp/files; exit $left'
echo "removed: no file of the package is left"
