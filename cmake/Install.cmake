# Installs the library, its headers, the CMake package ZrComm and zrcomm.pc.
include(CMakePackageConfigHelpers)

install(TARGETS zrcomm zrcomm_discovery EXPORT ZrCommTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zrcomm
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(ZRCOMM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZrComm)
install(EXPORT ZrCommTargets NAMESPACE ZrComm:: DESTINATION ${ZRCOMM_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZrCommConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ZrCommConfig.cmake INSTALL_DESTINATION ${ZRCOMM_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZrCommConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ZrCommConfig.cmake
              ${PROJECT_BINARY_DIR}/ZrCommConfigVersion.cmake
  DESTINATION ${ZRCOMM_CMAKE_DIR})

# The .pc file finds its prefix from where it lies, so that an install moved
# or made with `cmake --install --prefix` still points at itself.
set(ZRCOMM_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ZRCOMM_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH ZRCOMM_PC_TO_PREFIX /root/${ZRCOMM_PKGCONFIG_DIR} /root)
  string(REGEX REPLACE "/$" "" ZRCOMM_PC_TO_PREFIX "${ZRCOMM_PC_TO_PREFIX}")
  set(ZRCOMM_PC_PREFIX "\${pcfiledir}/${ZRCOMM_PC_TO_PREFIX}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zrcomm.pc.in ${PROJECT_BINARY_DIR}/zrcomm.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zrcomm.pc DESTINATION ${ZRCOMM_PKGCONFIG_DIR})
