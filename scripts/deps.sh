# Installs the Debian packages named in the arguments that are not installed
# yet; quiet when everything is there.
ensure_packages() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What the engine and the program build with.
BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libpng-dev libtiff-dev libjpeg62-turbo-dev libfreetype-dev libfontconfig-dev
  qt6-base-dev qt6-image-formats-plugins libmagick++-6.q16-dev
  fonts-liberation2 fonts-dejavu-core
)

# What the tests check against and make their fixtures with.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  qpdf poppler-utils mupdf-tools ghostscript openssl python3 python3-fonttools python3-pypdf
  imagemagick libtiff-tools jbig2dec t1utils fonts-dejavu-extra fonts-urw-base35
  xvfb xauth x11-apps
)
