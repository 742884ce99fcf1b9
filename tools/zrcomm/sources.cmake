# The tool's records, display and simulated devices: what the fuzz targets
# build with the instrumented library as well. Paths relative to this folder.
set(ZRCOMM_TOOL_SHARED_SOURCES
  cli/clock.cpp
  records/member_forms.cpp
  records/record_json.cpp
  records/carried_members.cpp
  records/compose.cpp
  display/hex.cpp
  display/text.cpp
  display/table.cpp
  display/field_walk.cpp
  display/field_value.cpp
  display/arrival_text.cpp
  simulator/simulated_device.cpp
  simulator/device_room.cpp
)
set(ZRCOMM_TOOL_DIR ${CMAKE_CURRENT_LIST_DIR})
