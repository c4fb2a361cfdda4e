# Run by CPack before it packs the Debian package (CPACK_PRE_BUILD_SCRIPTS):
# every folder in the staged tree becomes 0755, whatever the umask CPack ran
# under. (CPack makes some of them itself, and install() only takes
# CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS for the ones it makes.)
file(GLOB_RECURSE _entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(_entry IN LISTS _entries)
  if(IS_DIRECTORY "${_entry}" AND NOT IS_SYMLINK "${_entry}")
    file(CHMOD "${_entry}" DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
