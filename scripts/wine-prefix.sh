# Sourced by the Windows scripts. wine_start BUILD_DIR makes (or reuses) the
# build's Wine prefix, BUILD_DIR/wine (the tests' emulator runs there, never
# in ~/.wine), and starts its server and services with their output sent to
# /dev/null: started later by a test or a build step, they would inherit that
# step's standard error and keep its reader (ctest, ninja) waiting until they
# end. wine_stop ends them.
wine_start() {  # wine_start BUILD_DIR win32|win64
  export WINEPREFIX=$1/wine WINEARCH=$2 WINEDEBUG=-all
  # The server needs the prefix's folder; it fails when it runs already,
  # which is as good. Persistent, it keeps the services of wineboot running.
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine wineboot --init </dev/null >/dev/null 2>&1
  # The desktop's explorer.exe, started by wineboot, ends soon after the
  # last program on the desktop, and the next program that needs it starts
  # it anew with its own standard error. A program that stays (a long ping
  # of the loopback address) keeps it.
  wine ping -n 2000000 127.0.0.1 </dev/null >/dev/null 2>&1 &
}

wine_stop() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
