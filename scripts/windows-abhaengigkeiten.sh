#!/usr/bin/env bash
# Builds the suite's third-party libraries for Windows x86-64 from Debian's source packages and
# prints the folder that holds them (include/, lib/, bin/ with OpenSSL's DLLs). The folder lies
# in a cache outside the checkout, ~/.cache/tarvik-windows/<versions> (TARVIK_WINDOWS_CACHE
# moves the cache), and is reused whenever it is complete; nothing of it belongs in the
# repository. Expects the mingw-w64 compilers and dpkg-dev (scripts/windows.sh installs them)
# and runs apt-get as root or through sudo.
#
#   zstd, PCRE2 (UTF, JIT), utf8proc, GoogleTest   static libraries
#   mimalloc                                       static library, the modules' operator new and
#                                                  delete (the C runtime's heap serialises
#                                                  every allocation of every thread)
#   OpenSSL 3                                      libssl-3.dll and libcrypto-3.dll with import
#                                                  libraries (its mingw64 target would add "-x64"),
#                                                  and openssl.exe, which makes the tests'
#                                                  certificates
#   cpp-httplib                                    the whole header from its source package
#   Boost.JSON, fmt                                header-only, copied from Debian's headers
set -euo pipefail
WURZEL=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${TARVIK_WINDOWS_CACHE:-$HOME/.cache/tarvik-windows}
KERNE=$(nproc)
MINGW=x86_64-w64-mingw32
als_root=()
[ "$(id -u)" -ne 0 ] && als_root=(sudo)
say() { echo "windows-abhaengigkeiten: $*" >&2; }

# Source package and the Debian binary package whose installed version is the one wanted; none
# for a library only the Windows build uses, which is built in the archive's newest version.
QUELLEN=(libzstd:libzstd-dev pcre2:libpcre2-dev utf8proc:libutf8proc-dev googletest:libgtest-dev
         openssl:libssl-dev cpp-httplib:libcpp-httplib-dev mimalloc:)
BIBLIOTHEKEN="libzstd pcre2 utf8proc googletest openssl cpp-httplib mimalloc"
installiert() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null; }

# The source packages come from the archive the machine already uses: a deb-src entry beside
# each of its deb entries for Debian's own archives.
quellen_eintragen() {
  local ziel=/etc/apt/sources.list.d/tarvik-deb-src.sources
  [ -f "$ziel" ] && return 0
  local tmp
  tmp=$(mktemp)
  local d
  for d in /etc/apt/sources.list.d/*.sources; do
    [ -f "$d" ] || continue
    # deb822 stanzas: the Debian ones (deb.debian.org and security) again, as deb-src.
    awk 'BEGIN{RS=""; ORS="\n\n"} /Types:[^\n]*deb/ && /URIs:[^\n]*debian/ {
           gsub(/Types:[^\n]*/, "Types: deb-src"); print }' "$d" >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    awk '$1=="deb" && /debian/ { $1="Types: deb-src\nURIs:"; $3="\nSuites: " $3; \
           r=""; for(i=4;i<=NF;i++) r=r " " $i; $0=$1 " " $2 $3 "\nComponents:" r; \
           print $0 "\n" }' /etc/apt/sources.list | sed 's/^URIs: \[[^]]*\] /URIs: /' >>"$tmp"
  fi
  [ -s "$tmp" ] || { say "keine Debian-Quelle in /etc/apt gefunden"; exit 1; }
  "${als_root[@]}" install -m 644 "$tmp" "$ziel"
  rm -f "$tmp"
  "${als_root[@]}" apt-get update -qq
}

# The version to build of each source package: the installed one where the archive still has
# its source, else the newest source the archive has (said so).
declare -A VERSION
versionen_waehlen() {
  local eintrag quelle paket gewollt vorhanden
  for eintrag in "${QUELLEN[@]}"; do
    quelle=${eintrag%%:*}
    paket=${eintrag#*:}
    gewollt=""
    [ -n "$paket" ] && gewollt=$(installiert "$paket")
    vorhanden=$(apt-cache showsrc "$quelle" 2>/dev/null | sed -n 's/^Version: //p' | sort -V -r -u)
    [ -n "$vorhanden" ] || { say "das Archiv hat keine Quelle von $quelle"; exit 1; }
    if [ -z "$paket" ]; then
      VERSION[$quelle]=$(head -n1 <<<"$vorhanden")
    elif [ -n "$gewollt" ] && grep -qxF "$gewollt" <<<"$vorhanden"; then
      VERSION[$quelle]=$gewollt
    else
      VERSION[$quelle]=$(head -n1 <<<"$vorhanden")
      say "$quelle ${gewollt:-(nicht installiert)}: die Quelle fehlt im Archiv, gebaut wird ${VERSION[$quelle]}"
    fi
  done
}

# apt-get source of one package; where the listed version cannot be fetched (an index that
# names a file the pool no longer has), the next older version, said so.
holen() {
  local quelle=$1 ordner=$2 v
  mkdir -p "$ordner"
  for v in ${VERSION[$quelle]} $(apt-cache showsrc "$quelle" | sed -n 's/^Version: //p' | sort -V -r -u); do
    if (cd "$ordner" && apt-get source -qq "$quelle=$v" >"$ordner/apt.log" 2>&1); then
      [ "$v" = "${VERSION[$quelle]}" ] ||
        say "$quelle ${VERSION[$quelle]} ist im Archiv nicht abrufbar, gebaut wird $v"
      echo "$v" >"$ordner/version"
      return 0
    fi
    rm -rf "${ordner:?}"/*
  done
  say "apt-get source $quelle schlug fehl:"; cat "$ordner/apt.log" >&2; exit 1
}

quellordner() { find "$1" -mindepth 1 -maxdepth 1 -type d | head -n1; }

cmake_bau() {   # source folder, build folder, options
  local q=$1 b=$2
  shift 2
  cmake -S "$q" -B "$b" -DCMAKE_TOOLCHAIN_FILE="$WURZEL/cmake/windows-x64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$ZIEL" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$b.log" 2>&1 || { cat "$b.log" >&2; exit 1; }
  cmake --build "$b" -j "$KERNE" >>"$b.log" 2>&1 || { tail -n 50 "$b.log" >&2; exit 1; }
  cmake --install "$b" >>"$b.log" 2>&1 || { tail -n 50 "$b.log" >&2; exit 1; }
}

bau_zstd() {
  local q
  q=$(quellordner "$1")
  cmake_bau "$q/build/cmake" "$1.bau" -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON \
    -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF
}
bau_pcre2() {
  cmake_bau "$(quellordner "$1")" "$1.bau" -DPCRE2_SUPPORT_JIT=ON -DPCRE2_SUPPORT_UNICODE=ON \
    -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF
}
bau_utf8proc() {
  cmake_bau "$(quellordner "$1")" "$1.bau" -DUTF8PROC_ENABLE_TESTING=OFF
}
bau_mimalloc() {
  # Only the static library, without its own malloc and free: the modules route operator new
  # and delete to it, and what is allocated with malloc stays with the C runtime, so no block
  # changes allocator between allocation and release.
  cmake_bau "$(quellordner "$1")" "$1.bau" -DMI_BUILD_SHARED=OFF -DMI_BUILD_STATIC=ON \
    -DMI_BUILD_OBJECT=OFF -DMI_BUILD_TESTS=OFF -DMI_OVERRIDE=OFF -DMI_INSTALL_TOPLEVEL=ON
  [ -f "$ZIEL/lib/libmimalloc-static.a" ] || { say "mimalloc hat libmimalloc-static.a nicht gebaut"; exit 1; }
}
bau_googletest() {
  cmake_bau "$(quellordner "$1")" "$1.bau" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}
bau_openssl() {
  local q
  q=$(quellordner "$1")
  # A target of its own that inherits mingw64: OpenSSL names the DLLs of exactly "mingw64"
  # libssl-3-x64.dll and libcrypto-3-x64.dll, and the payload carries libssl-3.dll and
  # libcrypto-3.dll.
  cat >"$1/tarvik.conf" <<'KONF'
my %targets = ( "mingw64-tarvik" => { inherit_from => [ "mingw64" ] } );
KONF
  # The configuration file the DLLs read lies in a folder only administrators can write, as in
  # other Windows builds of OpenSSL: a file that another user could place would decide which
  # providers load. The tests point OPENSSL_CONF at the cache's copy (cmake/wine-lauf.sh).
  (cd "$q" && ./Configure mingw64-tarvik --config="$1/tarvik.conf" \
      --cross-compile-prefix=$MINGW- --prefix="$ZIEL" --libdir=lib \
      --openssldir="C:/Program Files/Common Files/SSL" \
      shared no-tests no-legacy no-engine no-module \
      >"$1.log" 2>&1 &&
    make -j "$KERNE" build_libs >>"$1.log" 2>&1 &&
    make -j "$KERNE" apps/openssl.exe >>"$1.log" 2>&1 &&
    make install_dev install_runtime_libs >>"$1.log" 2>&1 &&
    cp apps/openssl.exe "$ZIEL/bin/" && mkdir -p "$ZIEL/ssl" && cp apps/openssl.cnf "$ZIEL/ssl/") ||
    { tail -n 50 "$1.log" >&2; exit 1; }
  for dll in libssl-3.dll libcrypto-3.dll openssl.exe; do
    [ -f "$ZIEL/bin/$dll" ] || { say "OpenSSL hat $dll nicht gebaut"; exit 1; }
  done
}
bau_cpp_httplib() {
  local q
  q=$(quellordner "$1")
  cp "$q/httplib.h" "$ZIEL/include/httplib.h"
  # cpp-httplib 0.11 leaves the comparison of an IP address with the certificate's IP entries
  # out when built with mingw (__MINGW32__), so https://127.0.0.1 fails verification; mingw-w64
  # has inet_pton, and the check is turned on here by dropping that condition.
  perl -0pi -e 's/#ifndef __MINGW32__\n(  if \(inet_pton\(AF_INET6, host_\.c_str\(\), &addr6\)\) \{\n.*?\n)#endif\n/$1/s' \
    "$ZIEL/include/httplib.h"
  if grep -B1 'if (inet_pton(AF_INET6, host_.c_str(), &addr6))' "$ZIEL/include/httplib.h" |
      grep -q __MINGW32__; then
    say "cpp-httplib: die Pruefung der IP-Adresse im Zertifikat liess sich nicht einschalten"; exit 1
  fi
}
# Debian's headers of the installed packages, copied: /usr/include itself never comes onto the
# Windows include path, where it would bring Linux's system headers along.
kopie_header() {
  local d
  for d in boost fmt; do
    [ -d "/usr/include/$d" ] || { say "/usr/include/$d fehlt (libboost-json1.81-dev, libfmt-dev)"; exit 1; }
    cp -r "/usr/include/$d" "$ZIEL/include/"
  done
}

quellen_eintragen
versionen_waehlen
schluessel="mingw-$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
for q in $BIBLIOTHEKEN; do schluessel+="_$q-${VERSION[$q]}"; done
schluessel+="_boost-$(installiert libboost-json1.81-dev)_fmt-$(installiert libfmt-dev)"
# The build steps themselves (their text, not where the checkout lies) belong to the key, so a
# change here builds anew and every checkout of the same steps shares one folder.
schluessel="$(sha256sum <<<"$schluessel" | cut -c1-16)-$(cat "$0" "$WURZEL/cmake/windows-x64.cmake" | sha256sum | cut -c1-8)"
ZIEL=$CACHE/$schluessel
if [ -f "$ZIEL/fertig" ]; then
  echo "$ZIEL"
  exit 0
fi
say "baut die Abhaengigkeiten nach $ZIEL ($KERNE Kerne)"
rm -rf "$ZIEL" "$ZIEL.arbeit"
mkdir -p "$ZIEL/include" "$ZIEL/lib" "$ZIEL/bin" "$ZIEL.arbeit"
ARBEIT=$ZIEL.arbeit
# Fetching and unpacking, then the builds, side by side; each build uses all cores.
pids=()
for q in $BIBLIOTHEKEN; do
  holen "$q" "$ARBEIT/$q" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || exit 1; done
pids=()
for q in $BIBLIOTHEKEN; do
  f=bau_${q//-/_}
  [ "$q" = libzstd ] && f=bau_zstd
  "$f" "$ARBEIT/$q" &
  pids+=($!)
done
kopie_header
fehler=0
for p in "${pids[@]}"; do wait "$p" || fehler=1; done
[ $fehler -eq 0 ] || { say "ein Bau schlug fehl (Protokolle in $ARBEIT)"; exit 1; }
for q in $BIBLIOTHEKEN; do
  echo "$q $(cat "$ARBEIT/$q/version")"
done >"$ZIEL/versionen.txt"
echo "boost $(installiert libboost-json1.81-dev) (Header)" >>"$ZIEL/versionen.txt"
echo "fmt $(installiert libfmt-dev) (Header)" >>"$ZIEL/versionen.txt"
rm -rf "$ARBEIT"
touch "$ZIEL/fertig"
echo "$ZIEL"
