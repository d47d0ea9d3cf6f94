# Runs the 32-bit build. Where the kernel refuses 32-bit programs, a small guest of qemu runs them: its kernel comes
# from Debian's package, unpacked and not installed; it shares the machine's /usr and /etc read-only and the project's
# folder, and runs a job in a chroot of them. Sourced after setup.sh and wine.sh.
#
#   run_x86 'tests FILTER' 'tour'     each word is one step of the job; see x86_job

readonly GUEST="$BUILD/guest"
readonly GUEST_PACKAGES=(qemu-system-x86 busybox-static cpio wine32:i386)
# The modules that the guest needs to reach the shared folders; what they depend on comes with them.
readonly GUEST_MODULES=(virtio_pci 9pnet_virtio 9p)
# A job that takes longer than this has hung.
readonly GUEST_TIME_LIMIT=${VEZZO_GUEST_TIME_LIMIT:-1500}

# The 32-bit loader, once wine32 is installed.
readonly WINE32=/usr/lib/wine/wine

install_wine32() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "Adding the i386 architecture"
        as_root dpkg --add-architecture i386
        as_root apt-get -qq update
    fi
    install_packages "$@"
}

# Whether this kernel runs 32-bit programs itself.
kernel_runs_32_bit() {
    "$WINE32" --version >/dev/null 2>&1
}

# The kernel package that linux-image-amd64 stands for, downloaded and unpacked into the guest's folder.
fetch_guest_kernel() {
    [[ ! -f $GUEST/kernel/ready ]] || return 0
    local package
    package=$(apt-cache depends linux-image-amd64 | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -n 1)
    [[ -n $package ]] || { echo "No kernel package behind linux-image-amd64" >&2; return 1; }
    echo "Fetching $package for the guest"
    rm -rf "$GUEST/kernel" "$GUEST/download"
    mkdir -p "$GUEST/download"
    (cd "$GUEST/download" && apt-get -qq download "$package" 2>/dev/null)
    dpkg-deb -x "$GUEST"/download/*.deb "$GUEST/kernel"
    rm -rf "$GUEST/download"
    touch "$GUEST/kernel/ready"
}

# The path of a module of the unpacked kernel.
guest_module() {
    find "$GUEST/kernel/lib/modules" -name "$1.ko*" -print -quit
}

# Copies the module, after those it depends on, into the initial file system and notes it in the loading order. A
# module that the kernel has built in has no file and is passed over.
add_guest_module() {
    local module=$1 root=$2 file dependency
    grep -qx "$module.ko" "$root/modules/order" 2>/dev/null && return 0
    file=$(guest_module "$module")
    [[ -n $file ]] || return 0
    case $file in
    *.xz) xz -dc "$file" >"$root/modules/$module.ko" ;;
    *.zst) zstd -qdc "$file" >"$root/modules/$module.ko" ;;
    *) cp "$file" "$root/modules/$module.ko" ;;
    esac
    for dependency in $(tr '\0' '\n' <"$root/modules/$module.ko" | sed -n 's/^depends=//p' | tr ',' ' '); do
        add_guest_module "$dependency" "$root"
    done
    echo "$module.ko" >>"$root/modules/order"
}

# The initial file system: busybox, the modules, and an init that mounts the shared folders into a tmpfs root, runs
# the job there and powers the guest off. The job's output goes to a file: on the serial console Wine wraps every
# character in escape codes.
make_guest_initramfs() {
    local root="$GUEST/initramfs" module
    rm -rf "$root"
    mkdir -p "$root"/{bin,dev,proc,sys,mnt,modules}
    cp /bin/busybox "$root/bin/busybox"
    touch "$root/modules/order"
    for module in "${GUEST_MODULES[@]}"; do
        add_guest_module "$module" "$root"
    done
    cat >"$root/init" <<EOF
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for module in \$(cat /modules/order); do insmod /modules/\$module; done
new=/mnt
mount -t tmpfs -o size=3g root \$new
mkdir -p \$new/usr \$new/etc \$new/proc \$new/sys \$new/dev \$new/tmp \$new/root \$new/var/lib/xkb \$new$PWD
for link in bin lib lib32 lib64 sbin; do ln -s usr/\$link \$new/\$link; done
chmod 1777 \$new/tmp
share() { mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,\$3 \$1 \$2; }
share usr \$new/usr ro
share etc \$new/etc ro
share project \$new$PWD cache=loose
mount -t proc proc \$new/proc
mount -t sysfs sys \$new/sys
mount -t devtmpfs dev \$new/dev
mkdir -p \$new/dev/shm \$new/dev/pts
mount -t tmpfs shm \$new/dev/shm
mount -t devpts pts \$new/dev/pts
ip link set lo up
chroot \$new /bin/bash $GUEST/job.sh >\$new$GUEST/job.log 2>&1
echo \$? >\$new$GUEST/job.status
sync
poweroff -f
EOF
    chmod +x "$root/init"
    (cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$GUEST/initramfs.gz"
}

# The job that runs in the guest: each step a word, with its argument.
#   tests FILTER     the 32-bit tests that match
#   tour             the tour with every player
write_guest_job() {
    cat >"$GUEST/job.sh" <<EOF
set -uo pipefail
export PATH=/usr/sbin:/usr/bin HOME=/root VEZZO_RUNTIME_DIR=/tmp
cd "$PWD"
exec scripts/lib/guest-job.sh $(printf '%q ' "$@")
EOF
}

boot_guest() {
    local kernel
    kernel=$(find "$GUEST/kernel/boot" -name 'vmlinuz-*' -print -quit)
    rm -f "$GUEST/job.status" "$GUEST/job.log"
    timeout --kill-after=10 "$GUEST_TIME_LIMIT" qemu-system-x86_64 \
        -accel tcg,thread=multi -cpu Nehalem -smp 4 -m 4096 -nic none -nographic -no-reboot \
        -kernel "$kernel" -initrd "$GUEST/initramfs.gz" -append "console=ttyS0 quiet panic=-1" \
        -virtfs local,path=/usr,mount_tag=usr,security_model=none,readonly=on \
        -virtfs local,path=/etc,mount_tag=etc,security_model=none,readonly=on \
        -virtfs "local,path=$PWD,mount_tag=project,security_model=none" \
        </dev/null >"$GUEST/console.log" 2>&1 || true
    cat "$GUEST/job.log" 2>/dev/null || true
    [[ -f $GUEST/job.status ]] || { echo "The guest ended without finishing its job; see $GUEST/console.log"; return 1; }
    return "$(cat "$GUEST/job.status")"
}

# run_x86 STEP...: the 32-bit build's steps, here or in the guest. VEZZO_X86_GUEST=1 takes the guest anyway.
run_x86() {
    install_wine32 "${GUEST_PACKAGES[@]}"
    if [[ -z ${VEZZO_X86_GUEST:-} ]] && kernel_runs_32_bit; then
        scripts/lib/guest-job.sh "$@"
        return
    fi
    echo "This kernel runs no 32-bit programs: starting a guest"
    fetch_guest_kernel
    make_guest_initramfs
    write_guest_job "$@"
    boot_guest
}
