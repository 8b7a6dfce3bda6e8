#!/usr/bin/env bash
# Runs a command with an unlocked gnome-keyring Secret Service on the current D-Bus session
# bus (start it under dbus-run-session), so the credential store is the real one.
set -euo pipefail
keyring_home="$(mktemp -d)"
export XDG_DATA_HOME="$keyring_home/data"
export XDG_RUNTIME_DIR="$keyring_home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The daemon's chatter ("discover_other_daemon: 1") is shown only when it fails.
daemon_log="$keyring_home/daemon.log"
unlocked="$(printf 'korvane-test' | gnome-keyring-daemon --unlock --components=secrets \
    2> "$daemon_log")" || { cat "$daemon_log" >&2; exit 1; }
eval "$unlocked"
started="$(gnome-keyring-daemon --start --components=secrets 2>> "$daemon_log")" \
    || { cat "$daemon_log" >&2; exit 1; }
eval "$started"
# The daemon ends with the session bus that dbus-run-session tears down after us.
status=0
"$@" || status=$?
rm -rf "$keyring_home"
exit $status
