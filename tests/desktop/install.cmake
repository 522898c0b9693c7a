# `cmake --install` lays out the program, its desktop entry and its icon under the prefix,
# and the desktop entry names both.
# cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -DVERSION=<x.y.z> -P install.cmake

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}\n${err}")
endif()

file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
list(SORT installed)
set(expected
  bin/talvora
  share/applications/app.talvora.Talvora.desktop
  share/icons/hicolor/scalable/apps/app.talvora.Talvora.svg)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed: ${installed}\nexpected: ${expected}")
endif()

file(STRINGS "${prefix}/share/applications/app.talvora.Talvora.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Talvora" "Exec=talvora" "Icon=app.talvora.Talvora")
  list(FIND entry "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks \"${line}\":\n${entry}")
  endif()
endforeach()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND ${VALIDATE} "${prefix}/share/applications/app.talvora.Talvora.desktop"
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR out MATCHES "error")
    message(FATAL_ERROR "desktop-file-validate:\n${out}\n${err}")
  endif()
endif()

file(READ "${prefix}/share/icons/hicolor/scalable/apps/app.talvora.Talvora.svg" icon)
if(NOT icon MATCHES "<svg[^>]*xmlns=\"http://www.w3.org/2000/svg\"")
  message(FATAL_ERROR "the icon is not an SVG document")
endif()

# The installed program stands on its own (QML and resources are built in).
execute_process(COMMAND env -u DISPLAY -u WAYLAND_DISPLAY "${prefix}/bin/talvora" --version
                RESULT_VARIABLE result OUTPUT_VARIABLE out TIMEOUT 30)
if(NOT result EQUAL 0 OR NOT out STREQUAL "Talvora ${VERSION}\n")
  message(FATAL_ERROR "installed talvora --version: ${result} ${out}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
