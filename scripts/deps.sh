# Installs the Debian packages the build and the tests need, when any is missing.
# Sourced by ./test, ./run and ./benchmark; extra packages are arguments of kvelt_install_missing.
kvelt_packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev nlohmann-json3-dev
                qt6-base-dev qt6-qpa-plugins qt6-translations-l10n qt6-charts-dev desktop-file-utils tzdata ser2net ccache
                systemd libsqlite3-dev)

kvelt_install_missing() {
  local missing=()
  local p
  for p in "${kvelt_packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
  fi
}

# Configures and builds into the given folder; extra arguments go to cmake.
kvelt_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}
