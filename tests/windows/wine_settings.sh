# Sourced by the Wine smoke tests: starts the prefix's server, and sets settings to the program's
# folder under Wine's application-data folder, emptied: the test owns it for its run (its clean-up
# removes it). Needs fail() from the caller.
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$HOME/.wine-lintera} WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
wineserver -p30 >/dev/null 2>&1 </dev/null
wine wineboot >/dev/null 2>&1 </dev/null
appdata=$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
folder=$(winepath -u "$appdata" 2>/dev/null)
[ -n "$appdata" ] && [ -d "$folder" ] || fail "Wine names no application-data folder"
settings="$folder/QuorvexLintera"
rm -rf "$settings"
export NO_COLOR=1
