# Sourced first by the tests that start a JACK server of their own (bash).
# JACK keeps a registry of servers in /dev/shm with eight places; a server
# killed before it unregisters keeps its place, and once eight are taken no
# server starts on the machine again. So the test re-runs itself in a mount
# namespace with a /dev/shm of its own, which vanishes with it. Where
# namespaces are not allowed it runs as it is.
if [[ -z ${VANTORELLE_PRIVATE_SHM:-} ]]; then
  export VANTORELLE_PRIVATE_SHM=1
  if [[ $(id -u) == 0 ]]; then private_shm=(unshare --mount); else private_shm=(unshare --mount --map-root-user); fi
  if "${private_shm[@]}" true 2> /dev/null; then
    exec "${private_shm[@]}" -- bash -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$@"' bash "$0" "$@"
  fi
fi
