#!/usr/bin/env bash
# The set-up run by a normal user on a machine without sudo: it must name the missing packages and
# the command that installs them as root in one line, and fail, instead of stopping on a missing
# sudo. The user is nobody, with a PATH that holds only what the set-up calls, so a sudo elsewhere
# on the machine stays out of reach. The set-up is copied into a directory of the test's own, since
# nobody may not enter the folder that holds the checkout (a private home, /root).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="$(mktemp -d)"
copy="$(mktemp -d)"
trap 'rm -rf "$bin" "$copy"' EXIT
for tool in bash dpkg-query grep id dirname; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
mkdir "$copy/scripts"
cp "$root/scripts/setup.sh" "$copy/scripts/setup.sh"
chmod 755 "$bin" "$copy" "$copy/scripts"
chmod 644 "$copy/scripts/setup.sh"

status=0
err="$(setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH="$bin" \
    bash -c 'source "$1/scripts/setup.sh"; korel_install_packages bash korel-no-such-package' \
    _ "$copy" 2>&1 >/dev/null)" || status=$?

expected="missing Debian packages: korel-no-such-package; install them as root with: apt-get install korel-no-such-package"
if [ "$status" != 1 ] || [ "$err" != "$expected" ]; then
    echo "exit status $status, standard error:"
    echo "$err"
    exit 1
fi
echo "1 passed, 0 failed"
