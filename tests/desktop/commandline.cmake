# --help and --version answer on the terminal without any display; other options are
# refused (once Qt has taken its own, such as -platform, which needs a platform).
# cmake -DAPP=<talvora> -DVERSION=<x.y.z> -P commandline.cmake

# No display of any kind: these must not need one.
set(run env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${APP})

function(expect arguments code pattern stream)
  execute_process(COMMAND ${run} ${arguments} ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 30)
  set(text "${${stream}}")
  if(NOT result STREQUAL "${code}" OR NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "talvora ${arguments}: exit ${result}, expected ${code} and /${pattern}/ on ${stream}\n"
                        "stdout:\n${out}\nstderr:\n${err}")
  endif()
endfunction()

string(REPLACE "." "\\." version "${VERSION}")
expect("--version" 0 "^Talvora ${version}\n$" out)
expect("-v" 0 "^Talvora ${version}\n$" out)
expect("--help" 0 "Uso: .*talvora.*Gestiona a la vez.*--help +Muestra esta ayuda.*--version +Muestra la versión" out)
expect("-h" 0 "Opciones:" out)
expect("--token=ghp_x" 1 "Opción desconocida: «token»" err -platform offscreen)
