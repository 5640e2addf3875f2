#!/usr/bin/env bash
# Installs with apt-get what building and testing need, when it is missing.
# Usage: scripts/install-deps.sh [32]
# With 32 (the test command) also what runs the 32-bit programs under Wine:
# the i386 architecture and wine32:i386, and where this kernel refuses 32-bit
# code, Debian's qemu-user-static registered for 32-bit x86 programs (until
# the next boot; the next run registers it again).
set -euo pipefail
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
pkgs=(cmake ninja-build python3 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
      mingw-w64-tools libz-mingw-w64-dev googletest wine64 fonts-liberation fonts-wine python3-dbf liblnk-utils
      zip unzip xvfb scrot)

# Whether this machine runs 32-bit x86 code: a 32-bit program of 96 bytes
# that only ends with status 42.
runs32() {
  local probe rc=0
  probe=$(mktemp)
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08'\
'\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'\
'\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00\x60\x00\x00\x00'\
'\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$probe"
  chmod +x "$probe"
  "$probe" 2>/dev/null || rc=$?
  rm -f "$probe"
  [ "$rc" -eq 42 ]
}

# qemu-i386-static as the kernel's handler of 32-bit x86 programs; F: the
# kernel opens it now, so it also serves inside other mount namespaces.
register_qemu() {
  local misc=/proc/sys/fs/binfmt_misc
  [ -e $misc/register ] || $SUDO mount -t binfmt_misc binfmt_misc $misc
  [ -e $misc/qemu-i386 ] && return 0
  echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:'\
'\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' |
    $SUDO tee $misc/register >/dev/null
}

with32=false
[ "${1:-}" = 32 ] && with32=true
emulate=false
addArch=false
if $with32; then
  pkgs+=(wine32:i386)
  dpkg --print-foreign-architectures | grep -qx i386 || addArch=true
  if ! runs32; then
    emulate=true
    pkgs+=(qemu-user-static)
  fi
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

changes=()
$addArch && changes+=("adds the i386 architecture to dpkg")
[ ${#missing[@]} -gt 0 ] && changes+=("installs ${missing[*]}")
$emulate && changes+=("registers qemu-i386-static in binfmt_misc for 32-bit x86 programs until the next boot")
if [ ${#changes[@]} -gt 0 ]; then
  line=$(printf '%s, ' "${changes[@]}")
  echo "install-deps.sh: this machine ${line%, }"
fi

$addArch && $SUDO dpkg --add-architecture i386
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if $emulate; then
  register_qemu
  runs32 || { echo "install-deps.sh: 32-bit x86 programs still do not run on this machine" >&2; exit 1; }
fi
