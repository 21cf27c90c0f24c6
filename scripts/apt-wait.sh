# apt-get that waits for another package manager (a fresh machine's first updates) instead
# of failing at once. Sourced by install-deps.
# apt-get install waits for the dpkg lock by itself when given a timeout; apt-get update
# does not wait for the package-lists lock, so it is tried again while that is held.
APT_LOCK_WAIT=${APT_LOCK_WAIT:-1200}     # seconds
APT_LOCK_PAUSE=${APT_LOCK_PAUSE:-5}      # seconds between tries of the update

apt_update_waiting() {
  deadline=$(($(date +%s) + APT_LOCK_WAIT))
  err=$(mktemp)
  until apt-get -o DPkg::Lock::Timeout="$APT_LOCK_WAIT" update -q 2>"$err"; do
    if [ "$(date +%s)" -ge "$deadline" ] || ! grep -q 'Could not get lock' "$err"; then
      cat "$err" >&2
      rm -f "$err"
      return 1
    fi
    echo "waiting for another package manager to finish (the package lists are locked)" >&2
    sleep "$APT_LOCK_PAUSE"
  done
  cat "$err" >&2
  rm -f "$err"
}

apt_install_waiting() {
  apt-get -o DPkg::Lock::Timeout="$APT_LOCK_WAIT" install -y -q --no-install-recommends "$@"
}
