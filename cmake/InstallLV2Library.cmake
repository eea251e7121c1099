# Run by `cmake --install` (see sx_install_lv2_bundle in LV2Bundle.cmake): puts a bundle's plug-in library into the installed bundle
# stripped of its symbols and debug information, with a gnu-debuglink naming the file that keeps them apart.
# That file is written into the build tree (it is what the debug link's checksum is taken of) and, for the install
# component "debug-info", copied into the installed bundle beside the library, where debuggers look for it.
# Set before: SX_LIBRARY (the built library), SX_DEBUG_FILE, SX_BUNDLE_NAME, SX_PART ("library" or "debug"),
# SX_STRIP, SX_OBJCOPY, SX_BUILD_TYPE.
cmake_path(GET SX_LIBRARY FILENAME name)
set(debug_file "${SX_DEBUG_FILE}")
cmake_path(GET debug_file PARENT_PATH debug_folder)
file(MAKE_DIRECTORY "${debug_folder}")
set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${SX_BUNDLE_NAME}")
file(MAKE_DIRECTORY "${destination}")

if(NOT EXISTS "${debug_file}" OR "${SX_LIBRARY}" IS_NEWER_THAN "${debug_file}")
  execute_process(COMMAND "${SX_OBJCOPY}" --only-keep-debug "${SX_LIBRARY}" "${debug_file}"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()

if(SX_PART STREQUAL "library")
  if(NOT SX_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    message(WARNING "Installing a library built without optimisation (build type \"${SX_BUILD_TYPE}\"): configure "
                    "with -DCMAKE_BUILD_TYPE=RelWithDebInfo or Release for the bundle a host should play")
  endif()
  message(STATUS "Installing (stripped): ${destination}/${name}")
  execute_process(COMMAND "${SX_STRIP}" --strip-unneeded -o "${destination}/${name}" "${SX_LIBRARY}"
                  COMMAND_ERROR_IS_FATAL ANY)
  # The link is taken relative to the library's own folder: the debug file beside it, when installed.
  execute_process(COMMAND "${SX_OBJCOPY}" "--add-gnu-debuglink=${debug_file}" "${destination}/${name}"
                  WORKING_DIRECTORY "${destination}" COMMAND_ERROR_IS_FATAL ANY)
else()
  message(STATUS "Installing: ${destination}/${name}.debug")
  file(COPY_FILE "${debug_file}" "${destination}/${name}.debug" ONLY_IF_DIFFERENT)
endif()
