# The Debian packages, built from a configured and built tree with
#
#   cpack -G DEB            (in the build directory; scripts/build-package.sh
#                            does it all with Debian's hardening flags)
#
# One run makes three packages, one for each install component
# (packaging/CMakeLists.txt):
#   zelqa         the desktop program (desktop)
#   zelqa-snppd   the SNPP gateway, for a host that may have no desktop (gateway)
#   zelqa-common  zelqa-page, zelqa-modem-sim and the shipped data (common)
# Dependencies come from each package's programs (dpkg-shlibdeps); what Qt
# loads at run time as a plugin, and what a maintainer script runs, is named
# by hand. Debian's own triggers refresh the file-type database, the icon
# cache, the menu and the manual's index when files land in their
# directories, so only the gateway has maintainer scripts (debian/): they
# make its system user and data directory and keep systemd's view of the
# unit current, and enable nothing.
include_guard(GLOBAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelqa)
set(CPACK_PACKAGE_VENDOR ZELQA)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ZELQA maintainers <maintainers@users.noreply.c-seed-9fdd8d4a.example>")

# Installed under /usr, staged through DESTDIR: the install rules see the
# final prefix, so the desktop entry names /usr/bin and nothing is generated
# into the staging directory as if it were a live system.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL desktop gateway common)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE zelqa)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The three come from one build and are only used together at one version.
set(zelqa_common_dep "zelqa-common (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")

# Each description is a summary and, under it, the extended description as
# Debian writes it: an empty line between paragraphs is ".".
set(zelqa_about "ZELQA dials a pager service through a Hayes-compatible modem on a
serial port and sends a message to a pager: to a number, a person of the
address book, a group or a saved list of timed calls. It converts
Japanese text into the digit code of each kind of pager and keeps a send
log.")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME zelqa)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "send messages to pagers through a Hayes modem
${zelqa_about}
.
This package holds the desktop program, with its menu entry, icons and
file types.")
# What dpkg-shlibdeps cannot see: Qt's Japanese translation (its file
# dialog, a text field's context menu) is a file read at start, and the AT
# commands are shown in a Latin fixed-pitch font, since the Japanese fonts
# draw their backslashes as yen signs. A Japanese font makes the
# fixed-pitch lists line up.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
    "${zelqa_common_dep}, qt6-translations-l10n, fonts-dejavu-core | fonts-liberation2 | fonts-noto-mono")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-ipafont-gothic")

set(CPACK_DEBIAN_GATEWAY_PACKAGE_NAME zelqa-snppd)
set(CPACK_DEBIAN_GATEWAY_PACKAGE_SECTION net)
set(CPACK_DEBIAN_GATEWAY_DESCRIPTION "SNPP paging gateway for ZELQA
${zelqa_about}
.
This package holds zelqa-snppd, an SNPP (RFC 1861) gateway through which
monitoring systems and scripts on other machines page through the
machine that has the modem. Its systemd unit is installed but not
enabled; purging the package deletes its queue and send log.")
# Qt's SQLite driver for the queue is a plugin loaded at run time; the
# maintainer scripts run adduser; the shipped data it starts from, and
# zelqa-page to look into its queue, are in zelqa-common.
set(CPACK_DEBIAN_GATEWAY_PACKAGE_DEPENDS "${zelqa_common_dep}, libqt6sql6-sqlite, adduser")
# The queue on PostgreSQL (--queue postgresql://...) is for sites with
# gateways on several hosts: its driver, another plugin, is recommended
# (installed by default, yet removable on a host with its queue in SQLite).
set(CPACK_DEBIAN_GATEWAY_PACKAGE_RECOMMENDS "libqt6sql6-psql")
set(CPACK_DEBIAN_GATEWAY_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/zelqa-snppd/conffiles
    ${CMAKE_CURRENT_LIST_DIR}/debian/zelqa-snppd/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/zelqa-snppd/prerm
    ${CMAKE_CURRENT_LIST_DIR}/debian/zelqa-snppd/postrm)

set(CPACK_DEBIAN_COMMON_PACKAGE_NAME zelqa-common)
set(CPACK_DEBIAN_COMMON_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_COMMON_DESCRIPTION "command-line pager sender and virtual modem for ZELQA
${zelqa_about}
.
This package holds what the desktop program and the gateway share: the
command-line sender zelqa-page for scripts and monitoring, the virtual
modem zelqa-modem-sim for trying everything out without a modem, and the
data files a new installation starts from.")
# zelqa-page's queue commands open the gateway's SQLite queue (a plugin).
set(CPACK_DEBIAN_COMMON_PACKAGE_DEPENDS "libqt6sql6-sqlite")
# zelqa-page queue --queue postgresql://... lists the gateways' shared queue.
set(CPACK_DEBIAN_COMMON_PACKAGE_SUGGESTS "libqt6sql6-psql")

include(CPack)
