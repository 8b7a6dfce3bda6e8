# Sourced by the start-up benchmarks. start_private_xvfb FOLDER starts an Xvfb of its own on a
# display number the server picks itself, free even while other runs start beside this one,
# adds its pid to the caller's pids array and exports DISPLAY once the server takes clients.
start_private_xvfb() {
    local answer="$1/xvfb-display"
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$answer" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        [ -s "$answer" ] && break
        sleep 0.1
    done
    if [ ! -s "$answer" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$(tr -d '[:space:]' < "$answer")"
}
