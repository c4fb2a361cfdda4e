# Read by cpack before it makes the Debian package (CPACK_PROJECT_CONFIG_FILE):
# CPack dates the package's members (debian-binary, control.tar, data.tar
# and every file in them) by SOURCE_DATE_EPOCH when it is set, and by the
# moment it runs otherwise. Unless the caller set one, it is the sources'
# time (CARPET_PACK_MTIME, cmake/CarpetPack.cmake), as for every other
# download.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_CARPET_SOURCE_DATE_EPOCH}")
endif()
