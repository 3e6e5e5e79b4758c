# The Debian package, built from a configured and built tree with
#
#   cpack -G DEB            (in the build directory)
#
# It holds whatever `cmake --install` installs, under /usr. Dependencies come
# from the programs' shared libraries (dpkg-shlibdeps); what Qt loads at run
# time as a plugin is named by hand. Debian's own triggers refresh the
# file-type database, the icon cache, the menu and the manual's index when
# files land in their directories, so the one maintainer script only makes
# the system user the gateway's unit runs as. The unit is installed but left
# for the administrator to enable.
include_guard(GLOBAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelqa)
set(CPACK_PACKAGE_VENDOR ZELQA)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ZELQA maintainers <maintainers@users.noreply.c-seed-9fdd8d4a.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send messages to pagers through a Hayes modem")
# The extended description under the summary, as Debian writes it: an
# empty line between paragraphs is ".".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "ZELQA dials a pager service through a Hayes-compatible modem on a
serial port and sends a message to a pager: to a number, a person of the
address book, a group or a saved list of timed calls. It converts
Japanese text into the digit code of each kind of pager and keeps a send
log.
.
The package holds the desktop program, the command-line sender zelqa-page
for scripts and monitoring, the SNPP paging gateway zelqa-snppd (its
systemd unit is installed but not enabled) and the virtual modem
zelqa-modem-sim for trying everything out without a modem.")

# Installed under /usr, staged through DESTDIR: the install rules see the
# final prefix, so the desktop entry names /usr/bin and nothing is generated
# into the staging directory as if it were a live system.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# What dpkg-shlibdeps cannot see: Qt's SQLite driver for the gateway's queue
# is a plugin loaded at run time, the maintainer script runs adduser, and
# the AT commands are shown in a Latin fixed-pitch font, since the Japanese
# fonts draw their backslashes as yen signs, and Qt's Japanese translation
# (its file dialog, a text field's context menu) is a file read at start. A
# Japanese font makes the fixed-pitch lists line up.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6sql6-sqlite, adduser, qt6-translations-l10n, fonts-dejavu-core | fonts-liberation2 | fonts-noto-mono")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-ipafont-gothic")

include(CPack)
