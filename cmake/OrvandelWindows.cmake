# Windows-only parts of the build (included from the top-level CMakeLists.txt
# when cross-building with cmake/mingw-w64-x86_64.cmake).

# --- PNG and JPEG without libpng and libjpeg --------------------------------
# Debian's framework decodes pictures with the system's libpng and libjpeg,
# which do not exist for mingw-w64. The framework compiles its image loaders
# inside its juce_graphics.cpp, which includes them by relative path. Compile
# that file from a folder of links instead: every entry links to the installed
# module, except the PNG and JPEG loaders, which link to ours (on stb). Nothing
# of the framework is copied.
function(orvandel_use_stb_image_formats)
    get_target_property(modules_path juce_graphics INTERFACE_JUCE_MODULE_PATH)
    set(framework "${modules_path}/juce_graphics")
    set(mirror "${CMAKE_BINARY_DIR}/juce_graphics_stb/juce_graphics")
    set(ours "${CMAKE_SOURCE_DIR}/source/windows")

    file(REMOVE_RECURSE "${mirror}")
    file(MAKE_DIRECTORY "${mirror}/image_formats")

    file(GLOB entries RELATIVE "${framework}" "${framework}/*")
    foreach(entry IN LISTS entries)
        if(NOT entry STREQUAL "image_formats")
            file(CREATE_LINK "${framework}/${entry}" "${mirror}/${entry}" SYMBOLIC)
        endif()
    endforeach()

    file(CREATE_LINK "${ours}/StbImageCodec.h" "${mirror}/image_formats/StbImageCodec.h" SYMBOLIC)
    file(GLOB loaders RELATIVE "${framework}/image_formats" "${framework}/image_formats/*")
    foreach(loader IN LISTS loaders)
        if(loader STREQUAL "juce_PNGLoader.cpp")
            set(target "${ours}/PNGImageFormat.cpp")
        elseif(loader STREQUAL "juce_JPEGLoader.cpp")
            set(target "${ours}/JPEGImageFormat.cpp")
        else()
            set(target "${framework}/image_formats/${loader}")
        endif()
        file(CREATE_LINK "${target}" "${mirror}/image_formats/${loader}" SYMBOLIC)
    endforeach()

    get_target_property(sources juce_graphics INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${framework}/juce_graphics\\.cpp$" "${mirror}/juce_graphics.cpp")
    if(NOT "${mirror}/juce_graphics.cpp" IN_LIST sources)
        message(FATAL_ERROR "juce_graphics does not compile ${framework}/juce_graphics.cpp: cannot replace its image loaders")
    endif()
    set_property(TARGET juce_graphics PROPERTY INTERFACE_SOURCES "${sources}")

    # stb is header-only and platform-neutral; reach it through a folder of its
    # own, never through /usr/include, whose Linux headers would shadow mingw's.
    set(stb_headers /usr/include/stb)
    if(NOT EXISTS "${stb_headers}/stb_image.h" OR NOT EXISTS "${stb_headers}/stb_image_write.h")
        message(FATAL_ERROR "stb_image.h not found in ${stb_headers}: install libstb-dev")
    endif()
    set(stb_include "${CMAKE_BINARY_DIR}/juce_graphics_stb/include")
    file(MAKE_DIRECTORY "${stb_include}")
    file(CREATE_LINK "${stb_headers}" "${stb_include}/stb" SYMBOLIC)
    set_property(TARGET juce_graphics APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${stb_include}")
endfunction()

# --- Version resource and manifest of the VST3 library ----------------------
# The values come from the identity at the top of CMakeLists.txt. Compiled on
# its own (no framework definitions reach the resource compiler).
function(orvandel_add_version_resource plugin_target)
    enable_language(RC)
    set(ORVANDEL_MANIFEST_FILE "${CMAKE_SOURCE_DIR}/resources/windows/Orvandel.manifest")
    configure_file("${CMAKE_SOURCE_DIR}/resources/windows/Orvandel.rc.in"
                   "${CMAKE_BINARY_DIR}/OrvandelVersion.rc" @ONLY)
    add_library(OrvandelVersionResource OBJECT "${CMAKE_BINARY_DIR}/OrvandelVersion.rc")
    set_property(SOURCE "${CMAKE_BINARY_DIR}/OrvandelVersion.rc" APPEND PROPERTY OBJECT_DEPENDS
        "${ORVANDEL_MANIFEST_FILE}")
    target_sources(${plugin_target} PRIVATE $<TARGET_OBJECTS:OrvandelVersionResource>)
endfunction()

# --- GoogleTest for the Windows test programs --------------------------------
# Debian ships GoogleTest's sources with libgtest-dev; build them with the
# cross compiler (the Linux libraries cannot link into a Windows program).
function(orvandel_add_windows_gtest)
    set(googletest /usr/src/googletest)
    if(NOT EXISTS "${googletest}/CMakeLists.txt")
        message(FATAL_ERROR "GoogleTest sources not found in ${googletest}: install libgtest-dev")
    endif()
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory("${googletest}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    if(NOT TARGET GTest::gtest)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
endfunction()
