# Run by CPack before it builds the .deb (CPACK_PRE_BUILD_SCRIPTS): puts the
# system's configuration at /etc/tolvex/tolvex.cfg in the package. It lives
# outside the install prefix (/usr), so no install() rule can place it there
# without also writing to /etc on every `cmake --install`.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
file(COPY "${CPACK_TOLVEX_SOURCE_DIR}/packaging/tolvex.cfg" DESTINATION "${root}/etc/tolvex"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
