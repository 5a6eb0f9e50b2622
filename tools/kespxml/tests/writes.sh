#!/usr/bin/env bash
# Writes of whole documents that must never lose the input, one case a run:
#   writes.sh PROGRAM SCRATCH CASE
# CASE is one of symlink, hardlink, pipe, readonly, mode, owner, longname, fulldisk, kill,
# terminate. A case that this
# machine cannot arrange prints "SKIPPED: why" and passes.
set -u
program=$1
scratch=$2/$3
case=$3
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch" || exit 1

fail() { echo "FAILED: $*"; exit 1; }
skip() { echo "SKIPPED: $*"; exit 0; }
leftovers() { find "${1:-.}" -maxdepth 1 -name '*.kespxml-*' | wc -l; }

# A small well-formed document, its formatted form, and a copy to compare with.
printf '<?xml version="1.0"?>\n<r>\n<a x="1">one</a>\n    <b>two</b></r>\n' > doc.xml
"$program" format doc.xml -o formatted.xml || fail "format of doc.xml"
cp doc.xml original.xml

case $case in
symlink)
    # -o and -i through a symbolic link replace the file linked to; the link stays a link.
    ln -s doc.xml link.xml
    "$program" format doc.xml -o link.xml || fail "format doc.xml -o link.xml"
    [ -L link.xml ] || fail "link.xml is no longer a symbolic link"
    cmp -s doc.xml formatted.xml || fail "doc.xml was not replaced through the link"
    cp original.xml doc.xml
    "$program" format -i link.xml || fail "format -i link.xml"
    [ -L link.xml ] || fail "-i made link.xml a file"
    cmp -s doc.xml formatted.xml || fail "-i link.xml did not replace doc.xml"
    ;;
hardlink)
    # Another hard link to the input is refused: renaming over it would part it from the input.
    ln doc.xml hard.xml
    err=$("$program" format doc.xml -o hard.xml 2>&1) && fail "an OUT hard-linked to FILE was written"
    [[ $err == *"hard.xml: it is another hard link to doc.xml"* ]] || fail "message: $err"
    cmp -s doc.xml original.xml && cmp -s hard.xml original.xml || fail "a linked file changed"
    [ "$(stat -c %h doc.xml)" = 2 ] || fail "the link was broken"
    ;;
pipe)
    # -o writes a named pipe directly; -i, which would rename over it, refuses it. The pipes
    # live in the scratch folder, so that a fault replaces nothing of the system's.
    mkfifo out.pipe in.pipe || skip "mkfifo failed"
    cat out.pipe > got.xml &
    "$program" format doc.xml -o out.pipe || fail "format -o out.pipe"
    wait
    cmp -s got.xml formatted.xml || fail "-o out.pipe wrote: $(cat got.xml)"
    cat doc.xml > in.pipe &
    err=$("$program" format -i in.pipe 2>&1) && fail "-i replaced a pipe"
    wait
    [ -p in.pipe ] || fail "in.pipe is no longer a pipe"
    [[ $err == "kespxml: cannot write in.pipe: -i replaces only a regular file" ]] ||
        fail "message: $err"
    ;;
readonly)
    # A folder the process may not write in: nothing is created, the file is as it was.
    mkdir locked
    cp doc.xml locked/doc.xml
    chmod 644 locked/doc.xml
    chmod 555 locked
    runner=()
    if [ "$(id -u)" = 0 ]; then
        command -v setpriv >/dev/null || skip "root writes in any folder, and setpriv is missing"
        runner=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        # A build inside a folder only root may enter (mktemp -d makes one) is out of reach.
        "${runner[@]}" "$program" --version >/dev/null 2>&1 ||
            skip "the unprivileged user cannot run $program where it was built"
    fi
    err=$("${runner[@]}" "$program" format -i locked/doc.xml 2>&1) && fail "-i wrote in a read-only folder"
    [[ $err == "kespxml: cannot write locked/doc.xml: Permission denied" ]] || fail "message: $err"
    cmp -s locked/doc.xml original.xml || fail "the file changed"
    [ "$(leftovers locked)" = 0 ] || fail "a temporary file was left"
    chmod 755 locked
    ;;
mode)
    # -i keeps the mode, whatever the umask; a new OUT gets the umask's mode.
    chmod 640 doc.xml
    (umask 077 && "$program" format -i doc.xml) || fail "format -i"
    [ "$(stat -c %a doc.xml)" = 640 ] || fail "mode $(stat -c %a doc.xml), expected 640"
    cmp -s doc.xml formatted.xml || fail "doc.xml was not replaced"
    (umask 027 && "$program" format original.xml -o new.xml) || fail "format -o new.xml"
    [ "$(stat -c %a new.xml)" = 640 ] || fail "new file's mode $(stat -c %a new.xml), expected 640"
    ;;
owner)
    # -i as root keeps the file's owner and group, which need not be root's.
    [ "$(id -u)" = 0 ] || skip "only root can give a file to another owner"
    chown 12345:23456 doc.xml
    "$program" format -i doc.xml || fail "format -i"
    [ "$(stat -c %u:%g doc.xml)" = 12345:23456 ] || fail "owner $(stat -c %u:%g doc.xml)"
    cmp -s doc.xml formatted.xml || fail "doc.xml was not replaced"
    ;;
longname)
    # A name as long as the folder allows: the temporary file's name is short whatever it is.
    longest=$(getconf NAME_MAX . 2>/dev/null || echo 255)
    name=$(printf '%*s' $((longest - 4)) '' | tr ' ' n).xml
    cp doc.xml "$name" || skip "this file system refuses a name of $longest bytes"
    "$program" format -i "$name" || fail "format -i of a name of $longest bytes"
    cmp -s "$name" formatted.xml || fail "the file was not replaced"
    ;;
fulldisk)
    # A file system with too little room for the document: the input stays whole.
    command -v unshare >/dev/null || skip "unshare is missing"
    unshare -rm true 2>/dev/null || skip "no user namespace in which to mount a small file system"
    mkdir small
    export program
    unshare -rm bash -c '
        mount -t tmpfs -o size=128k tmpfs small || { echo "SKIPPED: cannot mount"; exit 0; }
        for i in $(seq 2500); do printf "<item n=\"%d\">a text</item>" "$i"; done > body
        { printf "<list>"; cat body; printf "</list>\n"; } > small/big.xml || exit 3
        cp small/big.xml copy.xml
        err=$("$program" format -i small/big.xml 2>&1) && exit 4
        [[ $err == *"No space left on device"* ]] || { echo "message: $err"; exit 5; }
        cmp -s small/big.xml copy.xml || exit 6
        [ "$(find small -name ".kespxml-*" | wc -l)" = 0 ] || exit 7
        err=$("$program" format copy.xml -o small/big.xml 2>&1) && exit 8
        cmp -s small/big.xml copy.xml || exit 9
    ' || fail "full file system, step $?"
    ;;
kill)
    # Killed at random moments while it replaces its own input, with -o and with -i: the input
    # is each time either as it was or completely replaced.
    seq 200000 | awk '{ printf "<item n=\"%d\" kind=\"k\">\n   text %d </item>", $1, $1 }' > body
    { printf '<list>'; cat body; printf '</list>\n'; } > big.xml
    cp big.xml big-original.xml
    "$program" format big.xml -o big-formatted.xml || fail "format of big.xml"
    start=$(date +%s%N)
    "$program" format big.xml -o probe.xml || fail "format of big.xml"
    took=$((($(date +%s%N) - start) / 1000000 + 1))  # milliseconds
    replaced=0 intact=0
    end=$(($(date +%s) + 4))
    round=0
    while [ "$(date +%s)" -lt "$end" ] || [ $round -lt 10 ]; do
        round=$((round + 1))
        if ((round % 2)); then
            "$program" format big.xml -o big.xml 2>/dev/null &
        else
            "$program" format -i big.xml 2>/dev/null &
        fi
        pid=$!
        delay=$((RANDOM % (took + took / 4 + 1)))
        sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        if cmp -s big.xml big-formatted.xml; then
            replaced=$((replaced + 1))
            cp big-original.xml big.xml
        elif cmp -s big.xml big-original.xml; then
            intact=$((intact + 1))
        else
            fail "round $round: big.xml is neither the input nor its formatted form"
        fi
        rm -f ./*.kespxml-* .kespxml-*
        [ $round -lt 400 ] || break
    done
    echo "$round kills: $intact left the input as it was, $replaced after it was replaced"
    ;;
terminate)
    # Terminated at random moments while it replaces its input: the input is whole each time,
    # and the temporary file is gone with the process.
    seq 200000 | awk '{ printf "<item n=\"%d\">text %d</item>\n", $1, $1 }' > body
    { printf '<list>\n'; cat body; printf '</list>\n'; } > big.xml
    cp big.xml big-original.xml
    "$program" format big.xml -o big-formatted.xml || fail "format of big.xml"
    start=$(date +%s%N)
    "$program" format big.xml -o probe.xml || fail "format of big.xml"
    took=$((($(date +%s%N) - start) / 1000000 + 1))
    for round in $(seq 30); do
        "$program" format -i big.xml 2>/dev/null &
        pid=$!
        delay=$((RANDOM % (took + 1)))
        sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
        kill -TERM "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        cmp -s big.xml big-formatted.xml || cmp -s big.xml big-original.xml ||
            fail "round $round: big.xml is neither the input nor its formatted form"
        [ "$(leftovers)" = 0 ] || fail "round $round: a temporary file outlived the process"
        cp big-original.xml big.xml
    done
    ;;
*)
    fail "no case $case"
    ;;
esac
echo "passed: $case"
