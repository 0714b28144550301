# What `cmake --install` puts beside the programs and manual pages, and the
# Debian package made from it with `cpack -G DEB` (tools/package.sh).
include(GNUInstallDirs)

# systemd looks in lib/systemd/system below /usr and /usr/local alike.
set(CARRACK_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Where the systemd units are installed, relative to the prefix")
set(CARRACK_FULL_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
configure_file(${CMAKE_SOURCE_DIR}/contrib/systemd/carrack-exchange@.service.in
               ${CMAKE_BINARY_DIR}/contrib/carrack-exchange@.service @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/contrib/carrack-exchange@.service
              ${CMAKE_SOURCE_DIR}/contrib/systemd/carrack-exchange@.timer
        DESTINATION ${CARRACK_SYSTEMD_UNIT_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/contrib/tmpfiles/carrack.conf DESTINATION lib/tmpfiles.d)
install(FILES ${CMAKE_SOURCE_DIR}/contrib/sysusers/carrack.conf DESTINATION lib/sysusers.d)
install(FILES ${CMAKE_SOURCE_DIR}/contrib/logrotate/carrack DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/logrotate.d)
file(GLOB carrack_docs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${carrack_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME carrack)
set(CPACK_PACKAGE_VERSION 1.20)
set(CPACK_PACKAGE_CONTACT "Carrack maintainers <carrack@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gateway between FidoNet echomail and QWK offline-mail packets")
set(CPACK_PACKAGE_DESCRIPTION
    "Seven converters move mail between a host BBS's QWK/REP packets and the local FidoNet side (stored-message areas, type-2 packets and ArcMail bundles); RIGGING sets a home up, carrack-exchange runs a host's exchange from cron or systemd.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Optional peers: the archivers capstan cannot replace, the tosser and mailer.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "arj, lhasa, crashmail, binkd")
# The logrotate snippet is the sysop's to edit: kept on upgrade and on
# removal, gone with a purge.
file(WRITE ${CMAKE_BINARY_DIR}/contrib/conffiles "/etc/logrotate.d/carrack\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/contrib/debian/postinst
    ${CMAKE_SOURCE_DIR}/contrib/debian/postrm ${CMAKE_BINARY_DIR}/contrib/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
