# Debian 12 packages, sourced by setup.sh, test.sh and the other scripts.
#
#   build  what building and installing the plug-in needs (setup.sh)
#   test   what the test run adds: GoogleTest (with its sources, built for
#          arm64 too) and Google Benchmark, clang and its sanitizer runtimes
#          for the fuzzers and the ThreadSanitizer stress, Ardour for the host
#          check, Xvfb and xprop for the editor tests that open real windows,
#          the arm64 cross compiler and qemu-user for the engine tests on
#          arm64, clang-format for the format check
#   tools  what the generators under tools/ need (run on request only), and
#          the font packages tools/refresh_fonts.sh copies from
QUORVEX_BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  juce-modules-source
  libasound2-dev zlib1g-dev libfreetype-dev libx11-dev libxrandr-dev libxinerama-dev
  libxcursor-dev libjpeg-dev libflac-dev libvorbis-dev
  fontconfig-config fonts-dejavu-core
)
QUORVEX_TEST_PACKAGES=(
  libgtest-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  g++-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user
  ardour
  xvfb x11-utils libxtst-dev
)
QUORVEX_TOOL_PACKAGES=(
  python3 python3-numpy python3-scipy
  fonts-roboto-unhinted fonts-material-design-icons-iconfont fonts-dejavu-core
)

# quorvex_install_packages build|test|tools ...: installs what is missing of
# the named lists.
quorvex_install_packages() {
  local wanted=() missing=() list
  for list in "$@"; do
    case $list in
      build) wanted+=("${QUORVEX_BUILD_PACKAGES[@]}") ;;
      test) wanted+=("${QUORVEX_TEST_PACKAGES[@]}") ;;
      tools) wanted+=("${QUORVEX_TOOL_PACKAGES[@]}") ;;
      *) echo "unknown package list: $list" >&2; return 2 ;;
    esac
  done
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}
