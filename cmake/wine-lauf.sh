#!/bin/sh
# wine-lauf.sh PREFIX DLL-FOLDER PROGRAM [ARG...]: runs a Windows program of the cross build
# under wine with the build folder's own prefix; DLL-FOLDER (the dependencies' bin folder with
# OpenSSL's DLLs) is searched through WINEPATH. The prefix is made once, under a lock, with the
# wine server started first and kept ten minutes past its last client, so that tests starting
# side by side neither race to create the prefix nor each pay for a server start.
# Without a program it only makes the prefix ready: made if missing, its wine server running
# and started without a stream of the caller's (the first step of cmake/wine-hilfe.sh).
set -eu
prefix=$1
dlls=$2
shift 2
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="$dlls${WINEPATH:+;$WINEPATH}"
# The OpenSSL configuration for the tests' certificates (openssl.exe req), beside the DLLs.
export OPENSSL_CONF="Z:$(dirname "$dlls")/ssl/openssl.cnf"
if [ ! -f "$prefix/.fertig" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -f "$prefix/.fertig" ]; then
      # Neither the server nor the services wineboot starts keep a stream of the caller's: they
      # stay after this run, and a pipe they held open would keep its reader waiting. Nor do
      # they keep the lock: every run waiting for the prefix would wait until the server ends.
      wineserver -p600 </dev/null >/dev/null 2>&1 9>&-
      wineboot -i </dev/null >/dev/null 2>&1 9>&-
      touch "$prefix/.fertig"
    fi
  ) 9>"$prefix.lock"
fi
if [ $# -eq 0 ]; then
  # The server ends ten minutes after its last client; one started now by a run that was given
  # the caller's streams would keep them, and whoever reads them would wait for it to end.
  exec wine cmd /c exit 0 </dev/null >/dev/null 2>&1
fi
exec wine "$@"
