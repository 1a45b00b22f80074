#!/usr/bin/env bash
# The one list of the Debian 12 packages Lunavel needs to build, run and test.
# Installs only what is missing; as root, through sudo, or through su (asking for the root
# password) when there is no sudo.
set -euo pipefail

packages=(
  # build tools (a fresh Debian has none of them)
  cmake ninja-build g++ make pkg-config
  # libraries of the core
  liblhasa-dev libcurl4-openssl-dev libssl-dev
  # the results database of the stored days
  libsqlite3-dev
  # the download's password store: the desktop keyring (Secret Service) when one runs
  libsecret-1-dev
  # the desktop program: Qt 6 Widgets, and Japanese fonts with fixed and proportional pitch
  qt6-base-dev qt6-svg-dev libgl-dev fonts-ipafont-gothic
  # Qt's own Japanese texts for the standard buttons and dialogs
  qt6-translations-l10n
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the command-line program's JSON output
  nlohmann-json3-dev
  # printed pages are read back as text; the desktop files are validated
  poppler-utils desktop-file-utils appstream shared-mime-info
  # the benchmark table, the generated season (tools/make_season.py) and its test
  python3
  # the loopback HTTPS service of the download tests, and a keyring they can start on a private bus
  libcpp-httplib-dev gnome-keyring dbus-daemon dbus-bin
  # formatting
  clang-format
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
install="DEBIAN_FRONTEND=noninteractive apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sh -c "$install"
elif command -v sudo >/dev/null 2>&1; then
  sudo sh -c "$install"
elif command -v su >/dev/null 2>&1 && [ -t 0 ]; then
  # A Debian installed with a root password has no sudo: su asks for that password.
  echo "sudo is not installed; su asks for the root password."
  su -c "$install" root
else
  echo "Run this as root, then start again:" >&2
  echo "  apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
