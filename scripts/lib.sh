# shellcheck shell=bash
# What the cross builds, scripts/windows.sh and scripts/web.sh, do alike;
# sourced by them. It makes the checkout's root the working folder ($root).
# In a cross build's folder: host/, the generators built natively, and deps/,
# libjpeg and GoogleTest built for the target into deps/prefix, each with a
# file .<name> there that holds the version built, reused while it is Debian's.
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit
# shellcheck disable=SC2034 # for the scripts that source it
root=$PWD

# cross_build <dir> <jobs> <wrapper> [<option>...]: the build folder, the jobs
# of each build in it, the command CMake runs under to configure for the
# target ("" for none, or emcmake) and the options that name the target (the
# toolchain file, the emulator). Sets $dir, $deps and $prefix.
cross_build() {
  dir=$1 deps=$1/deps prefix=$1/deps/prefix jobs=$2
  wrapper=()
  [ -z "$3" ] || wrapper=("$3")
  target=("${@:4}")
  mkdir -p "$deps"
}

# cross_cmake <source> <build> [<option>...]: configures a build for the
# target; what CMake says along the way is not shown.
cross_cmake() {
  "${wrapper[@]}" cmake -S "$1" -B "$2" "${target[@]}" "${@:3}" >/dev/null
}

# host_tools: the generators, for the build machine.
host_tools() {
  cmake -S . -B "$dir/host" -DCMAKE_BUILD_TYPE=Release -DKIRPAL_TESTS=OFF -DKIRPAL_BENCH=OFF \
    -DKIRPAL_WINDOW_SYSTEMS=OFF >/dev/null
  cmake --build "$dir/host" -j"$jobs" --target gen_glyphs gen_icon
}

# built <name> <version>: true when that version is already in the prefix.
built() { [ "$(cat "$prefix/.$1" 2>/dev/null)" = "$2" ]; }

# build_libjpeg <for whom> <shown|quiet> [<option>...]: the newest version of
# the source package the lists know, unpacked with Debian's patches,
# configured with the options (SIMD or none), its build's progress shown or
# not.
# Only the static library is built and put in place: the programs beside it
# are not needed. Says how long it took, for whom.
build_libjpeg() {
  local whom=$1 progress=$2 version start src
  shift 2
  version=$(apt-cache showsrc --only-source libjpeg-turbo | sed -n 's/^Version: //p' | sort -V | tail -1)
  built libjpeg "$version" && return 0
  start=$SECONDS
  rm -rf "$deps/libjpeg-src" "$deps/libjpeg-build"
  mkdir -p "$deps/libjpeg-src"
  # As root, apt's download user could not write into this folder.
  local sandbox=()
  [ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)
  (cd "$deps/libjpeg-src" && apt-get source -qq "${sandbox[@]}" "libjpeg-turbo=$version" >/dev/null)
  src=$(find "$deps/libjpeg-src" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
  cross_cmake "$src" "$deps/libjpeg-build" -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF \
    -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF "$@"
  if [ "$progress" = shown ]; then
    cmake --build "$deps/libjpeg-build" -j"$jobs" --target jpeg-static
  else
    cmake --build "$deps/libjpeg-build" -j"$jobs" --target jpeg-static >/dev/null
  fi
  mkdir -p "$prefix/include" "$prefix/lib"
  cp "$deps/libjpeg-build/libjpeg.a" "$prefix/lib/"
  cp "$src"/{jpeglib.h,jerror.h,jmorecfg.h} "$deps/libjpeg-build/jconfig.h" "$prefix/include/"
  echo "$version" >"$prefix/.libjpeg"
  echo "libjpeg $version $whom built in $((SECONDS - start)) s"
}

# build_gtest [<option>...]: GoogleTest from the googletest package's sources,
# installed into the prefix.
build_gtest() {
  local version
  version=$(dpkg-query -W -f='${Version}' googletest)
  built gtest "$version" && return 0
  rm -rf "$deps/gtest-build"
  cross_cmake /usr/src/googletest "$deps/gtest-build" -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
    -DINSTALL_GTEST=ON "$@" -DCMAKE_INSTALL_PREFIX="$prefix"
  cmake --build "$deps/gtest-build" -j"$jobs" --target install >/dev/null
  echo "$version" >"$prefix/.gtest"
}
