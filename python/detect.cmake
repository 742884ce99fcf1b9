# Finds what the Python module needs: Debian's interpreter unless
# Python3_EXECUTABLE names another (the python3 on PATH may be one without
# Debian's modules), its headers and pybind11. Sets ZRCOMM_PYTHON_FOUND.
set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The interpreter the Python module is for")
find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
find_package(pybind11 CONFIG QUIET)
set(ZRCOMM_PYTHON_FOUND OFF)
# The sanitizers' runtime would have to be loaded ahead of the interpreter.
if(Python3_FOUND AND pybind11_FOUND AND NOT ZRCOMM_SANITIZE)
  set(ZRCOMM_PYTHON_FOUND ON)
endif()
