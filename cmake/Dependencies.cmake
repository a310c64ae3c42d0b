# Every outside library the suite builds against, looked up once for the whole tree.
# The Debian packages behind them are installed by scripts/setup; an area that needs a
# new one adds its look-up here and its package to scripts/packages.d/<area>.txt.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(OpenSSL REQUIRED)

# Imported as PkgConfig::<NAME>, visible in every folder.
pkg_check_modules(LIBSYSTEMD REQUIRED IMPORTED_TARGET GLOBAL libsystemd)
pkg_check_modules(AVAHI_CLIENT REQUIRED IMPORTED_TARGET GLOBAL avahi-client)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET GLOBAL exiv2)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET GLOBAL libpng)
# Borrin decodes bundle images in JPEG as well, and names the desktop file of an application.
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET GLOBAL libjpeg)
pkg_check_modules(GIO_UNIX REQUIRED IMPORTED_TARGET GLOBAL gio-unix-2.0)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET GLOBAL icu-uc icu-i18n)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET GLOBAL pangocairo cairo)
# The GTK 3 backend of the view toolkit.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET GLOBAL gtk+-3.0)
# The screen reader's side of the accessibility bus, for the GTK backend's tests.
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET GLOBAL atspi-2)
# Its tests read what the X server shows (XGetImage, the windows' stacking order).
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET GLOBAL x11)
pkg_check_modules(XCB_EWMH REQUIRED IMPORTED_TARGET GLOBAL xcb-ewmh xcb)
# The adapter session: its passwords in the Secret Service, the camera on USB (and, in its
# tests, an emulated USB device).
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET GLOBAL libsecret-1)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET GLOBAL gio-2.0)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET GLOBAL libusb-1.0)
pkg_check_modules(UMOCKDEV REQUIRED IMPORTED_TARGET GLOBAL umockdev-1.0)
# HTTP(S) for the notifier's download module.
pkg_check_modules(LIBCURL REQUIRED IMPORTED_TARGET GLOBAL libcurl)
# The Wi-Fi join layer talks to NetworkManager through libnm.
pkg_check_modules(LIBNM REQUIRED IMPORTED_TARGET GLOBAL libnm)
# The view toolkit's print panel lists the print system's printers through libcups.
find_package(Cups REQUIRED)
