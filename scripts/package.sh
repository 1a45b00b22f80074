#!/usr/bin/env bash
# Builds the Debian package dist/lunavel_<version>_<arch>.deb with CPack and checks it with lintian.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# dpkg-shlibdeps finds the package's runtime dependencies; lintian checks the result.
missing=()
for p in dpkg-dev lintian; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
build_dir=${LUNAVEL_PACKAGE_DIR:-build-package}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DLUNAVEL_BUILD_TESTS=OFF -DLUNAVEL_BUILD_BENCH=OFF -DLUNAVEL_SOURCE_PATHS=OFF
cmake --build "$build_dir" -j "$(nproc)"
(cd "$build_dir" && cpack -G DEB)
mkdir -p dist
deb=$(ls -t "$build_dir"/lunavel_*.deb | head -1)
cp "$deb" dist/
echo "Built dist/$(basename "$deb")"
# Errors fail the build; warnings are listed for the record.
lintian --fail-on error --tag-display-limit 0 "dist/$(basename "$deb")"
