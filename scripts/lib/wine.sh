# Runs Windows programs in the project's own Wine prefix. Sourced after setup.sh.

export WINEPREFIX="${VEZZO_WINEPREFIX:-$BUILD/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# Without the last entry a crash opens a debugger and hangs.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d"
export LC_ALL=C.UTF-8

# Plain "wine" would prefer the 32-bit loader, which not every kernel can run; the 32-bit build asks for it.
readonly WINE=${VEZZO_WINE:-/usr/lib/wine/wine64}

stop_wine() {
    wineserver -k 2>/dev/null || true
    wineserver -w
    [[ -z ${xvfb_pid:-} ]] || kill "$xvfb_pid"
}

# Gives the programs a screen of their own, on which nothing else moves the cursor or covers a window.
start_private_display() {
    # The guest's folder of the project cannot hold a pipe: it gives its own.
    local number="${VEZZO_RUNTIME_DIR:-$BUILD}/display"
    rm -f "$number"
    mkfifo "$number"
    Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$number" 2>/dev/null &
    xvfb_pid=$!
    DISPLAY=":$(head -n 1 "$number")"
    export DISPLAY
    rm "$number"
}

# Everything that Wine starts from here on ends with the script.
start_wine() {
    trap stop_wine EXIT
    [[ ! -f $WINEPREFIX/ready ]] || return 0

    echo "Creating the Wine prefix"
    "$WINE" wineboot --init >/dev/null 2>&1
    # Without a window manager Wine waits two seconds whenever it hides an active window that it manages.
    "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    # Wine links the user's folders into the home directory; nothing of ours may land there.
    find "$WINEPREFIX/drive_c/users" -maxdepth 2 -type l -delete -exec mkdir {} \;
    # A program started while the new prefix's first session still settles may see a screen of no size.
    wineserver -w
    touch "$WINEPREFIX/ready"
}

windows_path() {
    local path
    path=$(realpath -m "$1")
    echo "Z:${path//\//\\}"
}
