#!/usr/bin/env bash
# Ctrl-C in Octave: SIGINT sent to octave-cli during a long cornertally
# call must end that call within a second with cornertally:interrupted,
# and the next call in the same session must run in full.
#   interrupt_test.sh MODULE_DIR [THREADS]
set -euo pipefail
modules=$1
threads=${2:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/in"

octave-cli --norc --no-history -q --interactive < "$work/in" > "$work/out" 2>&1 &
octave=$!
exec 3> "$work/in"
# K4000 and a vertex with a loop: the general path, some seconds on two
# threads, on the call's own threads.
cat >&3 <<OCTAVE
PS1(''); addpath('$modules'); setenv('OMP_NUM_THREADS', '$threads');
warning('off', 'cornertally:notSimple');
K = sparse(ones(4000) - eye(4000)); K(4001, 4001) = 1;
disp('ready'); fflush(stdout);
OCTAVE
for _ in $(seq 600); do grep -q 'ready' "$work/out" && break; sleep 0.1; done
cat >&3 <<'OCTAVE'
disp('calling'); fflush(stdout); tic;
try; cornertally(K); disp('finished'); catch err; printf('caught %s after %.3f s\n', err.identifier, toc); end
fflush(stdout);
OCTAVE
for _ in $(seq 600); do grep -q 'calling' "$work/out" && break; sleep 0.05; done
sleep 1.5
kill -INT "$octave"
for _ in $(seq 100); do grep -q -E '(caught|finished)' "$work/out" && break; sleep 0.05; done
cat >&3 <<'OCTAVE'
T = cornertally(sparse(ones(5) - eye(5))); printf('next call %s\n', mat2str(T'));
exit
OCTAVE
exec 3>&-
wait "$octave" || true
cat "$work/out"

line=$(grep -o 'caught .*' "$work/out" || true)
if [ -z "$line" ]; then
    echo "FAIL: the call was not interrupted"; exit 1
fi
case "$line" in
    "caught cornertally:interrupted after "*) ;;
    *) echo "FAIL: $line"; exit 1 ;;
esac
# SIGINT went 1.5 s into the call: the call ends within a second of it.
seconds=${line##* after }; seconds=${seconds% s}
if ! awk -v s="$seconds" 'BEGIN { exit !(s < 2.5) }'; then
    echo "FAIL: the call ran $seconds s, more than a second after SIGINT"; exit 1
fi
grep -q 'next call \[6 6 6 6 6\]' "$work/out" || { echo "FAIL: the next call did not run"; exit 1; }
echo "ok: interrupted after $seconds s (SIGINT at 1.5 s), the next call ran"
