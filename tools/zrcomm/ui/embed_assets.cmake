# Writes ui_assets.cpp: every file of the web interface's assets as a byte
# array, with FindUiAsset over them. Run at configure time; the assets are
# configure dependencies, so that an edit regenerates it.
function(zrcomm_embed_ui_assets output)
  set(directory ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/assets)
  file(GLOB files RELATIVE ${directory} ${directory}/*)
  list(SORT files)
  set(arrays "")
  set(table "")
  set(index 0)
  foreach(name ${files})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${directory}/${name})
    file(READ ${directory}/${name} bytes HEX)
    string(LENGTH "${bytes}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
    get_filename_component(extension ${name} LAST_EXT)
    if(extension STREQUAL ".html")
      set(type "text/html; charset=utf-8")
    elseif(extension STREQUAL ".css")
      set(type "text/css; charset=utf-8")
    elseif(extension STREQUAL ".js")
      set(type "text/javascript; charset=utf-8")
    elseif(extension STREQUAL ".svg")
      set(type "image/svg+xml")
    else()
      set(type "application/octet-stream")
    endif()
    string(APPEND arrays "const unsigned char kAsset${index}[] = {${bytes}};\n")
    string(APPEND table "    {\"/${name}\", \"${type}\", kAsset${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  file(CONFIGURE OUTPUT ${output} CONTENT "// Generated from tools/zrcomm/ui/assets; do not edit.
#include \"ui/assets.h\"

namespace zrtool {

namespace {

${arrays}
const UiAsset kAssets[] = {
${table}};

}  // namespace

const UiAsset* FindUiAsset(const std::string& path) {
  for (const UiAsset& asset : kAssets) {
    if (path == asset.path) return &asset;
  }
  return nullptr;
}

}  // namespace zrtool
" @ONLY)
endfunction()

# Writes default_profile.cpp: the shipped default profile, inside the tool
# so that it works wherever it is installed.
function(zrcomm_embed_default_profile output)
  set(profile ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../profile)
  file(READ ${profile}/default.profile ZRCOMM_DEFAULT_PROFILE)
  configure_file(${profile}/default_profile.cpp.in ${output} @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${profile}/default.profile)
endfunction()
