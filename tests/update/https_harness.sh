#!/usr/bin/env bash
# Runs a test program against real HTTPS without touching any network: makes a throwaway CA and
# server certificate, enters private user, network and mount namespaces (loopback only), puts
# the test CA into the system's CA bundle there (and only there), starts the scripted server of
# https_server.py on 127.0.0.1:443 and runs the program.
#
#   https_harness.sh PYTHON3 TEST_PROGRAM [ARGS...]
#
# Nothing is skipped: without namespaces the run fails.
set -euo pipefail

python="$1"
shift
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
system_bundle=/etc/ssl/certs/ca-certificates.crt
lifetime=240

if [ "${TF_HTTPS_INSIDE:-}" != 1 ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT

  # A test CA the program will trust, a second one it must not, and a server certificate from
  # each, for localhost and 127.0.0.1. Keys live only in this folder and go with it.
  for ca in trusted untrusted; do
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=Tallowfen test CA $ca" \
      -keyout "$work/$ca-ca.key" -out "$work/$ca-ca.pem" 2>/dev/null
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=localhost" \
      -keyout "$work/$ca-server.key" -out "$work/$ca-server.csr" 2>/dev/null
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$work/ext"
    openssl x509 -req -in "$work/$ca-server.csr" -CA "$work/$ca-ca.pem" -CAkey "$work/$ca-ca.key" \
      -CAcreateserial -days 2 -extfile "$work/ext" -out "$work/$ca-server.pem" 2>/dev/null
  done

  [ -f "$system_bundle" ] || { echo "https harness: no CA bundle at $system_bundle" >&2; exit 1; }
  cat "$system_bundle" "$work/trusted-ca.pem" >"$work/bundle.pem"

  if ! unshare -r -n -m true 2>"$work/unshare.err"; then
    echo "https harness: FAILED: cannot enter private user, network and mount namespaces" \
         "(unshare -r -n -m: $(cat "$work/unshare.err")); the HTTPS tests need them" >&2
    exit 1
  fi

  status=0
  TF_HTTPS_INSIDE=1 TF_HTTPS_WORK="$work" unshare -r -n -m bash "${BASH_SOURCE[0]}" "$python" "$@" || status=$?
  exit "$status"
fi

# Inside the namespaces.
work="$TF_HTTPS_WORK"
ip link set lo up
links="$(ip -o link show | awk -F': ' '{print $2}')"
if [ "$links" != "lo" ]; then
  echo "https harness: FAILED: the private network has more than loopback: $links" >&2
  exit 1
fi
mount --bind "$work/bundle.pem" "$system_bundle"

"$python" "$here/https_server.py" --cert "$work/trusted-server.pem" --key "$work/trusted-server.key" \
  --untrusted-cert "$work/untrusted-server.pem" --untrusted-key "$work/untrusted-server.key" \
  --ready "$work/ready" --lifetime "$lifetime" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

for _ in $(seq 100); do
  [ -f "$work/ready" ] && break
  kill -0 "$server" 2>/dev/null || { echo "https harness: FAILED: the test server did not start" >&2; exit 1; }
  sleep 0.1
done
[ -f "$work/ready" ] || { echo "https harness: FAILED: the test server was not ready within 10 s" >&2; exit 1; }

"$@"
