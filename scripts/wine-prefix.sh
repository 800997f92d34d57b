# Sourced by the Windows scripts. wine_start BUILD_DIR makes (or reuses) the
# build's Wine prefix, BUILD_DIR/wine (the tests' emulator runs there, never
# in ~/.wine), and starts its server and services with their output sent to
# /dev/null: started later by a test or a build step, they would inherit that
# step's pipes and keep its reader waiting. wine_stop ends them.
wine_start() {  # wine_start BUILD_DIR win32|win64
  export WINEPREFIX=$1/wine WINEARCH=$2 WINEDEBUG=-all
  mkdir -p "$1"
  # Fails when the prefix's server runs already, which is as good.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wine wineboot --init </dev/null >/dev/null 2>&1
}

wine_stop() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
