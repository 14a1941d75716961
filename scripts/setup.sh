#!/bin/bash
# Installs what Tarvik needs to build and test on Debian 12. Idempotent and
# quick when everything is there: apt-get runs only for missing packages.
#   scripts/setup.sh          build and test packages
#   scripts/setup.sh --bench  also the peers the benchmarks measure against
set -euo pipefail

packages=(
  g++ cmake ninja-build          # the compiler and the build
  googletest libgtest-dev libgmock-dev  # engine tests
  clang clang-14 libclang-rt-14-dev  # clang++ with libFuzzer and its sanitizer runtimes, for the fuzz target
  util-linux                     # setarch, to run the thread-sanitizer build without address randomisation
  dash busybox                   # RemoveFiles.sh run by dash and busybox sh as well as bash
  wine wine64 locales            # RemoveFiles.bat run by a real command interpreter (wine's cmd) under a Russian locale
  qt6-base-dev                   # the window program: Qt Widgets, Qt Test and the offscreen platform for its tests
  qt6-qpa-plugins                # Qt's platform plugins (X11, Wayland), loaded at run time
  libqt6svg6                     # the SVG icon and image plugins that draw the program's icons
  qt6-translations-l10n          # Qt's own texts in Russian ("Да", "Нет", "Отмена")
  fonts-dejavu-core              # the dialog font (DejaVu Sans, with Cyrillic) that the window layout is measured in
  xvfb xauth                     # a screenshot of the main window under a real X server in the tests
  shared-mime-info desktop-file-utils  # update-mime-database, update-desktop-database, desktop-file-validate
  xdg-utils libfile-mimeinfo-perl libglib2.0-bin  # xdg-mime (its type query reads the MIME database through File::MimeInfo), gio: checks of the file type
  gvfs dbus-daemon               # gio's trash backend and dbus-run-session: the tests list apply's trash with gio trash --list
  exfatprogs dosfstools ntfs-3g  # mkfs.exfat, mkfs.vfat, mkfs.ntfs (and ntfs-3g's FUSE driver): the exFAT, FAT32 and NTFS media of the transfer tests, and the snapshot update where no hard links exist
  exfat-fuse fusefat fuse3       # FUSE drivers that mount those images on a loop device as a root test run can (no kernel module needed)
  libarchive-dev                 # libarchive: writes the one-file transfer (pax, zstd through its filter)
  libglib2.0-dev pkgconf         # GLib's GKeyFile reads the settings file that tarvik-cli and the window share
  libarchive-tools zstd          # bsdtar and zstd: the tests read the one-file transfer with both tar readers
  dpkg-dev file                  # dpkg-shlibdeps and file, for the dependencies of the Debian package (scripts/package.sh)
)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(
    findutils coreutils openssl  # find, cp, md5sum, openssl md5: the peers of walk, copy and digest
    rsync mtree-netbsd           # the peers of the comparison
    fd-find                      # fdfind: the peer of a scan without digests
  )
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
