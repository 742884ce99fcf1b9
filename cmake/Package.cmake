# The Debian packages, made from a build tree by `cpack -G DEB` (installed
# under /usr, stripped):
#   zrcomm          the two shared libraries, the zrcomm tool with its manual
#                   pages, shell completion and default profile, and the
#                   Wireshark dissector
#   zrcomm-dev      the headers, the CMake package ZrComm and zrcomm.pc
#   python3-zrcomm  the Python module, for Debian's python3
# Their dependencies on Debian's libraries come from dpkg-shlibdeps.
set(ZRCOMM_DEB_RELEASE 1)
set(ZRCOMM_DEB_VERSION ${PROJECT_VERSION}-${ZRCOMM_DEB_RELEASE})

set(CPACK_PACKAGE_NAME zrcomm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The zrcomm developers")
set(CPACK_PACKAGE_CONTACT "The zrcomm developers <zrcomm@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Discover and configure networked devices over UDP/IPv4")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL zrcomm dev)
if(ZRCOMM_BUILD_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ZRCOMM_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_ZRCOMM_PACKAGE_NAME zrcomm)
set(CPACK_DEBIAN_ZRCOMM_PACKAGE_SECTION net)
set(CPACK_DEBIAN_ZRCOMM_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ZRCOMM_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_COMPONENT_ZRCOMM_DESCRIPTION
  "Discover and configure networked devices over UDP/IPv4
 libzrcomm (records, the datagram codec, the field catalogue, sockets) and
 libzrcomm-discovery (discovery, configuration with confirmation, the device
 side), with the zrcomm tool: discover, watch, send, apply, listen, decode,
 encode, simulate and a local web interface, its manual pages and bash and
 zsh completion, and a Wireshark dissector.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME zrcomm-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "zrcomm (= ${ZRCOMM_DEB_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION
  "Discover and configure networked devices over UDP/IPv4 (development files)
 The headers of libzrcomm and libzrcomm-discovery, the CMake package ZrComm
 (targets ZrComm::zrcomm and ZrComm::discovery) and zrcomm.pc.")

if(ZRCOMM_BUILD_PYTHON)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-zrcomm)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # Its extension is for this interpreter's minor version.
  math(EXPR ZRCOMM_PYTHON_NEXT_MINOR "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "zrcomm (= ${ZRCOMM_DEB_VERSION}), python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${ZRCOMM_PYTHON_NEXT_MINOR})")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/python3-zrcomm/prerm)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION
    "Discover and configure networked devices over UDP/IPv4 (Python module)
 The module zrcomm: records, encode and decode, discover (also with asyncio),
 configure with confirmation, and fake devices for tests.")
endif()

set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
include(CPack)
