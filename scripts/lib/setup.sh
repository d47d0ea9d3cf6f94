# Installs what a build needs, and builds. Sourced by the scripts, which run in the project's root.

readonly BUILD="$PWD/build"

readonly PACKAGES=(
    cmake ninja-build g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest dpkg-dev
    wine wine64 xvfb xauth fonts-liberation fonts-wqy-microhei gcab imagemagick
)

# Debian builds these for Linux only, so we compile their sources.
readonly SOURCE_PACKAGES=(tinyxml cpp-httplib)

as_root() {
    if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

install_packages() {
    local package missing=()
    for package; do
        [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
    done
    ((${#missing[@]})) || return 0

    echo "Installing ${missing[*]}"
    as_root apt-get -qq update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -qq install --no-install-recommends "${missing[@]}" >/dev/null
}

# Runs apt-get on source entries derived from the machine's own list, which stays as it is.
apt_with_sources() {
    local apt="$BUILD/deps/apt" list
    if [[ ! -d $apt ]]; then
        mkdir -p "$apt"/{parts,lists/partial,cache}
        for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [[ ! -f $list ]] || sed -n 's/^deb /deb-src /p' "$list"
        done >"$apt/sources.list"
        for list in /etc/apt/sources.list.d/*.sources; do
            [[ ! -f $list ]] || sed 's/^Types:.*/Types: deb-src/' "$list" >"$apt/parts/${list##*/}"
        done
    fi
    apt-get -qq -o Dir::Etc::sourcelist="$apt/sources.list" -o Dir::Etc::sourceparts="$apt/parts" \
        -o Dir::State::lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User="$(id -un)" "$@"
}

fetch_sources() {
    local package download="$BUILD/deps/download"
    for package in "${SOURCE_PACKAGES[@]}"; do
        [[ ! -d $BUILD/deps/$package ]] || continue
        echo "Fetching the sources of $package"
        # An entry that offers no sources is no reason to stop; a package that is missing is.
        [[ -d $download ]] || apt_with_sources update || true
        mkdir -p "$download"
        (cd "$download" && apt_with_sources source "$package" >/dev/null)
        mv "$download/$package"-*/ "$BUILD/deps/$package"
    done
    rm -rf "$download" "$BUILD/deps/apt"
}

set_up() {
    install_packages "${PACKAGES[@]}"
    fetch_sources
}

# build PRESET [TARGET...]
build() {
    local preset=$1
    shift
    [[ -f $BUILD/$preset/build.ninja ]] || cmake --preset "$preset" --log-level=WARNING >/dev/null
    cmake --build --preset "$preset" ${1:+--target "$@"}
}
