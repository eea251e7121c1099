# sx_add_lv2_bundle(<target> BUNDLE <folder> SOURCES <files...> [LINKS <libs...>] [GENERATOR_ENV <VAR=value...>])
# An LV2 bundle in <folder>: the plug-in library <target>.so (the wrapper, the bundle's definition from SOURCES
# and every framework library linked in, only the entry points exported, so that the framework's process-wide
# objects are one set per plug-in and never clash with a host's), and its Turtle files, written after the
# build by <target>_ttl, a generator made of the same sources that asks the unit itself (run with the
# environment GENERATOR_ENV gives, to name the folders the unit reads its resources from).
function(sx_add_lv2_bundle target)
  cmake_parse_arguments(ARG "" "BUNDLE" "SOURCES;LINKS;GENERATOR_ENV" ${ARGN})
  set(entry "${CMAKE_SOURCE_DIR}/Subhowl AU/LV2/Bundle")
  add_library(${target} MODULE "${entry}/LV2BundleEntry.cpp" ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE subhowl_plugin_core ${ARG_LINKS})
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL -Wl,-Bsymbolic
                      "-Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/LV2Exports.map")
  if(NOT SX_SANITIZE AND NOT SX_TSAN)  # a sanitizer's runtime may come from the host executable
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  # Loaded once for the life of the host's process: a host closes the library whenever its last instance is
  # freed, and may open it again moments later, thousands of times in a session or a scan. The framework's
  # process-wide objects (queues and their threads, the notification centre, the preset list) and those of the
  # libraries it links (JACK's thread keys, the codecs' tables) are made once and stay valid, instead of each
  # load leaking a new set and a thread parked in the library's code outliving its unmapping. It also lets the
  # leak checker see those objects as reachable.
  target_link_options(${target} PRIVATE -Wl,-z,nodelete)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/LV2Exports.map")
  set_target_properties(${target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${ARG_BUNDLE}")

  add_executable(${target}_ttl "${entry}/LV2TurtleGeneratorMain.cpp" ${ARG_SOURCES})
  target_link_libraries(${target}_ttl PRIVATE subhowl_plugin_core ${ARG_LINKS})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env ${ARG_GENERATOR_ENV} $<TARGET_FILE:${target}_ttl> "${ARG_BUNDLE}"
            "$<TARGET_FILE_NAME:${target}>"
    COMMENT "Writing the Turtle files of ${ARG_BUNDLE}")
  add_dependencies(${target} ${target}_ttl)
endfunction()

# sx_install_lv2_bundle(<target> BUNDLE <folder>)
# `cmake --install` copies the bundle <folder> into the install prefix (~/.lv2 unless told otherwise), its library
# stripped; the install component "debug-info" (not installed by default) adds the debug information beside it as
# <library>.debug, which the stripped library names in its gnu-debuglink.
function(sx_install_lv2_bundle target)
  cmake_parse_arguments(ARG "" "BUNDLE" "" ${ARGN})
  cmake_path(GET ARG_BUNDLE FILENAME bundle_name)
  install(DIRECTORY "${ARG_BUNDLE}/" DESTINATION "${bundle_name}" COMPONENT bundle
          PATTERN "*${CMAKE_SHARED_MODULE_SUFFIX}" EXCLUDE)
  foreach(part library debug)
    if(part STREQUAL "library")
      set(component bundle)
      set(exclude "")
    else()
      set(component debug-info)
      set(exclude EXCLUDE_FROM_ALL)
    endif()
    install(CODE "
      set(SX_LIBRARY \"$<TARGET_FILE:${target}>\")
      set(SX_DEBUG_FILE \"${CMAKE_BINARY_DIR}/lv2-debug/$<TARGET_FILE_NAME:${target}>.debug\")
      set(SX_BUNDLE_NAME \"${bundle_name}\")
      set(SX_PART ${part})
      set(SX_STRIP \"${CMAKE_STRIP}\")
      set(SX_OBJCOPY \"${CMAKE_OBJCOPY}\")
      set(SX_BUILD_TYPE \"${CMAKE_BUILD_TYPE}\")
      include(\"${CMAKE_SOURCE_DIR}/cmake/InstallLV2Library.cmake\")" COMPONENT ${component} ${exclude})
  endforeach()
endfunction()
