# The Debian package nimb-node-tools, made by `cmake --build build --target package`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nimb-node-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Nimb node tools developers <nimb-node-tools@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FidoNet node tools for the Nimb-Board host")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Console programs that a FidoNet node runs beside its bulletin-board host:
Zarv packs the host's outbound netmail into packets, attach and request
lists in a binkley-style holding area and carries out the operator's route
file; NIMBxlat translates the raw nodelist and its weekly diffs for
NIMBnode, which compiles the translated nodelist into the host's index
files; Vorl writes the first user record; ARCA packs mail archives with
arc; NIMBdump shows what is in every file the node keeps and what the
next run will do.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DEPENDS arc)
# The mailer and the tosser of the set-up guide.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "binkd, crashmail")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories the package shares with the system belong to it only as paths.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
