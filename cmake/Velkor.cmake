# One static library per room (subsystem folder); every .cpp below the folder belongs to it,
# except a folder's main.cpp, which is an executable's entry. Rooms are declared lowest first
# and each links the one declared before it, so a room reaches only the rooms below it: the
# link line runs from the top room down and an upward call does not link.
set(VELKOR_LAST_ROOM "" CACHE INTERNAL "")

# In a unity build (CMAKE_UNITY_BUILD: CI, or `VELKOR_UNITY=ON ./test.sh`; desks build file by file)
# the files of a batch share one translation unit, so their file-local names (anonymous
# namespace, static) must differ. Each entry names a local name and the files of one target
# that each define it: velkor_unity_sources puts those files in different batches. A new clash
# shows as a redefinition or an ambiguous name in the unity build only: rename the local name,
# or add an entry. A file once compiled on its own instead read the standard and test headers
# again (some 3 CPU seconds a file with gcc); the list is complete for today's tree.
set(VELKOR_UNITY_APART
  "kDefaultText: engine/DBManager.cpp engine/DataBase.cpp"
  "kStreamCapacity: game/GameAccaunt.cpp game/Tournament.cpp"
  "World: game/MWorld.cpp game/MenuBackgroundGame.cpp game/XqAppEvent.cpp"
  "an overload by return type: game/MenuBackgroundGame.cpp game/RaceHooks.cpp"
  "TrackListCount: game/Records.cpp game/Tournament.cpp"
  "kPi: objects/CameraObject.cpp objects/equipment/Gun.cpp objects/track/Explosion.cpp objects/track/Splinter.cpp"
  "LocationOf: objects/GameObjDraw.cpp objects/track/Trap.cpp"
  "Length: objects/GameObjPhysics.cpp objects/equipment/MissileObj.cpp"
  "Multiply: objects/GliderDrawing.cpp objects/equipment/Gun.cpp"
  "Cross, Unit: objects/GliderDriving.cpp objects/GliderTargeting.cpp"
  "Category, GliderOf: objects/equipment/Gun.cpp objects/equipment/MissileObj.cpp"
  "Identity: objects/equipment/GunDraw.cpp objects/track/Trap.cpp"
  "IdentityWorld: objects/equipment/MissileDraw.cpp objects/track/ExplosionDraw.cpp"
  "kGliderCategory: objects/track/Bonus.cpp objects/track/SpeedTrial.cpp"
  "MoveTime, Resting: objects/track/MoveTrap.cpp objects/track/SpeedTrial.cpp"
  "HasOwners: physics/BoxCollisions.cpp physics/CapsuleCollisions.cpp physics/SphereCollisions.cpp"
  "kGravity: physics/LevityEngine.cpp physics/PhysEngine.cpp physics/WaterEffector.cpp"
  "Body: physics/PhysEngine.cpp physics/PhysEngineContacts.cpp physics/PhysEngineQueries.cpp physics/PhysSpace.cpp"
  "g_handles: platform/WinRegistry.cpp platform/WinThread.cpp"
  "g_lock: platform/WinRegistry.cpp platform/WinWindow.cpp"
  "AsFloat: platform/d3d8/D3DBackendGL.cpp platform/d3d8/D3DFixedFunction.cpp"
  "kPi: resources/Model.cpp resources/ParticleEmitter.cpp"
  "an overload by return type: resources/ModelManager.cpp resources/SurfaceManager.cpp"
  "kPi: scene/EffectBuilders.cpp scene/Smoke.cpp"
  "FloatBits: scene/EffectRenderManager.cpp scene/EnvFX.cpp"
  "kZero: track/RoadEngine2.cpp track/SplineCurve.cpp"
  "Random, s_pfnRandF: world/GlobalSound.cpp world/Weather.cpp"
  "Clamp01: tools/lib/SampleCockpit.cpp tools/lib/SampleModelTextures.cpp"
  "WriteText: tools/lib/SampleData.cpp tools/lib/SampleInput.cpp"
  "kSounds: tools/lib/SampleGliderSounds.cpp tools/lib/SoundWriter.cpp"
  "SText, kTexts: tools/lib/SampleLegacyMenus.cpp tools/lib/SampleScripts.cpp"
  "Box: tools/lib/SampleMenuArt.cpp tools/lib/SampleScreens.cpp"
  "kPi, Argb, Noise: tools/lib/SampleModelTextures.cpp tools/lib/SampleModels.cpp tools/lib/SampleRenderer.cpp tools/lib/SampleSky.cpp tools/lib/SampleTerrainTextures.cpp tools/lib/SoundWriter.cpp"
  "Put32: tools/lib/SampleResources.cpp tools/lib/TextureWriter.cpp"
  "AppendPage: tools/lib/SoundWriter.cpp tools/lib/VideoWriter.cpp"
  "Bytes: tests/engine/BlockPackerTest.cpp tests/engine/DataBaseTest.cpp"
  "Int32: tests/engine/ArchiveTest.cpp tests/engine/FileManagerTest.cpp"
  "CBytes: tests/game/ProfileTest.cpp tests/game/TournamentTest.cpp"
  "Bytes: tests/net/HostilePeerTest.cpp tests/net/NetFuzzSeedsTest.cpp"
  "SEvents: tests/objects/BonusTest.cpp tests/objects/ExplosionTest.cpp"
  "kPi: tests/objects/CameraObjectTest.cpp tests/objects/UnitAITest.cpp"
  "At: tests/objects/GameObjTest.cpp tests/objects/GunFireTest.cpp"
  "kInf, kNaN: tests/physics/BodiesTest.cpp tests/physics/ShapesTest.cpp"
  "Body: tests/physics/CollisionTest.cpp tests/physics/LandscapeCollisionTest.cpp"
  "Channel, kW, kH: tests/presentation/CockpitGLTest.cpp tests/presentation/PostChainGLTest.cpp"
  "TestClock, g_Clock: tests/resources/ModelRenderTest.cpp tests/resources/ModelTest.cpp"
  "SameRect: tests/screens/FinishScreensTest.cpp tests/screens/MenuScreensTest.cpp"
  "g_Net: tests/screens/NetScreensTest.cpp tests/screens/RecordScreenTest.cpp"
  "SRun: tests/tools/SampleScriptsTest.cpp tests/tools/VelkorPakTest.cpp"
  "LoadWeathers: tests/world/EnvironmentTest.cpp tests/world/WeatherSoundTest.cpp")

# Lays a target's sources out in batches as CMake's own BATCH mode would (in order, up to
# CMAKE_UNITY_BUILD_BATCH_SIZE a batch), except that a file goes to the first batch holding no
# file it is listed apart from. Call it in the folder that makes the target.
function(velkor_unity_sources target)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  set(size 8)
  if(DEFINED CMAKE_UNITY_BUILD_BATCH_SIZE)
    set(size ${CMAKE_UNITY_BUILD_BATCH_SIZE})
  endif()
  if(size EQUAL 0)
    set(size 1000000)
  endif()
  set_property(TARGET ${target} PROPERTY UNITY_BUILD_MODE GROUP)
  set(batches 0)
  foreach(src ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    set(apart "")
    foreach(entry ${VELKOR_UNITY_APART})
      string(REGEX REPLACE "^[^:]*: " "" files "${entry}")
      separate_arguments(files UNIX_COMMAND "${files}")
      if(rel IN_LIST files)
        list(APPEND apart ${files})
      endif()
    endforeach()
    set(batch 0)
    while(TRUE)
      if(batch EQUAL batches)
        math(EXPR batches "${batches} + 1")
        set(in_${batch} "")
        break()
      endif()
      list(LENGTH in_${batch} count)
      set(fits TRUE)
      if(count GREATER_EQUAL size)
        set(fits FALSE)
      endif()
      foreach(other ${in_${batch}})
        if(other IN_LIST apart)
          set(fits FALSE)
        endif()
      endforeach()
      if(fits)
        break()
      endif()
      math(EXPR batch "${batch} + 1")
    endwhile()
    list(APPEND in_${batch} ${rel})
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${batch})
  endforeach()
  # The sanitizers' defaults (velkor_finish_libraries) join a program's first batch, as in
  # CMake's own batches, rather than compile on their own in every program.
  set_source_files_properties(${CMAKE_SOURCE_DIR}/cmake/SanitizerDefaults.cpp PROPERTIES UNITY_GROUP 0)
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
  # A program that copies the sample base (testsupport::CopySampleBase, also through GLStage)
  # copies the run's one folder instead of writing its own.
  set(sample_base "")
  foreach(src ${srcs})
    file(STRINGS ${src} uses REGEX "CopySampleBase|GLStage\\.h")
    if(uses)
      set(sample_base ${CMAKE_BINARY_DIR}/sample-base)
      break()
    endif()
  endforeach()
  velkor_test_suites(${target} "${sample_base}")
endfunction()

# CTest runs each test suite of a test program as one process (cmake/GTestSuites.cmake lists
# the program's cases when CTest starts, as gtest_discover_tests' PRE_TEST mode does). The cases
# named in VELKOR_TESTS_ALONE ("Suite.Case", tests/CMakeLists.txt) keep a test of their own.
# sample_base: the run's sample base folder when the program copies it (fixture "sample_base",
# tests/CMakeLists.txt), else empty.
function(velkor_test_suites target sample_base)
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
    "    set(COSTS [==[${VELKOR_TEST_COSTS}]==])\n"
    "    set(SAMPLE_BASE [==[${sample_base}]==])\n"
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
