# Sourced by the scripts that run the Windows programs under wine: a
# throw-away prefix with a server that lives for the whole script.
#
#   wine_prefix_start DIR   makes the prefix in DIR (created if missing)
#   wine_prefix_stop        ends its server and waits for it; DIR is the
#                           caller's to remove

wine_prefix_start() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  mkdir -p "$WINEPREFIX"
  # A persistent server and a prefix made before the first program runs:
  # otherwise wine's services start during that run, inherit its output pipe,
  # and whoever reads the pipe waits on them for ever. Start-up is paid once.
  wineserver -p
  wineboot -i </dev/null >/dev/null 2>&1
  # A crash ends with its status at once instead of starting a debugger.
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
    /v Debugger /t REG_SZ /d 'C:\no-such-debugger.exe' /f </dev/null >/dev/null 2>&1
}

wine_prefix_stop() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
