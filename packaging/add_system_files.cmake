# Run by CPack before it builds the .deb (CPACK_PRE_BUILD_SCRIPTS): puts in
# the package what lies outside the install prefix (/usr), where no
# install() rule can place it without also writing there on every
# `cmake --install`:
# - /etc/tolvex/tolvex.cfg, the system's configuration (a conffile);
# - /var/lib/tolvex, where the weekly report goes: root's, 0755, as
#   StateDirectory= in examples/tolvex-weekly.service expects a directory
#   it finds (systemd hands it to the unit's User= when the unit starts),
#   and where root's crontab can write at once.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(COPY "${CPACK_TOLVEX_SOURCE_DIR}/packaging/tolvex.cfg" DESTINATION "${root}/etc/tolvex"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(MAKE_DIRECTORY "${root}/var/lib/tolvex")
file(CHMOD "${root}/var/lib/tolvex" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
