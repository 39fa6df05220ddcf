#!/usr/bin/env bash
# Installs what the Windows build and its tests need: Debian's MinGW-w64
# cross toolchain, Wine, the web view SDK (NuGet, pinned), and the libraries
# the host links, built once from Debian's source packages with MinGW into
# .deps/windows (static, release, only the parts the host uses).
# Idempotent: a second run installs and builds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${TESSEL_BUILD_JOBS:-$(nproc)}
deps=$root/.deps/windows
prefix=$deps/x86_64-w64-mingw32
triple=x86_64-w64-mingw32
webview2_version=1.0.2903.40

SUDO=""
[[ $(id -u) -eq 0 ]] || SUDO="sudo"

wanted=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev libz-mingw-w64-dev wine wine64 xvfb xauth dpkg-dev cmake autoconf automake libtool
  nlohmann-json3-dev googletest)
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$pkg")
done

# `apt-get source` needs a deb-src entry beside each deb one.
src_list=/etc/apt/sources.list.d/tessel-deb-src.sources
need_update=0
if [[ ! -f $src_list ]]; then
  for list in /etc/apt/sources.list.d/*.sources; do
    [[ -f $list ]] || continue
    grep -q '^Types:.*deb-src' "$list" && { src_list=$list; break; }
  done
fi
if [[ ! -f $src_list ]] && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  echo "[setup-windows] adding deb-src entries"
  # The main archive's stanzas only: the security archive's sources are not
  # served everywhere, and a missing one fails every `apt-get source`.
  for list in /etc/apt/sources.list.d/*.sources; do
    [[ -f $list ]] && awk -v RS= -v ORS='\n\n' '!/debian-security/ { sub(/Types: deb\n/, "Types: deb-src\n"); print }' "$list"
  done | $SUDO tee /etc/apt/sources.list.d/tessel-deb-src.sources >/dev/null
  need_update=1
fi
if ((${#missing[@]})) || ((need_update)); then
  $SUDO apt-get update -qq
fi
if ((${#missing[@]})); then
  echo "[setup-windows] installing: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

mkdir -p "$deps/src" "$prefix/include" "$prefix/lib/pkgconfig" "$prefix/lib/cmake"
toolchain=$root/cmake/mingw-w64-x86_64.cmake
cross_cmake=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_LIBDIR=lib)

# Unpacks a Debian source package into $deps/src/<name> once.
fetch_source() {
  local package=$1 dir=$deps/src/$1
  if [[ ! -d $dir ]]; then
    echo "[setup-windows] source of $package" >&2
    rm -rf "$deps/src/.fetch-$package"
    mkdir -p "$deps/src/.fetch-$package"
    (cd "$deps/src/.fetch-$package" && apt-get source -qq --only-source "$package" >/dev/null 2>&1) || {
      echo "[setup-windows] apt-get source $package failed" >&2
      exit 1
    }
    local unpacked
    unpacked=$(find "$deps/src/.fetch-$package" -mindepth 1 -maxdepth 1 -type d | head -1)
    mv "$unpacked" "$dir"
    rm -rf "$deps/src/.fetch-$package"
  fi
  echo "$dir"
}

# A library counts as built once its stamp names the same recipe version.
built() { [[ -f $deps/stamps/$1 && $(cat "$deps/stamps/$1") == "$2" ]]; }
mark_built() { mkdir -p "$deps/stamps"; echo "$2" >"$deps/stamps/$1"; }

# nlohmann-json: header-only; the installed Debian headers serve as they are,
# with a package config of their own (the system one points at /usr/include,
# which must stay out of a cross build).
if ! built json 1; then
  rm -rf "$prefix/include/nlohmann"
  cp -r /usr/include/nlohmann "$prefix/include/"
  mkdir -p "$prefix/lib/cmake/nlohmann_json"
  cat >"$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" <<'CFG'
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../../../include")
endif()
CFG
  version=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev | sed 's/-.*//')
  cat >"$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake" <<CFG
set(PACKAGE_VERSION "$version")
if(PACKAGE_FIND_VERSION_MAJOR EQUAL 3)
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
CFG
  mark_built json 1
fi

# GoogleTest: Debian ships its sources.
if ! built gtest 1; then
  echo "[setup-windows] building GoogleTest"
  rm -rf "$deps/build/gtest"
  cmake -S /usr/src/googletest -B "$deps/build/gtest" "${cross_cmake[@]}" -DBUILD_GMOCK=OFF \
    -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF >"$deps/gtest.log" 2>&1
  cmake --build "$deps/build/gtest" -j "$jobs" >>"$deps/gtest.log" 2>&1
  cmake --install "$deps/build/gtest" >>"$deps/gtest.log" 2>&1
  rm -rf "$deps/build/gtest"
  mark_built gtest 1
fi

# cpp-httplib, for the updater's tests (a local update server): Debian's
# package splits it into a header and a Linux library, so the whole
# header-only file comes from its source package.
if ! built httplib 2; then
  src=$(fetch_source cpp-httplib)
  cp "$src/httplib.h" "$prefix/include/"
  version=$(sed -n 's/^#define[[:space:]]*CPPHTTPLIB_VERSION[[:space:]]*"\(.*\)"/\1/p' "$src/httplib.h")
  cat >"$prefix/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$prefix
Name: cpp-httplib
Description: header-only HTTP library
Version: $version
Cflags: -I\${prefix}/include
Libs: -lws2_32
PC
  mark_built httplib 2
fi

# Brotli: only the decoder and encoder libraries, static.
if ! built brotli 1; then
  src=$(fetch_source brotli)
  echo "[setup-windows] building Brotli"
  rm -rf "$deps/build/brotli"
  cmake -S "$src" -B "$deps/build/brotli" "${cross_cmake[@]}" -DBROTLI_DISABLE_TESTS=ON \
    -DBROTLI_BUNDLED_MODE=OFF >"$deps/brotli.log" 2>&1
  cmake --build "$deps/build/brotli" -j "$jobs" --target brotlicommon-static brotlidec-static brotlienc-static \
    >>"$deps/brotli.log" 2>&1
  cp "$deps"/build/brotli/libbrotli*-static.a "$prefix/lib/"
  cp -r "$src/c/include/brotli" "$prefix/include/"
  for lib in dec enc; do
    cat >"$prefix/lib/pkgconfig/libbrotli$lib.pc" <<PC
prefix=$prefix
Name: libbrotli$lib
Description: Brotli $lib library (static)
Version: 1
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lbrotli$lib-static -lbrotlicommon-static
PC
  done
  rm -rf "$deps/build/brotli"
  mark_built brotli 1
fi

# libsodium: static, without its tests.
if ! built sodium 1; then
  src=$(fetch_source libsodium)
  echo "[setup-windows] building libsodium"
  rm -rf "$deps/build/sodium"
  mkdir -p "$deps/build/sodium"
  # Debian's source ships no generated configure script.
  [[ -x $src/configure ]] || (cd "$src" && autoreconf -fi >"$deps/sodium.log" 2>&1)
  (cd "$deps/build/sodium" &&
    "$src/configure" --host=$triple --prefix="$prefix" --disable-shared --enable-static \
      --disable-dependency-tracking --disable-ssp >>"$deps/sodium.log" 2>&1 &&
    make -j "$jobs" -C src/libsodium >>"$deps/sodium.log" 2>&1 &&
    make -C src/libsodium install >>"$deps/sodium.log" 2>&1 &&
    make install-pkgconfigDATA >>"$deps/sodium.log" 2>&1) || {
    tail -30 "$deps/sodium.log" >&2
    exit 1
  }
  rm -rf "$deps/build/sodium"
  mark_built sodium 1
fi

# libarchive: the static library only, reading gzip-compressed tar (the
# updater's bundle format); zlib comes from Debian's MinGW package, every
# other codec, crypto and text-conversion library is left out.
if ! built archive 1; then
  src=$(fetch_source libarchive)
  echo "[setup-windows] building libarchive"
  rm -rf "$deps/build/archive"
  cmake -S "$src" -B "$deps/build/archive" "${cross_cmake[@]}" -DENABLE_ZLIB=ON \
    -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_OPENSSL=OFF -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF \
    -DENABLE_LZO=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF \
    -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_PCRE2POSIX=OFF -DENABLE_CNG=OFF -DENABLE_ICONV=OFF \
    -DENABLE_XATTR=OFF -DENABLE_ACL=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF \
    -DENABLE_WERROR=OFF >"$deps/archive.log" 2>&1 || { tail -30 "$deps/archive.log" >&2; exit 1; }
  cmake --build "$deps/build/archive" -j "$jobs" --target archive_static >>"$deps/archive.log" 2>&1 || {
    tail -30 "$deps/archive.log" >&2
    exit 1
  }
  # Named libarchive_static.a on Windows; installed under the usual name.
  cp "$deps/build/archive/libarchive/libarchive_static.a" "$prefix/lib/libarchive.a"
  cp "$src/libarchive/archive.h" "$src/libarchive/archive_entry.h" "$prefix/include/"
  version=$(sed -n 's/^#define[[:space:]]*ARCHIVE_VERSION_ONLY_STRING[[:space:]]*"\(.*\)"/\1/p' "$src/libarchive/archive.h")
  cat >"$prefix/lib/pkgconfig/libarchive.pc" <<PC
prefix=$prefix
Name: libarchive
Description: multi-format archive library (static: gzip + tar reading)
Version: $version
Cflags: -I\${prefix}/include -DLIBARCHIVE_STATIC
Libs: -L\${prefix}/lib -larchive -lz
PC
  rm -rf "$deps/build/archive"
  mark_built archive 1
fi

# The web view SDK headers, from the pinned NuGet package.
webview2=$deps/webview2/$webview2_version
if [[ ! -f $webview2/build/native/include/WebView2.h ]]; then
  echo "[setup-windows] web view SDK $webview2_version"
  restore=$deps/webview2-restore
  rm -rf "$restore"
  mkdir -p "$restore"
  cat >"$restore/restore.csproj" <<PROJ
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup><TargetFramework>netstandard2.0</TargetFramework></PropertyGroup>
  <ItemGroup><PackageReference Include="Microsoft.Web.WebView2" Version="$webview2_version" /></ItemGroup>
</Project>
PROJ
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore "$restore/restore.csproj" \
    --packages "$restore/packages" >"$deps/webview2.log" 2>&1 || {
    cat "$deps/webview2.log" >&2
    exit 1
  }
  mkdir -p "$(dirname "$webview2")"
  rm -rf "$webview2"
  mv "$restore/packages/microsoft.web.webview2/$webview2_version" "$webview2"
  rm -rf "$restore"
fi
ln -sfn "$webview2_version" "$deps/webview2/current"

# Wine's prefix, made once so that tests do not pay for it.
export WINEPREFIX=${WINEPREFIX:-$deps/wineprefix}
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  echo "[setup-windows] preparing the Wine prefix"
  WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
fi
echo "[setup-windows] ready ($deps)"
