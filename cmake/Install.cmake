# Installs the library, its headers, the CMake package ZrComm and zrcomm.pc.
include(CMakePackageConfigHelpers)

# The discovery layer finds the core beside itself, wherever the prefix is:
# a program that calls only the layer records only the layer, whose own run
# path then leads to libzrcomm.so.1.
set_target_properties(zrcomm_discovery PROPERTIES INSTALL_RPATH "$ORIGIN")
# The shared objects go with the tool (component zrcomm, the default); what
# a program is built with (namelinks, headers, the CMake package, zrcomm.pc)
# is the component dev: the Debian packages zrcomm and zrcomm-dev.
install(TARGETS zrcomm zrcomm_discovery EXPORT ZrCommTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT zrcomm NAMELINK_COMPONENT dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT zrcomm)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zrcomm
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)

set(ZRCOMM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZrComm)
install(EXPORT ZrCommTargets NAMESPACE ZrComm:: DESTINATION ${ZRCOMM_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZrCommConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZrCommConfig.cmake INSTALL_DESTINATION ${ZRCOMM_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZrCommConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZrCommConfig.cmake
              ${PROJECT_BINARY_DIR}/ZrCommConfigVersion.cmake
  DESTINATION ${ZRCOMM_CMAKE_DIR} COMPONENT dev)

# The .pc file names its prefix as installed, normalised: made at install
# time, so that `cmake --install --prefix` and a package's /usr are what
# `pkg-config --variable=libdir zrcomm` says.
set(ZRCOMM_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(ZRCOMM_PC_PREFIX "@ZRCOMM_INSTALLED_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zrcomm.pc.in ${PROJECT_BINARY_DIR}/zrcomm.pc.in @ONLY)
install(CODE "
  get_filename_component(zrcomm_prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  set(ZRCOMM_INSTALLED_PREFIX \"\${zrcomm_prefix}\")
  configure_file(\"${PROJECT_BINARY_DIR}/zrcomm.pc.in\" \"${PROJECT_BINARY_DIR}/installed/zrcomm.pc\" @ONLY)"
  COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/installed/zrcomm.pc DESTINATION ${ZRCOMM_PKGCONFIG_DIR}
  COMPONENT dev)
