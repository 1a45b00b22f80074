#!/usr/bin/env bash
# The one list of the Debian 12 packages Lunavel needs to build, run and test.
# Installs only what is missing; uses sudo when not run as root.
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

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
