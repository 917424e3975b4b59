# Where an install puts what the program reads at run time, and the header that tells the
# program. Paths below are relative to the prefix; the header carries each one both relative to
# the installed program (so a tree moved elsewhere or staged under DESTDIR still works) and
# absolute under the prefix. Anything else the program loads at run time (modules, data) gets
# its pair here the same way.
include(GNUInstallDirs)
# The desktop entry's, icon's and AppStream component's name.
set(PIPFUSE_APP_ID org.pipfuse.Pipfuse)
# A Debian package puts games in games/ (scripts/package sets it); bin/ otherwise.
set(PIPFUSE_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING
    "Folder of the program in an install, relative to the prefix")
set(PIPFUSE_INSTALL_RESOURCEDIR ${CMAKE_INSTALL_DATADIR}/pipfuse CACHE STRING
    "Resource folder of an install, relative to the prefix")
set(PIPFUSE_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/pipfuse CACHE STRING
    "Folder of modules the program loads at run time, relative to the prefix")

function(pipfuse_install_path_pair var dir)
  cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX} OUTPUT_VARIABLE full)
  cmake_path(ABSOLUTE_PATH PIPFUSE_INSTALL_BINDIR BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX}
             OUTPUT_VARIABLE bin)
  file(RELATIVE_PATH rel ${bin} ${full})
  set(${var}_FROM_BIN ${rel} PARENT_SCOPE)
  set(${var}_INSTALLED ${full} PARENT_SCOPE)
endfunction()
pipfuse_install_path_pair(PIPFUSE_RESOURCES ${PIPFUSE_INSTALL_RESOURCEDIR})
pipfuse_install_path_pair(PIPFUSE_MODULES ${PIPFUSE_INSTALL_MODULEDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/InstallDirs.h.in
               ${PROJECT_BINARY_DIR}/generated/InstallDirs.h @ONLY)
