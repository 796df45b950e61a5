#!/usr/bin/env bash
# Copies the editor's embedded fonts and their licences from Debian's font
# packages into resources/fonts/. Run by hand when a font should be updated;
# the build only reads the committed copies.
#
#   tools/refresh_fonts.sh
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/packages.sh
quorvex_install_packages tools
packages=(fonts-roboto-unhinted fonts-material-design-icons-iconfont fonts-dejavu-core)

out=resources/fonts
mkdir -p "$out"
roboto=/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF
cp "$roboto/Roboto-Regular.ttf" "$roboto/Roboto-Medium.ttf" "$out/"
cp /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf "$out/"
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$out/"

# Roboto and Material Icons are Apache-2.0; DejaVu carries the Bitstream Vera
# licence in its copyright file. Each licence travels with its font.
cat /usr/share/common-licenses/Apache-2.0 > "$out/LICENSE-Apache-2.0.txt"
cp /usr/share/doc/fonts-roboto-unhinted/copyright "$out/COPYRIGHT-Roboto.txt"
cp /usr/share/doc/fonts-material-design-icons-iconfont/copyright "$out/COPYRIGHT-MaterialIcons.txt"
cp /usr/share/doc/fonts-dejavu-core/copyright "$out/COPYRIGHT-DejaVu.txt"

for p in "${packages[@]}"; do
  echo "$p $(dpkg-query -W -f='${Version}' "$p")"
done > "$out/VERSIONS.txt"
ls -l "$out"
