# One static library per room (subsystem folder); every .cpp below the folder belongs to it,
# except a folder's main.cpp, which is an executable's entry. Rooms are declared lowest first
# and each links the one declared before it, so a room reaches only the rooms below it: the
# link line runs from the top room down and an upward call does not link.
set(VELKOR_LAST_ROOM "" CACHE INTERNAL "")

# In a unity build (CMAKE_UNITY_BUILD: CI, or `VELKOR_UNITY=ON ./test.sh`; desks build file by file)
# these files compile on their own: each has a file-local name (anonymous namespace, static)
# that another file of its batch also defines. A new clash shows as a redefinition or an
# ambiguous name in the unity build only: rename the local name, or add the file here (the
# sample writers of tools/lib keep their own small helpers: pi, noise, colour packing). The
# list is complete for today's tree.
set(VELKOR_UNITY_SKIP
  engine/DataBase.cpp
  game/MenuBackgroundGame.cpp
  game/RegisterInterfaces.cpp
  game/Tournament.cpp
  objects/GliderTargeting.cpp
  objects/equipment/Gun.cpp
  objects/track/ExplosionDraw.cpp
  objects/track/MoveTrap.cpp
  physics/CapsuleCollisions.cpp
  physics/PhysEngine.cpp
  physics/PhysEngineQueries.cpp
  physics/PhysSpace.cpp
  platform/WinRegistry.cpp
  platform/d3d8/D3DFixedFunction.cpp
  platform/d3d8/D3DShaderTranslate.cpp
  platform/d3dx8/D3DXImage.cpp
  resources/ParticleEmitter.cpp
  resources/SurfaceManager.cpp
  scene/EnvFX.cpp
  scene/Smoke.cpp
  track/SplineCurve.cpp
  tools/lib/SampleModels.cpp
  tools/lib/SampleRenderer.cpp
  tools/lib/SampleScreens.cpp
  tools/lib/SampleScripts.cpp
  tools/lib/SampleSky.cpp
  tools/lib/SampleTerrainTextures.cpp
  tools/lib/SoundWriter.cpp
  tools/lib/VideoWriter.cpp
  world/Weather.cpp
  tests/engine/DataBaseTest.cpp
  tests/engine/FileManagerTest.cpp
  tests/game/TournamentTest.cpp
  tests/graphics/texshader_test.cpp
  tests/net/NetFuzzSeedsTest.cpp
  tests/objects/ExplosionTest.cpp
  tests/objects/GunFireTest.cpp
  tests/physics/LandscapeCollisionTest.cpp
  tests/physics/ShapesTest.cpp
  tests/presentation/PostChainGLTest.cpp
  tests/resources/ModelTest.cpp
  tests/screens/MenuScreensTest.cpp
  tests/screens/RecordScreenTest.cpp
  tests/tools/SampleModelsTest.cpp
  tests/tools/SampleScriptsTest.cpp
  tests/tools/VelkorPakTest.cpp
  tests/world/LocationFileTest.cpp
  tests/world/WeatherSoundTest.cpp)

# Marks the listed files of a target's sources; call it in the folder that makes the target.
function(velkor_unity_sources target)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    if(rel IN_LIST VELKOR_UNITY_SKIP)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# Coverage for libFuzzer (clang): the fuzz programs link the fuzzer itself; every other program
# links these libraries as they are.
function(velkor_fuzz_coverage target)
  if(VELKOR_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

function(velkor_library name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${name}/*.cpp ${CMAKE_SOURCE_DIR}/${name}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/${name}/main\\.cpp$")
  set(target velkor_${name})
  if(VELKOR_LAST_ROOM)
    set(below ${VELKOR_LAST_ROOM})
  else()
    set(below velkor_thirdparty)
  endif()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${below})
    velkor_fuzz_coverage(${target})
    velkor_unity_sources(${target} ${srcs})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${below})
  endif()
  set(VELKOR_LAST_ROOM ${target} CACHE INTERNAL "")
endfunction()

# Programs, tests and tools sit above every room: they link the top one.
function(velkor_finish_libraries)
  add_library(velkor_all INTERFACE)
  target_link_libraries(velkor_all INTERFACE ${VELKOR_LAST_ROOM})
  if(VELKOR_SANITIZE)
    # The sanitizers' defaults, compiled into each program that links the rooms (not into the
    # static libraries that link them, where a second copy would clash at the program's link).
    target_sources(velkor_all INTERFACE
      $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${CMAKE_SOURCE_DIR}/cmake/SanitizerDefaults.cpp>)
  endif()
endfunction()

# The test programs' own optimisation (VELKOR_TEST_OPT, CMakeLists.txt); it comes after the
# build type's flags, so its -O wins.
function(velkor_test_options target)
  separate_arguments(opts UNIX_COMMAND "${VELKOR_TEST_OPT}")
  target_compile_options(${target} PRIVATE ${opts})
endfunction()

# A test executable per folder of tests/, run through CTest.
function(velkor_test_folder folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(target test_${folder})
  add_executable(${target} ${srcs})
  velkor_unity_sources(${target} ${srcs})
  target_link_libraries(${target} PRIVATE velkor_all velkor_testsupport GTest::gtest GTest::gmock velkor_testmain)
  # A test program starts hundreds of times a run. As a position-independent program the loader
  # first applied its half a million relative relocations (test_engine: 583,000, a quarter of a
  # trivial case's CPU under the sanitizers, and as many copied pages); at a fixed address it
  # has none.
  target_link_options(${target} PRIVATE -no-pie)
  velkor_test_options(${target})
  velkor_test_suites(${target})
endfunction()

# CTest runs each test suite of a test program as one process (cmake/GTestSuites.cmake lists
# the program's cases when CTest starts, as gtest_discover_tests' PRE_TEST mode does). The cases
# named in VELKOR_TESTS_ALONE ("Suite.Case", tests/CMakeLists.txt) keep a test of their own.
function(velkor_test_suites target)
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(script ${CMAKE_SOURCE_DIR}/cmake/GTestSuites.cmake)
  string(CONCAT content
    "set(exe [==[$<TARGET_FILE:${target}>]==])\n"
    "set(tests [==[${base}_suites.cmake]==])\n"
    "if(EXISTS \"\${exe}\")\n"
    "  if(NOT EXISTS \"\${tests}\" OR NOT \"\${tests}\" IS_NEWER_THAN \"\${exe}\" OR\n"
    "     NOT \"\${tests}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR\n"
    "     NOT \"\${tests}\" IS_NEWER_THAN [==[${script}]==])\n"
    "    set(TEST_EXECUTABLE \"\${exe}\")\n"
    "    set(TEST_WORKING_DIR [==[${CMAKE_BINARY_DIR}]==])\n"
    "    set(CTEST_FILE \"\${tests}\")\n"
    "    set(ALONE [==[${VELKOR_TESTS_ALONE}]==])\n"
    "    include([==[${script}]==])\n"
    "  endif()\n"
    "  include(\"\${tests}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT ${base}_include.cmake CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${base}_include.cmake)
endfunction()

# Precompiled headers: the standard library (and, for tests and benchmarks, GoogleTest,
# Google Benchmark and SDL) parsed once per kind of target instead of in every translation
# unit. The targets of one kind compile with the same flags and share one header image, made
# by a small object library of that kind's flags (velkor_pch_<kind>): reusing the image of a
# real target would make every other target of the kind wait until that one had linked.
# Kinds: the rooms and the tools' library (libFuzzer coverage in the sanitizer tree), the fuzz
# programs, the other programs, the tests, the benchmarks. Our own headers stay out: a file
# keeps including what it uses from us, and a change to an engine header rebuilds no image.
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them, which also shows a missing
# standard include.
set(VELKOR_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <cstdarg> <cstdint> <cstdio>
    <cstdlib> <cstring> <deque> <functional> <map> <memory> <mutex> <set> <string>
    <string_view> <unordered_map> <utility> <vector>)
set(VELKOR_PCH_rooms ${VELKOR_PCH_STD})
set(VELKOR_PCH_toollib ${VELKOR_PCH_STD} <filesystem> <fstream> <sstream>)
set(VELKOR_PCH_fuzz ${VELKOR_PCH_STD})
set(VELKOR_PCH_programs ${VELKOR_PCH_STD} <filesystem> <fstream> <sstream>)
set(VELKOR_PCH_tests ${VELKOR_PCH_STD} <filesystem> <fstream> <sstream> <thread> <SDL2/SDL.h>
    <gtest/gtest.h>)
set(VELKOR_PCH_bench ${VELKOR_PCH_STD} <filesystem> <thread> <SDL2/SDL.h>
    <benchmark/benchmark.h>)

function(velkor_pch_kind target out)
  get_target_property(type ${target} TYPE)
  set(kind "")
  # The test support is three files, and its private definitions (the built-in folders)
  # would be in the tests' image, and gcc refuses an image made with a definition the file
  # lacks (-Winvalid-pch, an error here).
  if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR target STREQUAL "velkor_testsupport")
  elseif(target STREQUAL "velkor_toollib")
    set(kind toollib)
  elseif(target MATCHES "^test_")
    set(kind tests)
  elseif(target MATCHES "^fuzz_")
    set(kind fuzz)
  elseif(target MATCHES "^bench_")
    set(kind bench)
  elseif(type STREQUAL "STATIC_LIBRARY")
    set(kind rooms)
  else()
    set(kind programs)
  endif()
  set(${out} ${kind} PARENT_SCOPE)
endfunction()

# The image's maker takes the flags of the first target of its kind: the same libraries
# (their include folders and definitions), options, include folders and definitions.
function(velkor_pch_owner kind like)
  set(owner velkor_pch_${kind})
  add_library(${owner} OBJECT ${CMAKE_SOURCE_DIR}/cmake/PchOwner.cpp)
  foreach(prop LINK_LIBRARIES COMPILE_OPTIONS INCLUDE_DIRECTORIES COMPILE_DEFINITIONS)
    get_target_property(value ${like} ${prop})
    if(value)
      set_property(TARGET ${owner} PROPERTY ${prop} "${value}")
    endif()
  endforeach()
  set(headers "")
  foreach(h ${VELKOR_PCH_${kind}})
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${h}>")
  endforeach()
  target_precompile_headers(${owner} PRIVATE ${headers})
  set_property(GLOBAL PROPERTY VELKOR_PCH_OWNER_${kind} ${owner})
endfunction()

# Called at the end of each folder that makes targets, after its last target.
# clang only: gcc's unity batches compiled no faster with the images (velkor_world's first batch
# 5.8 CPU seconds with, 5.9 without: its -O3 back end is most of the time), and with an image
# gcc 12 no longer took the standard headers for system headers, so its -Warray-bounds and
# -Wstringop-overflow misfires inside std::string failed three test files.
function(velkor_precompile_headers)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    velkor_pch_kind(${target} kind)
    if(NOT kind)
      continue()
    endif()
    get_property(owner GLOBAL PROPERTY VELKOR_PCH_OWNER_${kind})
    if(NOT owner)
      velkor_pch_owner(${kind} ${target})
      set(owner velkor_pch_${kind})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endforeach()
endfunction()
