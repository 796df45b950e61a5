# Debian 12 packages the build, the tests and the tools need. Sourced by
# setup.sh and test.sh.
QUORVEX_PACKAGES=(
  g++ cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  juce-modules-source
  libasound2-dev zlib1g-dev libfreetype-dev libx11-dev libxrandr-dev libxinerama-dev
  libxcursor-dev libjpeg-dev libflac-dev libvorbis-dev
  xvfb xauth x11-utils fontconfig-config fonts-dejavu-core
  clang libclang-rt-14-dev
  python3 python3-numpy python3-scipy
  ardour
)

quorvex_install_packages() {
  local missing=()
  for p in "${QUORVEX_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}
