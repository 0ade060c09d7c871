# Sourced by the scripts that start long work of many processes (scripts/test, scripts/explore), first thing:
#
#   source "$root/scripts/own-session.bash"
#   own_session "$@"
#
# The script then runs on in a session of its own (setsid), and the process that was started stays to watch it. On
# an ending signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, and the others the programs take so) the watcher sends SIGTERM
# to every process of that session (a program started in the background of a script may ignore SIGINT), waits up to
# TOLLIVANE_END_GRACE seconds (default 20) for them to end, kills those left, and exits with 128 + the signal it was
# sent. A session holds whatever its processes start, the process groups they make of their own included (the
# explorer's walks, `timeout`'s children): a signal leaves nothing the script started running. Processes of the
# session still running when the script ends by itself are ended too, and named. A script that already leads its own session, or
# that runs inside a session such a watcher watches (scripts/explore under scripts/test), just goes on.

# The session of process `pid` (the fourth field after the command's name in brackets in /proc/PID/stat).
session_of() {
  local line
  read -r line 2>/dev/null </proc/"$1"/stat || return 1
  line=${line##*) }
  # shellcheck disable=SC2086  # split into the fields
  set -- $line
  echo "${4:-}"
}

# The processes of session `sid`.
session_members() {
  local f pid
  for f in /proc/[0-9]*; do
    pid=${f#/proc/}
    [ "$(session_of "$pid")" = "$1" ] && echo "$pid"
  done
  return 0
}

# Sends `signal` to each process of session `sid`, by its id.
session_signal() {
  local pid
  for pid in $(session_members "$1"); do kill -s "$2" "$pid" 2>/dev/null || true; done
}

# Ends every process of session `sid`: SIGTERM, up to TOLLIVANE_END_GRACE seconds for them to end, then SIGKILL.
session_end() {
  local sid=$1 deadline=$((SECONDS + ${TOLLIVANE_END_GRACE:-20}))
  session_signal "$sid" TERM
  while [ -n "$(session_members "$sid")" ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  session_signal "$sid" KILL
}

own_session() {
  local me sid
  me=$(basename "$0")
  sid=$(session_of $$)
  if [ "$sid" = "$$" ] || { [ -n "${TOLLIVANE_SESSION:-}" ] && [ "$sid" = "$TOLLIVANE_SESSION" ]; }; then
    export TOLLIVANE_SESSION=$sid
    return 0
  fi
  # Started in the background of a shell without job control, the child leads no process group, so setsid makes
  # the session in it without a fork: the child's id is the session's. Such a child would ignore SIGINT (and pass
  # that on to all it starts): env gives it back its default.
  setsid env --default-signal=INT,QUIT "$BASH" "$0" "$@" &
  local child=$! got="" status=0 left pid
  # The ending signals of the programs (platform/base/ending_signals.h).
  local sig
  for sig in INT TERM HUP QUIT ALRM XCPU XFSZ VTALRM PWR; do
    # shellcheck disable=SC2064  # the signal's name, now
    trap "got=$sig" "$sig"
  done
  while :; do
    status=0
    wait "$child" || status=$?
    if [ -n "$got" ]; then
      # Never our own session: the child's is ended only once it leads it (setsid has run).
      while kill -0 "$child" 2>/dev/null && [ "$(session_of "$child")" != "$child" ]; do sleep 0.05; done
      # SIGTERM to each, whatever the signal was: a program that ignores SIGINT still ends.
      session_end "$child"
      wait "$child" 2>/dev/null || true
      echo "$me: ended by SIG$got, and with it everything it had started" >&2
      exit $((128 + $(kill -l "$got")))
    fi
    kill -0 "$child" 2>/dev/null || break
  done
  left=$(session_members "$child")
  if [ -n "$left" ]; then
    echo "$me: these processes it started were still running at its end, and are ended now:" >&2
    for pid in $left; do echo "  $pid $(tr '\0' ' ' </proc/"$pid"/cmdline 2>/dev/null)" >&2; done
    session_end "$child"
  fi
  exit "$status"
}
