#!/bin/sh
# Checks of the built JNI libraries.
#   needs LIB         LIB links GL ES 2 and nothing of a window, EGL, an audio device or a JVM
#   exports LIB TEST  TEST (the test build) exports the test natives, LIB none of them
set -u
case "$1" in
  needs)
    needed=$(readelf -d "$2" | grep NEEDED) || { echo "FAILED: cannot read $2"; exit 1; }
    echo "$needed"
    echo "$needed" | grep -q 'libGLESv2' || { echo "FAILED: $2 does not link libGLESv2"; exit 1; }
    if echo "$needed" | grep -i -E 'sdl|egl|libgl\.|libglx|jvm|mixer'; then
      echo "FAILED: $2 needs a library it must not"; exit 1
    fi ;;
  exports)
    nm -D --defined-only "$3" | grep -q '_testing_' || { echo "FAILED: $3 lacks the test natives"; exit 1; }
    if nm -D --defined-only "$2" | grep '_testing_'; then
      echo "FAILED: $2 exports test natives"; exit 1
    fi ;;
  *) echo "usage: $0 needs LIB | exports LIB TEST"; exit 2 ;;
esac
echo "ok"
